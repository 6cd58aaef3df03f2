// The Input library as scripts use it: its constants, its argument checks, the functions that
// read the device tables, MIDI output and the lens functions that work without a camera.
#include "InputTestSupport.h"

#include "Platform/Midi/Midi.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/KeyNames.h"
#include "Vozeru/Components/LensCalibration.h"
#include "Vozeru/Components/MidiOutput.h"

#include <cstdint>

// Goes through the whole name table, so that each constant a script sees equals its code. The
// table holds 164 names and then one closing entry, KEY_COUNT, which may be read at index
// GetKeyNameCount() but is not published to scripts.
TEST_F(InputTest, KeyConstantsArePublishedUnderTheirCodes)
{
    GCPtr<ContainerAgent> a = Listener("A");
    ASSERT_EQ(GetKeyNameCount(), 164);
    const KeyName* names = GetKeyNames();
    for (int i = 0; i < GetKeyNameCount(); i++)
        EXPECT_EQ(Value(a, std::string("Input.") + names[i].myName), std::to_string(names[i].myCode))
            << names[i].myName;
    // Spot checks against the numbering itself, including the gaps between the keyboard codes.
    const KeyName expected[] = {
        {"KEY_ESCAPE", 1},        {"KEY_0", 11},       {"KEY_SPACE", 57}, {"KEY_DECIMAL", 83},
        {"KEY_OEM_102", 86},      {"KEY_F13", 100},    {"KEY_KANA", 112}, {"KEY_UNLABELED", 151},
        {"KEY_NUMPADENTER", 156}, {"KEY_SYSRQ", 183},  {"KEY_WAKE", 227}, {"KEY_MEDIASELECT", 237},
        {"KEY_MOUSE0", 257},      {"KEY_MOUSE3", 260}, {"KEY_JOY0", 261}, {"KEY_JOY15", 276}};
    for (const KeyName& each : expected)
        EXPECT_EQ(Value(a, std::string("Input.") + each.myName), std::to_string(each.myCode)) << each.myName;
    // The closing entry's code is one past the last real key, 276 + 1 = 277, and its name reads as
    // nil in a script.
    EXPECT_EQ(Value(a, "Input.KEY_COUNT"), "nil");
    EXPECT_STREQ(names[GetKeyNameCount()].myName, "KEY_COUNT");
    EXPECT_EQ(names[GetKeyNameCount()].myCode, 277);
}

// Each script breaks one rule, either the number of arguments or the type of one of them, and the
// whole message is compared, punctuation included. A string of digits such as '1' does not pass
// for a number.
TEST_F(InputTest, EveryFunctionChecksItsArgumentsBeforeActing)
{
    GCPtr<ContainerAgent> a = Listener("A");
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // SerialCameraNodalShift accepts one argument or four, so its count message lists both, and
    // with four arguments the third is a string while the fourth may not be a number.
    const Case cases[] = {
        {"Input.IsKeyDown()", "Invalid number of arguments, 1 expected, 0 got."},
        {"Input.IsKeyDown('1')", "Invalid argument 1."},
        {"Input.RegisterKey(nil)", "Invalid argument 1."},
        {"Input.RegisterEvent(5)", "Invalid argument 1."},
        {"Input.RegisterMouse(1)", "Invalid number of arguments, 0 expected, 1 got."},
        {"Input.UnregisterEvent('jump')", "Invalid argument 1."},
        {"Input.SetFocus(1)", "Invalid number of arguments, 0 expected, 1 got."},
        {"Input.GetJoystickPosition()", "Invalid number of arguments, 1 expected, 0 got."},
        {"Input.GetJoystickPosition({})", "Invalid argument 1."},
        {"Input.MousePosition(1)", "Invalid number of arguments, 0 expected, 1 got."},
        {"Input.SerialCameraNodalShift(1, 2)", "Invalid number of arguments, 1, 4,  expected, 2 got"},
        {"Input.SerialCameraNodalShift(1, 2, 'roll', 4)", "Invalid argument 3."},
        {"Input.SerialCameraVerticalFov(1)", "Invalid number of arguments, 2 expected, 1 got."},
        {"Input.SerialCameraOffset(1, 2, 3, 4, 5, 6)", "Invalid number of arguments, 7 expected, 6 got."},
        {"Input.SerialCameraOffset(1, 2, 3, 4, 5, 6, 'back')", "Invalid argument 7."},
        {"Input.SerialCameraSetEndStops(1, false)", "Invalid argument 2."},
        {"Input.SendMidi(144, 60)", "Invalid number of arguments, 3 expected, 2 got."},
        {"Input.SendMidi(144, 60, '100')", "Invalid argument 3."},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ErrorOf(a, each.myScript), each.myError) << each.myScript;
}

TEST_F(InputTest, FunctionsThatNeedAManagerRefuseWithoutOne)
{
    GCPtr<ContainerAgent> a = Listener("A");
    // Drops the current manager after the agent exists. The scripts below pass valid arguments, so
    // they get through the argument checks and fail at the manager's pointer instead.
    AgentInputManager::ourCurrent.Reset();
    const char* const scripts[] = {
        "Input.RegisterKey(1)",
        "Input.RegisterEvent('e')",
        "Input.RegisterMouse()",
        "Input.RegisterSerialCamera()",
        "Input.UnregisterAgent()",
        "Input.UnregisterKey(1)",
        "Input.UnregisterEvent(0)",
        "Input.UnregisterMouse()",
        "Input.UnregisterSerialCamera()",
        "Input.SerialCameraClearEndStops()",
        "Input.SerialCameraSaveEndStops()",
        "Input.SerialCameraSetEndStops(1, 2)",
        "Input.SerialCameraGetEndStops()",
        "Input.SerialCameraInitialized()",
    };
    for (const char* script : scripts)
        EXPECT_EQ(ErrorOf(a, script), "Bad GCPtr dereference") << script;
    // The rest need none.
    EXPECT_EQ(ErrorOf(a, "Input.SetFocus() Input.ReleaseFocus() Input.IsKeyDown(1) Input.SendMidi(1, 2, 3)"),
              "(no error)");
    // The event list is static, so it can be inspected even with no current manager.
    EXPECT_TRUE(AgentInputManager::ourEvents.empty()) << "a refused call changed nothing";
}

// Fills the process-wide tables directly, without devices or polling, and reads them back through
// scripts. A key that is down gives 1 and one that is up gives false, not 0.
TEST_F(InputTest, DeviceTablesReadThroughTheLibrary)
{
    GCPtr<ContainerAgent> a = Listener("A");
    SetKeyStates(KeysDown({57, 276}));
    EXPECT_EQ(Value(a, "Input.IsKeyDown(Input.KEY_SPACE)"), "1");
    // A fractional code is truncated, 276.7 to 276, which is held.
    EXPECT_EQ(Value(a, "Input.IsKeyDown(276.7)"), "1");
    EXPECT_EQ(Value(a, "Input.IsKeyDown(56)"), "false");
    EXPECT_EQ(Value(a, "Input.IsKeyDown(-1)"), "false");
    // Far beyond the range of an int, so it must read as up and not wrap round to some valid code.
    EXPECT_EQ(Value(a, "Input.IsKeyDown(1e12)"), "false");

    SetJoystickButtonCount(12);
    // Six axes make 0 to 5 valid: 5.9 truncates to 5 and gives -0.75, while 6, 10 and -1 are out
    // of range and give 0.
    SetJoystickAxes({0.5f, -1.0f, 0.0f, 0.25f, 1.0f, -0.75f});
    EXPECT_EQ(Value(a, "Input.GetJoystickButtonCount()"), "12");
    EXPECT_EQ(Value(a, "Input.GetJoystickAxisCount()"), "6");
    EXPECT_EQ(Value(a, "Input.GetJoystickPosition(1)"), "-1");
    EXPECT_EQ(Value(a, "Input.GetJoystickPosition(5.9)"), "-0.75");
    EXPECT_EQ(Value(a, "Input.GetJoystickPosition(6)"), "0");
    EXPECT_EQ(Value(a, "Input.GetJoystickPosition(10)"), "0");
    EXPECT_EQ(Value(a, "Input.GetJoystickPosition(-1)"), "0");
    // The tables are shared by the whole process, so they are emptied again for the tests that
    // follow.
    SetJoystickAxes({});
    SetJoystickButtonCount(0);

    SetCursorPosition(-4, 300);
    Run(a, "x, y = Input.MousePosition()");
    EXPECT_EQ(Global(GCPtr<VM>(a), "x"), "-4");
    EXPECT_EQ(Global(GCPtr<VM>(a), "y"), "300");
}

TEST_F(InputTest, MidiMessagesGoToAtMostTenDevicesWithTheLowByteOfEachNumber)
{
    ForgetMidiOutputs();
    // Offers twelve devices, two more than the limit of ten, so that the cut-off shows.
    Midi::UseRecordingOutputs(12);
    GCPtr<ContainerAgent> a = Listener("A");
    // Registration opens the devices; a second registration opens none again.
    AgentManager::ourCurrentManager = myManager;
    ASSERT_TRUE(Define(myManager, "#Second specializes Agent embeds Input\n"));
    // The empty pointer is added first and then filled in place by the cast, so the fixture's list
    // holds the new agent.
    myAgents.push_back(GCPtr<ContainerAgent>());
    myAgents.back().DynamicCast(myManager->CreateAgent("Second"));
    EXPECT_EQ(GetMidiOutputCount(), 10);
    // Each number is truncated, cut to its low byte and packed with the first one lowest. 400 is
    // 0x190 and gives 0x90, 60.8 gives 0x3C and 100 is 0x64, together 0x643C90. In the second call
    // -112 also ends in 0x90, 256 gives 0x00 and 511 gives 0xFF, together 0xFF0090.
    Run(a, "Input.SendMidi(400, 60.8, 100) Input.SendMidi(-112, 256, 511)");
    for (int device = 0; device < 12; device++)
    {
        std::vector<std::uint32_t> expected;
        if (device < 10)
            expected = {0x643C90u, 0xFF0090u};
        // Both messages arrive in the order sent on devices 0 to 9; devices 10 and 11 are neither
        // opened nor sent anything.
        EXPECT_EQ(Midi::RecordedMessages(device), expected) << device;
        EXPECT_EQ(Midi::RecordedOpenings(device), device < 10 ? 1 : 0) << device;
    }

    // The outputs already open must be forgotten before the recorder is changed, so that
    // OpenMidiOutputs counts the new devices. With none present the count is 0, and a script may
    // still send.
    ForgetMidiOutputs();
    Midi::UseRecordingOutputs(0);
    OpenMidiOutputs();
    EXPECT_EQ(GetMidiOutputCount(), 0);
    Run(a, "Input.SendMidi(144, 60, 100)");
    ForgetMidiOutputs();
    Midi::UseRecordingOutputs(-1);
}

TEST_F(InputTest, LensFunctionsWorkWithoutACameraAndEndStopsWaitForOne)
{
    // The calibration is shared state, so it is reset first; without one, both the nodal shift and
    // the field of view come out as 0.
    ResetLensCalibration();
    GCPtr<ContainerAgent> a = Listener("A");
    EXPECT_EQ(Value(a, "Input.SerialCameraNodalShift(100)"), "0");
    EXPECT_EQ(Value(a, "Input.SerialCameraVerticalFov(100, 200)"), "0");
    EXPECT_EQ(Value(a, "Input.SerialCameraInitialized()"), "false");
    Run(a, "z, f = Input.SerialCameraGetEndStops()");
    EXPECT_EQ(Global(GCPtr<VM>(a), "z"), "0");
    EXPECT_EQ(Global(GCPtr<VM>(a), "f"), "0");
    // Sets focus to 5 and zoom to 6 directly, past the script functions. Had the script's set or
    // its clear taken effect, these two values would be gone.
    SetEndStops(5, 6);
    Run(a, "Input.SerialCameraSetEndStops(120, 340) Input.SerialCameraClearEndStops()");
    EXPECT_EQ(GetFocusEndStop(), 5) << "nothing changes before the tracker is initialised";
    EXPECT_EQ(GetZoomEndStop(), 6);

    // Looking straight ahead with the mount level: the offset is the mount's right, up and
    // back along the head's own axes.
    Run(a, "p, t, r, v = Input.SerialCameraOffset(0, 0, 0, 0, 1, 2, 3)");
    // Compared as numbers and not as text, so a result printed as -0 still counts as zero.
    EXPECT_EQ(std::stod(Global(GCPtr<VM>(a), "p")), 0.0);
    EXPECT_EQ(std::stod(Global(GCPtr<VM>(a), "t")), 0.0);
    EXPECT_EQ(Value(a, "Vector.GetX(v)"), "1");
    EXPECT_EQ(Value(a, "Vector.GetY(v)"), "2");
    EXPECT_EQ(Value(a, "Vector.GetZ(v)"), "3");
    // Looking left (pan 90) with the mount tilted 30 degrees: the camera looks left and down.
    Run(a, "p, t, r, v = Input.SerialCameraOffset(90, 0, 0, 30, 0, 0, 1)");
    // Pan passes through as 90, while a mount tilt of 30 comes back as a camera tilt of -30, since
    // tilting the mount points the camera down.
    EXPECT_NEAR(std::stod(Global(GCPtr<VM>(a), "p")), 90.0, 1e-4);
    EXPECT_NEAR(std::stod(Global(GCPtr<VM>(a), "t")), -30.0, 1e-4);
    // Backwards from a camera that looks along (-0.866, -0.5, 0).
    EXPECT_NEAR(std::stod(Value(a, "Vector.GetX(v)")), 0.866025, 1e-5);
    // The offset is one unit back, the reverse of the viewing direction: cos 30 = 0.866 along x
    // and sin 30 = 0.5 along y.
    EXPECT_NEAR(std::stod(Value(a, "Vector.GetY(v)")), 0.5, 1e-5);
    // With everything else at zero, the third argument comes back unchanged as the roll.
    Run(a, "p, t, r, v = Input.SerialCameraOffset(0, 0, 10, 0, 0, 0, 0)");
    EXPECT_NEAR(std::stod(Global(GCPtr<VM>(a), "r")), 10.0, 1e-4);
}
