// The network visual broadcast between two processes on loopback, with real scenes: a child
// process serves a scene whose visuals move, appear and go, step by step as the test asks; the
// test's own process receives the stream into its active scene and fetches the blueprints of
// visuals new to it. After each step the remote visuals stand where the sender's stand.
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include "Core/Networking/LoopbackPeer.h"
#include "SceneShows.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Where visual i stands at a step; its red colour names it on the receiver.
Vector Place(int visual, int step)
{
    return Vector(static_cast<float>(visual) * 10.0f + static_cast<float>(step) * 0.25f,
                  std::sin(static_cast<float>(step + visual)), -0.125f * static_cast<float>(step));
}

float Tag(int visual)
{
    return 0.1f * static_cast<float>(visual + 1);
}

// The visuals that live at a step: 0 and 1 from the start, 2 from step 3 on; 0 goes at step 4.
std::vector<int> LiveAt(int step)
{
    std::vector<int> live;
    for (int visual = 0; visual < 3; ++visual)
    {
        if ((visual < 2 || step >= 3) && (visual != 0 || step < 4))
            live.push_back(visual);
    }
    return live;
}

// The sender's process: serves its scene until the test closes the step pipe.
[[noreturn]] void RunSender(int steps, int portOut)
{
    Testing::ScopedStore store;
    GCPtr<Scene> scene(new Scene);
    std::map<int, GCPtr<Visual>> visuals;
    VisualBroadcast broadcast(
        [&](const std::string& line, std::string* reply)
        {
            if (reply && line.rfind("Log", 0) == 0)
                scene->WriteVisualLog(*reply);
            else if (reply)
                scene->WriteBlueprintFromText(line, *reply);
            return true;
        });
    GCPtr<SockServer> server(new SockServer(&broadcast, 0, true));
    int port = server->GetPort();
    if (write(portOut, &port, sizeof(port)) != sizeof(port))
        _exit(2);
    fcntl(steps, F_SETFL, O_NONBLOCK);
    for (;;)
    {
        int step = 0;
        ssize_t got = read(steps, &step, sizeof(step));
        if (got == 0)
            break;
        if (got == sizeof(step))
        {
            std::vector<int> live = LiveAt(step);
            for (auto it = visuals.begin(); it != visuals.end();)
                it = std::count(live.begin(), live.end(), it->first) ? std::next(it) : visuals.erase(it);
            for (int visual : live)
            {
                if (!visuals.count(visual))
                {
                    VisualBlueprint blueprint;
                    blueprint.SetShape(kShapeBox);
                    blueprint.myColour[0] = Tag(visual);
                    visuals[visual] = scene->CreateVisual(blueprint);
                }
                visuals[visual]->MoveTo(Place(visual, step));
            }
        }
        server->Update();
        Threads::Sleep(1);
    }
    server.Reset();
    visuals.clear();
    _exit(0);
}

class RemoteVisualsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int steps[2];
        int port[2];
        ASSERT_EQ(pipe(steps), 0);
        ASSERT_EQ(pipe(port), 0);
        mySender = fork();
        ASSERT_GE(mySender, 0);
        if (mySender == 0)
        {
            close(steps[1]);
            close(port[0]);
            RunSender(steps[0], port[1]);
        }
        close(steps[0]);
        close(port[1]);
        mySteps = steps[1];
        ASSERT_EQ(read(port[0], &myPort, sizeof(myPort)), static_cast<ssize_t>(sizeof(myPort)));
        close(port[0]);
        myReceiver = GCPtr<Scene>(new Scene);
        Scene::SetActive(myReceiver.Get());
    }
    void TearDown() override
    {
        SockClient::ourPassHook = nullptr;
        if (mySteps >= 0)
            close(mySteps);
        int status = 0;
        if (mySender > 0)
            waitpid(mySender, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sender ended badly";
        Scene::SetActive(nullptr);
        myReceiver.DeleteObject();
        VisualBroadcast::ourFrameQueue.clear();
        VisualBroadcast::ourLatestTime = -1.0;
    }

    void Step(int step)
    {
        ASSERT_EQ(write(mySteps, &step, sizeof(step)), static_cast<ssize_t>(sizeof(step)));
    }

    // Whether the remote visuals are exactly those live at the step, each where it stands there.
    bool ShowsStep(int step)
    {
        return Testing::SceneShows(*myReceiver, LiveAt(step), Tag,
                                   [step](int visual) { return Place(visual, step); });
    }

    Testing::ScopedStore myStore;
    Testing::TraceRecorder myTraces;
    pid_t mySender = -1;
    int mySteps = -1;
    int myPort = 0;
    GCPtr<Scene> myReceiver;
};

TEST_F(RemoteVisualsTest, RemoteVisualsStandWhereTheSendersStandFrameAfterFrame)
{
    GCPtr<SockClient> client(new SockClient(myPort, "127.0.0.1"));
    client->Connect(false);
    int applied = 0;
    for (int step = 1; step <= 6; ++step)
    {
        Step(step);
        EXPECT_TRUE(Testing::PumpUntil(
            [&] { applied += VisualBroadcast::UpdateRemoteVisual(*client, 0.0, 4) ? 1 : 0; },
            [&] { return ShowsStep(step); }))
            << "step " << step;
    }
    EXPECT_GE(applied, 6);
    EXPECT_EQ(myReceiver->GetRemoteVisualCount(), 2u);
    EXPECT_TRUE(myTraces.Has("Getting blueprint 0 of 2\n")) << "the first frame names two new visuals";
    EXPECT_TRUE(myTraces.Has("Getting blueprint 0 of 1\n")) << "the third visual comes later";

    // A new connection starts the stream afresh, with no remote visual left from before. Frames
    // of the old one are still to be read, and the send thread is slow: the requests of the
    // blueprint fetch must still reach the sender after the "Log" that starts the stream.
    Threads::Sleep(100);
    client->Disconnect(false);
    SockClient::ourPassHook = [](const char* stage)
    {
        if (std::string(stage) == "send")
            Threads::Sleep(50);
    };
    client->Connect(false);
    EXPECT_FALSE(VisualBroadcast::ResumeRemoteStream(*client));
    EXPECT_EQ(myReceiver->GetRemoteVisualCount(), 0u);
    bool shown = false;
    EXPECT_NO_THROW(shown = Testing::PumpUntil([&] { VisualBroadcast::UpdateRemoteVisual(*client, 0.0, 4); },
                                               [&] { return ShowsStep(6); }));
    EXPECT_TRUE(shown);
    SockClient::ourPassHook = nullptr;
    EXPECT_TRUE(VisualBroadcast::ResumeRemoteStream(*client)) << "connected, and not anew";

    VisualBroadcast::EraseRemoteVisuals();
    EXPECT_EQ(myReceiver->GetVisualCount(), 0);
}
} // namespace
