// The visual broadcast: the sender's answers to "Log", "Flush" and visual ids, the receiver's
// frame queue and delay, and the frame records of visual recordings, with a stand-in scene.
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/BroadcastBytes.h"
#include "Crust/VisualBroadcast.h"
#include "Platform/Net/Net.h"

#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Visuals are ids; a blueprint is the id's text, the log the ids joined by commas.
class StandInScene : public RemoteVisualScene
{
public:
    std::vector<std::int32_t> GetVisualIds() override { return myIds; }
    void WriteBlueprint(std::int32_t id, std::string& out) override
    {
        // The length counts the id and the text but not itself: id 5 gives "bp5", so the length is
        // 3 + 4 = 7 and the whole record is 4 + 7 = 11 bytes.
        std::string text = "bp" + std::to_string(id);
        BroadcastWriter writer(out);
        writer.Put<std::int32_t>(static_cast<std::int32_t>(text.size() + 4));
        writer.Put<std::int32_t>(id);
        out += text;
    }
    void WriteVisualLog(std::string& out) override
    {
        for (std::int32_t id : myIds)
            out += std::to_string(id) + ",";
    }
    void CreateRemoteVisuals(const std::string& blueprint) override
    {
        // Drops the four bytes of length and four of id that WriteBlueprint puts first, so only
        // the text, such as "bp3", is kept to compare.
        myCreated.push_back(blueprint.substr(8));
    }
    void ClearRemoteMarks() override {}
    // Keeps the log's bytes unparsed, so a test can tell which frames were applied and in what
    // order. The marking and removing of remotes around it has nothing to act on here.
    void ReadVisualLog(const std::string& log, int, std::vector<int>&) override { myLogs.push_back(log); }
    void RemoveUnmarkedRemotes() override {}
    void EraseRemoteVisuals() override {}
    void SetVisualGroupOffset(int, const Vector&) override {}

    std::vector<std::int32_t> myIds;
    std::vector<std::string> myCreated;
    std::vector<std::string> myLogs;
};

class VisualBroadcastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mySavedScene = VisualBroadcast::ourScene;
        VisualBroadcast::ourScene = &myScene;
    }
    // The pointer, the frame queue and the latest time are static and outlive the fixture. Left
    // alone, the pointer would dangle once myScene is gone, and a late time such as 10.6 would
    // carry over into the next test.
    void TearDown() override
    {
        VisualBroadcast::ourScene = mySavedScene;
        VisualBroadcast::ourFrameQueue.clear();
        VisualBroadcast::ourLatestTime = -1.0;
    }
    // Builds a frame as the receiver meets it: the start mark, 24 bytes of header (a double, three
    // floats and an int), the log, then the end mark. Only the time and the log vary between
    // tests.
    static std::string Frame(double time, const std::string& log)
    {
        std::string frame;
        BroadcastWriter writer(frame);
        writer.PutString("LogStart");
        writer.Put<double>(time);
        writer.Put<float>(0.0f);
        writer.Put<float>(1.0f);
        writer.Put<float>(0.0f);
        writer.Put<std::int32_t>(1);
        frame += log;
        writer.PutString("LogEnd");
        return frame;
    }

    Testing::ScopedStore myStore;
    Testing::TraceRecorder myTraces;
    StandInScene myScene;
    RemoteVisualScene* mySavedScene = nullptr;
};

TEST_F(VisualBroadcastTest, FrameRecordsCarryEachBlueprintOnceAndReadBack)
{
    std::stringstream file;
    std::vector<std::int32_t> known;
    myScene.myIds = {3};
    VisualBroadcast::WriteVisualFrame(file, known);
    myScene.myIds = {3, 7};
    VisualBroadcast::WriteVisualFrame(file, known);
    // The writer adds each id it has written to the list, so the second record, for ids 3 and 7,
    // carries the blueprint of 7 alone. A list cleared between frames would bring "bp3" back a
    // second time.
    EXPECT_EQ(known, (std::vector<std::int32_t>{3, 7}));

    file.seekg(0);
    EXPECT_EQ(VisualBroadcast::ReadVisualFrame(file, 4, false), 0.0);
    EXPECT_EQ(VisualBroadcast::ReadVisualFrame(file, 4, true), 0.0);
    EXPECT_EQ(myScene.myCreated, (std::vector<std::string>{"bp3", "bp7"}))
        << "skipping the log still makes visuals";
    EXPECT_EQ(myScene.myLogs, (std::vector<std::string>{"3,"}));
    EXPECT_EQ(VisualBroadcast::ReadVisualFrame(file, 4, false), -1.0) << "past the last frame";
}

TEST_F(VisualBroadcastTest, DamagedFrameRecordsAreRefusedWithTheirOffset)
{
    std::stringstream file;
    std::vector<std::int32_t> known;
    myScene.myIds = {1};
    VisualBroadcast::WriteVisualFrame(file, known);
    std::string bytes = file.str();
    // The byte 0x7f leaves the sign bit clear, so the damaged number grows huge without turning
    // negative. The offset in the message is that of the record's start, 0 for the first one, not
    // that of the damaged byte.
    struct Case
    {
        std::size_t myOffset;
        char myByte;
    };
    // The end offset beyond the file, and a blueprint count beyond what remains.
    for (const Case& damage : {Case{7, '\x7f'}, Case{23, '\x7f'}})
    {
        std::string broken = bytes;
        broken[damage.myOffset] = damage.myByte;
        std::stringstream input(broken);
        EXPECT_NE(
            Testing::MessageOf([&] { VisualBroadcast::ReadVisualFrame(input, 4, false); }).find("offset 0"),
            std::string::npos);
    }
}

TEST_F(VisualBroadcastTest, SenderAnswersLogFlushAndIdsAndWaitsForTheInterval)
{
    bool haveWorld = true;
    VisualBroadcast sender(
        [&](const std::string& line, std::string* reply)
        {
            // The reply may be null, when the caller asks only whether there is a world, so
            // nothing may be written then.
            if (reply && haveWorld)
            {
                // Compares just the beginning, since the line may still end in a carriage return;
                // atoi likewise stops there, so "5\r" gives id 5.
                if (line.rfind("Log", 0) == 0)
                    myScene.WriteVisualLog(*reply);
                else
                    myScene.WriteBlueprint(std::atoi(line.c_str()), *reply);
            }
            return haveWorld;
        });
    // With an interval of zero the first "Log" is answered at once.
    Config::SetValue<double>("visual_broadcast", 0.0);
    GCPtr<SockServer> server(new SockServer(&sender, 0, true));
    myScene.myIds = {5};
    std::string reply;
    // The test plays connection 9 by calling the handler directly, so no client has to connect to
    // the server.
    sender.OnConnect(9, server);
    sender.Process(9, "Log\r", reply, server);
    ASSERT_EQ(reply.substr(4, 8), "LogStart");
    // The log starts after 4 bytes, the 8 letters of the start mark and the 24 bytes of header, at
    // offset 36.
    EXPECT_EQ(reply.substr(12 + 24, 2), "5,");
    EXPECT_EQ(reply.substr(reply.size() - 6), "LogEnd");
    reply.clear();
    Config::SetValue<double>("visual_broadcast", 1000.0);
    sender.Process(9, "Log", reply, server);
    EXPECT_EQ(reply, "") << "within the interval";
    sender.Process(9, "Flush", reply, server);
    EXPECT_EQ(reply, "flushed");
    reply.clear();
    sender.Process(9, "5\r", reply, server);
    EXPECT_EQ(reply.size(), 4u + 4u + 3u);
    haveWorld = false;
    reply.clear();
    sender.Process(9, "Log", reply, server);
    EXPECT_EQ(reply, "") << "no world, no frame";
}

TEST_F(VisualBroadcastTest, ReceiverAppliesTheNewestFrameThatIsOldEnough)
{
    // Nobody accepts on this listener; the system completes the connection by itself. The peer
    // sends nothing, so the client holds only the frames pushed below.
    Net::TcpListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error));
    GCPtr<SockClient> client(new SockClient(listener.GetPort(), "127.0.0.1"));
    client->Connect(true);
    struct Step
    {
        double myTime;
        bool myApplied;
    };
    // With a delay of 0.5, a frame is due once the latest time is at least that far ahead. At 10.4
    // the limit is 9.9 and nothing is due; at 10.6 it is 10.1, which lets 10.0 through but not
    // 10.2.
    for (const Step& step : {Step{10.0, false}, Step{10.2, false}, Step{10.4, false}, Step{10.6, true}})
    {
        client->PushFront(Frame(step.myTime, "log" + std::to_string(step.myTime)));
        EXPECT_EQ(VisualBroadcast::UpdateRemoteVisual(*client, 0.5, 4), step.myApplied) << step.myTime;
    }
    ASSERT_EQ(myScene.myLogs.size(), 1u);
    EXPECT_EQ(myScene.myLogs[0], "log" + std::to_string(10.0));
    client->PushFront("LogEnd without a start");
    EXPECT_FALSE(VisualBroadcast::UpdateRemoteVisual(*client, 0.0, 4));
}

TEST(VisualBroadcastSceneTest, WithoutAnActiveSceneThereAreNoRemoteVisuals)
{
    Scene::SetActive(nullptr);
    std::stringstream file;
    std::vector<std::int32_t> known;
    EXPECT_NE(
        Testing::MessageOf([&] { VisualBroadcast::WriteVisualFrame(file, known); }).find("No active scene"),
        std::string::npos);
    EXPECT_NE(Testing::MessageOf([] { VisualBroadcast::EraseRemoteVisuals(); }).find("No active scene"),
              std::string::npos);
}
} // namespace
