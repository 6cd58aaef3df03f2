// The network visual broadcast between two processes on loopback, with real scenes: a sender
// program serves a scene whose visuals move, appear and go, step by step as the test asks; the
// test's own process receives the stream into its active scene and fetches the blueprints of
// visuals new to it. After each step the remote visuals stand where the sender's stand.
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include "Core/Networking/LoopbackPeer.h"
#include "RemoteVisualsSteps.h"
#include "SceneShows.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Testing::RemoteLiveAt;
using Testing::RemotePlace;
using Testing::RemoteTag;

class RemoteVisualsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int steps[2];
        int port[2];
        ASSERT_EQ(pipe2(steps, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(port, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, steps[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, port[1], STDOUT_FILENO);
        char name[] = "wendax-visual-sender";
        char* argv[] = {name, nullptr};
        pid_t sender = -1;
        int started = posix_spawn(&sender, WENDAX_VISUAL_SENDER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(steps[0]);
        close(port[1]);
        mySteps = steps[1];
        if (started == 0)
            mySender = sender;
        ssize_t got = started == 0 ? read(port[0], &myPort, sizeof(myPort)) : -1;
        close(port[0]);
        ASSERT_EQ(started, 0) << WENDAX_VISUAL_SENDER;
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof(myPort))) << "the sender ended before it served";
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
        return Testing::SceneShows(*myReceiver, RemoteLiveAt(step), RemoteTag,
                                   [step](int visual) { return RemotePlace(visual, step); });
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
