// The studio camera end to end: samples written to a pseudo-terminal reach the agents that
// subscribed, through the reader thread and the per-frame jitter buffer; damaged messages make
// the reader start afresh, and a reader that cannot start turns the camera off.
#include "InputTestSupport.h"
#include "TrackerTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Support/DialogRecorder.h"
#include "Vozeru/Components/LensCalibration.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace
{
using Log = std::vector<std::string>;
using Testing::D1;
using Testing::FreeD;

const char kSerialLens[] =
    "NODAL 2\n-1000 500\n0 100\nVIEW FOCUS 2\n-1000\n0\nVIEW ANGLE 2\n-1000 40 30\n0 20 10\n";

// Waits for the condition, which the reader thread brings about. The bound is a guard against a
// hang, not a measure: a busy machine may leave that thread waiting for a core for seconds.
bool Eventually(const std::function<bool()>& condition)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

FreeD Zoomed(std::uint32_t zoom)
{
    FreeD fields;
    fields.pan = 32768 * 10;
    fields.tilt = 32768 * 5;
    fields.x = 64000;
    fields.zoom = zoom;
    fields.focus = 7;
    return fields;
}

class SerialCameraTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ResetLensCalibration();
        ASSERT_TRUE(myPty.IsOpen());
        WritePlain("lens.ecf", kSerialLens);
        Config::SetValue<std::string>("camera_serial_port", myPty.SlaveName());
        Config::SetValue<std::string>("camera_ecf", Path("lens.ecf"));
        Config::SetValue<std::string>("camera_endstops_folder", Path("stops"));
        std::filesystem::create_directories(Path("stops"));
    }

    void TearDown() override
    {
        InputTest::TearDown();
        ResetLensCalibration();
    }

    // Switches the camera on and runs frames until the reader has opened the port.
    void Start()
    {
        SetConfigBool("camera_serial_input", true);
        EXPECT_EQ(myInput->UpdateSerialCamera(), "");
        ASSERT_TRUE(Eventually([this] { return myInput->IsSerialCameraInitialised(); }));
    }

    void Send(const FreeD& fields, std::size_t waiting)
    {
        ASSERT_TRUE(myPty.Write(D1(fields)));
        ASSERT_TRUE(
            Eventually([this, waiting] { return myInput->GetWaitingSerialCameraSamples() == waiting; }))
            << myInput->GetWaitingSerialCameraSamples();
    }

    // The numbers after the time in the frame's text.
    static std::string Queue(const std::string& text) { return text.substr(text.find(',') + 2); }

    Testing::PtyPair myPty;
};

TEST_F(SerialCameraTest, OffItStartsNothing)
{
    EXPECT_EQ(myInput->UpdateSerialCamera(), "\n");
    EXPECT_EQ(myInput->UpdateSerialCamera(), "\n");
    EXPECT_FALSE(myInput->IsSerialCameraInitialised());
    EXPECT_EQ(myInput->GetSerialCameraOpenCount(), 0);
}

TEST_F(SerialCameraTest, SamplesReachSubscribersWhateverHoldsTheFocus)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    Run(a, "Input.RegisterSerialCamera() Input.RegisterSerialCamera()");
    Run(b, "Input.SetFocus()");
    Start();
    EXPECT_EQ(Value(a, "Input.SerialCameraInitialized()"), "1");
    EXPECT_EQ(myInput->UpdateSerialCamera(), "") << "no sample yet";
    EXPECT_EQ(TakeLog(), Log());

    // Bytes that start no message are dropped on the way.
    ASSERT_TRUE(myPty.Write({0x01, 0x02, 0xFF}));
    Send(Zoomed(12), 1);
    std::string text = myInput->UpdateSerialCamera();
    EXPECT_EQ(Queue(text), "1.000000, 1, 1, 1") << text;
    EXPECT_EQ(TakeLog(), (Log{"A camera -10 5 0 1 0 0 12 7"}));
    // The lens loaded with the reader: the stops start cleared and readings raise them.
    Run(a, "z, f = Input.SerialCameraGetEndStops()");
    EXPECT_EQ(Global(GCPtr<VM>(a), "z"), std::to_string(kClearedEndStop));
    EXPECT_EQ(Value(a, "Input.SerialCameraNodalShift(12)"), "1");

    Run(a, "Input.UnregisterSerialCamera()");
    myInput->UpdateSerialCamera();
    EXPECT_EQ(TakeLog(), Log());
}

TEST_F(SerialCameraTest, TheQueueIsTrimmedAndDrainedWhileItRunsLong)
{
    GCPtr<ContainerAgent> a = Listener("A");
    Run(a, "Input.RegisterSerialCamera()");
    Start();
    for (std::uint32_t zoom = 1; zoom <= 4; zoom++)
        Send(Zoomed(zoom), zoom);
    // Four waiting: the oldest goes, the next is sent, and with the average above 2.5 it goes too.
    EXPECT_EQ(Queue(myInput->UpdateSerialCamera()), "3.000000, 4, 3, 2");
    // Now the average is 2.5: the front sample stays, so a frame without news sends it again.
    EXPECT_EQ(Queue(myInput->UpdateSerialCamera()), "2.500000, 2, 2, 2");
    EXPECT_EQ(Queue(myInput->UpdateSerialCamera()), "2.333333, 2, 2, 2");
    Log log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find(" 2 7"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(" 3 7"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], log[1]);
}

TEST_F(SerialCameraTest, ADamagedMessageMakesTheReaderStartAfresh)
{
    GCPtr<ContainerAgent> a = Listener("A");
    Run(a, "Input.RegisterSerialCamera()");
    std::ofstream(Path("stops/endstops.txt")) << "340 120\n";
    Start();
    EXPECT_EQ(GetFocusEndStop(), 340);
    EXPECT_EQ(GetZoomEndStop(), 120);
    EXPECT_EQ(myInput->GetSerialCameraOpenCount(), 1);
    SetEndStops(1, 2);
    std::vector<std::uint8_t> damaged = D1(Zoomed(5));
    damaged[4] ^= 0x40;
    ASSERT_TRUE(myPty.Write(damaged));
    ASSERT_TRUE(Eventually([this] { return myInput->GetSerialCameraOpenCount() == 2; }));
    ASSERT_TRUE(Eventually([this] { return myInput->IsSerialCameraInitialised(); }));
    EXPECT_EQ(GetFocusEndStop(), 340) << "the end stops were read again";
    Send(Zoomed(6), 1);
    myInput->UpdateSerialCamera();
    EXPECT_EQ(TakeLog(), (Log{"A camera -10 5 0 1 0 0 6 7"}));

    // The folder comes from a setting that scripts may change: only a writable root takes them.
    EXPECT_EQ(ErrorOf(a, "Input.SerialCameraSaveEndStops()"),
              "Invalid destination " + Path("stops") +
                  "/endstops.txt: Must be in a subdir of allowed destination paths.");
    // Saving writes the stops to the configured folder, focus first.
    FileSystem::AddValidWritePath(Path("stops"));
    Run(a, "Input.SerialCameraSetEndStops(120000, 34) Input.SerialCameraSaveEndStops()");
    FileSystem::RemoveValidWritePath(Path("stops"));
    std::ifstream saved(Path("stops/endstops.txt"));
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ(line, "34 120000");
    EXPECT_TRUE(
        myTraces.Has("Camera serial input: Saving end stops file " + Path("stops") + "/endstops.txt"));
}

TEST_F(SerialCameraTest, AReaderThatCannotStartTurnsTheCameraOff)
{
    struct Case
    {
        const char* myName;
        const char* mySetting;
        const char* myValue;
        const char* myReason;
    };
    const Case cases[] = {
        {"NoLens", "camera_ecf", "absent.ecf", "Error reading lens file"},
        {"NoPort", "camera_serial_port", "/nonexistent/tty", "Error opening /nonexistent/tty"},
        {"BadStops", "camera_endstops", "bad.txt", "Could not read end stops file"},
    };
    std::ofstream(Path("stops/bad.txt")) << "nothing\n";
    for (const Case& each : cases)
    {
        Testing::DialogRecorder dialogs;
        GCPtr<AgentInputManager> manager = CreateAgentInputManager();
        std::string saved = GetConfigString(each.mySetting, "");
        Config::SetValue<std::string>(each.mySetting, each.myValue);
        SetConfigBool("camera_serial_input", true);
        EXPECT_EQ(manager->UpdateSerialCamera(), "") << each.myName;
        ASSERT_TRUE(Eventually(
            [&manager]
            {
                manager->UpdateSerialCamera();
                return !GetConfigBool("camera_serial_input", true);
            }))
            << each.myName;
        EXPECT_EQ(
            dialogs.Count("Serial camera input caused an exception whilst initialising.\n It is likly that "
                          "this will cause the engine to be unstable."),
            1)
            << each.myName;
        EXPECT_TRUE(myTraces.Has(each.myReason)) << each.myName;
        // Switched on again, the reader stays ended.
        SetConfigBool("camera_serial_input", true);
        EXPECT_EQ(manager->UpdateSerialCamera(), "") << each.myName;
        EXPECT_FALSE(manager->IsSerialCameraInitialised());
        Config::SetValue<std::string>(each.mySetting, saved);
        SetConfigBool("camera_serial_input", false);
    }
}
} // namespace
