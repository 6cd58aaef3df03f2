// The line servers with loopback peers: sessions announced, lines handed over in order and
// answered, closed sessions removed, over-long lines refused, ports taken from the settings; the
// IDE server takes only sessions whose first line is the token, and that within a time.
#include "Core/Networking/SockServer.h"
#include "Core/Networking/SockServerIDE.h"

#include "LoopbackPeer.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Testing::LoopbackPeer;
using Testing::PumpUntil;

const std::string kToken = "0123456789abcdef0123456789abcdef";

// Records what the server tells it; replies "<line>!" unless the line is "quiet".
class Recorder : public SockServer::ProcessInterface, public SockServerIDE::ProcessInterface
{
public:
    void OnConnect(int socket, GCPtr<SockServer>&) override { OnConnect(socket); }
    void Process(int socket, const std::string& line, std::string& reply, GCPtr<SockServer>& server) override
    {
        myLastServer = server;
        Process(socket, line, reply);
    }
    bool IsReady(int) override { return myReady; }
    void OnDisconnect(int socket, GCPtr<SockServer>&) override { OnDisconnect(socket); }

    void OnConnect(int socket) override { myEvents.push_back("connect " + std::to_string(socket)); }
    void Process(int, const std::string& line, std::string& reply) override
    {
        myEvents.push_back("line " + line);
        if (line != "quiet")
            reply = line + "!";
    }
    void OnDisconnect(int socket) override { myEvents.push_back("disconnect " + std::to_string(socket)); }

    int Count(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& event : myEvents)
            count += event.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    bool myReady = true;
    std::vector<std::string> myEvents;
    GCPtr<SockServer> myLastServer;
};

class SockServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myHandler = GCPtr<Recorder>(new Recorder);
        myServer = GCPtr<SockServer>(new SockServer(myHandler.Get(), 0, true));
    }
    void TearDown() override
    {
        myHandler->myLastServer.Reset();
        myServer.Reset();
    }
    std::function<void()> Update()
    {
        return [this] { myServer->Update(); };
    }
    bool Connect(LoopbackPeer& peer)
    {
        int before = myHandler->Count("connect");
        return peer.Connect(myServer->GetPort()) &&
               PumpUntil(Update(), [&] { return myHandler->Count("connect") > before; });
    }

    Testing::ScopedStore myStore;
    Testing::TraceRecorder myTraces;
    GCPtr<Recorder> myHandler;
    GCPtr<SockServer> myServer;
};

TEST_F(SockServerTest, AnswersEachLineInOrderAndSendsNothingForAnEmptyReply)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Connect(peer));
    ASSERT_TRUE(peer.Send("one\ntwo\nquiet\nthr\bree\r\n"));
    EXPECT_EQ(peer.ReadUntil("ree\r!", Update()), "one!two!three\r!");
    EXPECT_EQ(myHandler->myEvents,
              (std::vector<std::string>{"connect " + std::to_string(myServer->GetSessions().at(0)),
                                        "line one", "line two", "line quiet", "line three\r"}));
    EXPECT_EQ(myHandler->myLastServer.Get(), myServer.Get()) << "the handler is given its server";
}

TEST_F(SockServerTest, KeepsLinesQueuedWhileTheHandlerIsNotReady)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Connect(peer));
    myHandler->myReady = false;
    ASSERT_TRUE(peer.Send("a\n"));
    ASSERT_TRUE(peer.Send("b\n"));
    EXPECT_EQ(peer.ReadFor(100, Update()), "");
    myHandler->myReady = true;
    EXPECT_EQ(peer.ReadUntil("b!", Update()), "a!b!");
}

TEST_F(SockServerTest, RemovesClosedSessionsAndDropsTheirPartialLines)
{
    LoopbackPeer first;
    LoopbackPeer second;
    LoopbackPeer third;
    ASSERT_TRUE(Connect(first));
    ASSERT_TRUE(Connect(second));
    ASSERT_TRUE(Connect(third));
    ASSERT_TRUE(first.Send("last\nhalf a li"));
    first.Close();
    third.Close();
    ASSERT_TRUE(PumpUntil(Update(), [&] { return myHandler->Count("disconnect") == 2; }));
    EXPECT_EQ(myHandler->Count("line last"), 1) << "lines queued before the close are still served";
    EXPECT_EQ(myHandler->Count("line half"), 0);
    EXPECT_EQ(myServer->GetSessions().size(), 1u);
    ASSERT_TRUE(second.Send("still here\n"));
    EXPECT_EQ(second.ReadUntil("here!", Update()), "still here!");
}

TEST_F(SockServerTest, ClosesASessionThatSendsAnOverlongLine)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Connect(peer));
    std::string chunk(64 * 1024, 'x');
    bool sent = true;
    for (std::size_t total = 0; sent && total <= kMaxLineLength + chunk.size(); total += chunk.size())
        sent = peer.Send(chunk);
    EXPECT_TRUE(peer.IsClosedByPeer(Update()));
    EXPECT_TRUE(PumpUntil(Update(), [&] { return myHandler->Count("disconnect") == 1; }));
    EXPECT_EQ(myHandler->Count("line"), 0);
    EXPECT_TRUE(myTraces.Has("closing connection"));
}

TEST_F(SockServerTest, QueueLineKeepsOneCopyAndClearQueuesDropsTheRest)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Connect(peer));
    int socket = myServer->GetSessions().at(0);
    myServer->QueueLine(socket, "again");
    myServer->QueueLine(socket, "again");
    myServer->Update();
    EXPECT_EQ(myHandler->Count("line again"), 1);
    myServer->QueueLine(socket, "one");
    myServer->QueueLine(socket, "two");
    myServer->ClearQueues(socket);
    myServer->Update();
    EXPECT_EQ(myHandler->Count("line one"), 0);
}

TEST_F(SockServerTest, ShutdownTellsTheHandlerOfEverySession)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Connect(peer));
    myServer->Shutdown();
    EXPECT_EQ(myHandler->Count("disconnect"), 1);
    EXPECT_TRUE(peer.IsClosedByPeer());
}

TEST(SockServerIDETest, FollowsEveryReplyWithThePrompt)
{
    Testing::TraceRecorder traces;
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    EXPECT_EQ(SockServerIDE::Instance(), &server);
    LoopbackPeer peer;
    ASSERT_TRUE(peer.ConnectWithToken(server.GetPort(), kToken));
    ASSERT_TRUE(peer.Send("hello\nquiet\n"));
    auto update = [&] { server.Update(); };
    EXPECT_EQ(peer.ReadUntil("\nooo# \nooo# ", update), "hello!\nooo# \nooo# ");
    peer.Close();
    EXPECT_TRUE(PumpUntil(update, [&] { return handler.Count("disconnect") == 1; }));
}

// Whatever a connection sends before the token, or in its place, reaches no handler: the peer
// hears the refusal and the connection is closed.
TEST(SockServerIDETest, RefusesAConnectionWhoseFirstLineIsNotTheToken)
{
    Testing::TraceRecorder traces;
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    auto update = [&] { server.Update(); };
    const std::string cases[] = {
        "hello\n" + kToken + "\n",
        "\n" + kToken + "\n",
        kToken.substr(1) + "\n",
        kToken + "0\n",
        kToken.substr(0, 31) + "X\nhello\n",
        " " + kToken + "\n",
        std::string(LineServer::kMaxAdmissionLine + 1, 'a'),
    };
    for (const std::string& sent : cases)
    {
        SCOPED_TRACE(sent.substr(0, 80));
        LoopbackPeer peer;
        ASSERT_TRUE(peer.Connect(server.GetPort()));
        ASSERT_TRUE(peer.Send(sent));
        EXPECT_TRUE(peer.IsClosedByPeer(update));
        EXPECT_EQ(peer.ReadFor(0), SockServerIDE::kRefusal);
    }
    for (int i = 0; i < 10; i++)
        server.Update();
    EXPECT_TRUE(handler.myEvents.empty()) << handler.myEvents.front();
    EXPECT_TRUE(server.GetSessions().empty());
    EXPECT_FALSE(traces.Has(kToken)) << "the token is never traced";
}

// The token may come in pieces and with a carriage return; the lines sent with it are served
// after it, and a connection that has not finished its first line is no session yet.
TEST(SockServerIDETest, AdmitsASessionOnceItsFirstLineIsTheToken)
{
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    auto update = [&] { server.Update(); };
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Connect(server.GetPort()));
    ASSERT_TRUE(peer.Send(kToken.substr(0, 10)));
    EXPECT_EQ(peer.ReadFor(100, update), "");
    EXPECT_TRUE(server.GetSessions().empty());
    ASSERT_TRUE(peer.Send(kToken.substr(10) + "\r\none\ntw"));
    EXPECT_EQ(peer.ReadUntil("one!\nooo# ", update), "\nooo# one!\nooo# ");
    ASSERT_TRUE(peer.Send("o\n"));
    EXPECT_EQ(peer.ReadUntil("two!\nooo# ", update), "two!\nooo# ");
    EXPECT_EQ(handler.myEvents,
              (std::vector<std::string>{"connect " + std::to_string(server.GetSessions().at(0)), "line one",
                                        "line two"}));
}

// The clock the admission bound is measured on, moved by the test alone; made before the server
// and gone after it.
class AdmissionClock
{
public:
    AdmissionClock()
    {
        ourNow = 1000.0;
        LineServer::ourClock = [] { return ourNow.load(); };
    }
    ~AdmissionClock() { LineServer::ourClock = nullptr; }
    AdmissionClock(const AdmissionClock&) = delete;
    AdmissionClock& operator=(const AdmissionClock&) = delete;
    void Advance(double seconds) { ourNow = ourNow.load() + seconds; }

private:
    static inline std::atomic<double> ourNow{0.0};
};

// A connection has "injection_token_time_limit" seconds from its accept to finish its first line,
// also when it has sent a part of it; then it hears the refusal and is closed.
TEST(SockServerIDETest, RefusesAConnectionThatSendsNoFirstLineInTime)
{
    struct Case
    {
        const char* myName;
        std::string mySent;
        double myWait;
        bool myAdmitted;
    };
    const Case cases[] = {
        {"silent, inside the time", "", 3.9, true},
        {"silent, at the end of the time", "", 4.0, false},
        {"silent, long after", "", 1e6, false},
        {"a part of the token, inside the time", kToken.substr(0, 20), 3.9, true},
        {"a part of the token, at the end of the time", kToken.substr(0, 20), 4.0, false},
    };
    Testing::TraceRecorder traces;
    Testing::ScopedStore store;
    Config::SetValue<double>("injection_token_time_limit", 4.0);
    AdmissionClock clock;
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myName);
        LoopbackPeer late;
        ASSERT_TRUE(late.Connect(server.GetPort()));
        ASSERT_TRUE(test.mySent.empty() || late.Send(test.mySent));
        // The listener takes connections in the order they came: once a later one is admitted,
        // the late one was taken before the clock moved.
        LoopbackPeer before;
        ASSERT_TRUE(before.ConnectWithToken(server.GetPort(), kToken));
        clock.Advance(test.myWait);
        // And once one taken after the move is admitted, the listener has looked at the clock.
        LoopbackPeer after;
        ASSERT_TRUE(after.ConnectWithToken(server.GetPort(), kToken));
        if (test.myAdmitted)
        {
            ASSERT_TRUE(late.Send(kToken.substr(test.mySent.size()) + "\n"));
            EXPECT_EQ(late.ReadUntil("\nooo# "), "\nooo# ");
        }
        else
        {
            EXPECT_TRUE(late.IsClosedByPeer());
            EXPECT_EQ(late.ReadFor(0), SockServerIDE::kRefusal);
        }
    }
    EXPECT_TRUE(traces.Has("refused: no first line within 4 s (injection_token_time_limit)"));
}

// Connections that never send a line wait in a pool of their own: however many of them there
// are, the user's client is admitted at once, the ones that have waited longest are refused to make
// room for newer ones, and a session admitted before keeps its place.
TEST(SockServerIDETest, SilentConnectionsCannotKeepTheUserOut)
{
    Testing::TraceRecorder traces;
    // The clock stands still: no connection here is refused for its age.
    AdmissionClock clock;
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    auto update = [&] { server.Update(); };
    LoopbackPeer admitted;
    ASSERT_TRUE(admitted.ConnectWithToken(server.GetPort(), kToken));
    const int silentCount = 70;
    std::vector<std::unique_ptr<LoopbackPeer>> silent(silentCount);
    for (std::unique_ptr<LoopbackPeer>& peer : silent)
    {
        peer = std::make_unique<LoopbackPeer>();
        ASSERT_TRUE(peer->Connect(server.GetPort()));
    }
    LoopbackPeer user;
    ASSERT_TRUE(user.ConnectWithToken(server.GetPort(), kToken));

    // The listener takes connections in the order they came; each one taken while the pool was
    // full refused the oldest waiting one, the user's client included.
    const int crowdedOut = silentCount + 1 - LineServer::kMaxWaiting;
    for (int i = 0; i < crowdedOut; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->IsClosedByPeer());
        EXPECT_EQ(silent[static_cast<std::size_t>(i)]->ReadFor(0), LineServer::kCrowdedOutRefusal);
    }
    ASSERT_TRUE(admitted.Send("hello\n"));
    EXPECT_EQ(admitted.ReadUntil("hello!\nooo# ", update), "hello!\nooo# ");
    ASSERT_TRUE(user.Send("mine\n"));
    EXPECT_EQ(user.ReadUntil("mine!\nooo# ", update), "mine!\nooo# ");
    EXPECT_EQ(handler.Count("connect"), 2) << "the silent connections never reached the handler";
    EXPECT_TRUE(traces.Has("refused: 16 newer connections wait to send their first line"));
}

// The places of the sessions are kept for connections that sent the token: one more that sends it
// is refused then, and a connection still waiting for its first line takes no place meanwhile.
TEST(SockServerIDETest, ATokenBeyondTheLastSessionsPlaceIsRefused)
{
    Testing::TraceRecorder traces;
    AdmissionClock clock;
    Recorder handler;
    SockServerIDE server(&handler, 0, true, kToken);
    LoopbackPeer waiting;
    ASSERT_TRUE(waiting.Connect(server.GetPort()));
    std::vector<std::unique_ptr<LoopbackPeer>> sessions(LineServer::kMaxSessions);
    for (std::unique_ptr<LoopbackPeer>& peer : sessions)
    {
        peer = std::make_unique<LoopbackPeer>();
        ASSERT_TRUE(peer->ConnectWithToken(server.GetPort(), kToken));
    }
    LoopbackPeer extra;
    ASSERT_TRUE(extra.Connect(server.GetPort()));
    ASSERT_TRUE(extra.Send(kToken + "\nTrace('never')\n"));
    EXPECT_TRUE(extra.IsClosedByPeer());
    EXPECT_EQ(extra.ReadFor(0), LineServer::kFullRefusal);
    EXPECT_TRUE(traces.Has("refused, 63 sessions are open already"));

    // Once a session has gone, the connection that waited all along takes its place.
    sessions.back()->Close();
    ASSERT_TRUE(PumpUntil([&] { server.Update(); },
                          [&] { return server.GetSessions().size() < LineServer::kMaxSessions; }));
    ASSERT_TRUE(waiting.Send(kToken + "\n"));
    EXPECT_EQ(waiting.ReadUntil("\nooo# "), "\nooo# ");
}

TEST(SockServerIDETest, InstanceForgetsADestroyedServer)
{
    Recorder handler;
    {
        SockServerIDE server(&handler, 0, true, kToken);
    }
    EXPECT_EQ(SockServerIDE::Instance(), nullptr);
}

TEST(LineServerTest, TakesPortAndSecurityFromTheSettings)
{
    Testing::TraceRecorder traces;
    Recorder handler;
    {
        Testing::ScopedStore store;
        Config::SetValue<std::string>("injection_listen_port", "not a number");
        SockServerIDE fallback(&handler, -1, false, kToken);
        EXPECT_TRUE(fallback.IsSecure());
        EXPECT_GE(fallback.GetPort(), LineServer::kDefaultPort);
    }
    Testing::ScopedStore store;
    SockServerIDE taken(&handler, 0, true, kToken);
    // The configured port is in use: the next one up is bound, and said so.
    Config::SetValue<int>("injection_listen_port", taken.GetPort());
    Config::SetValue<bool>("injection_secure", true);
    SockServerIDE next(&handler, -1, false, kToken);
    EXPECT_GT(next.GetPort(), taken.GetPort());
    EXPECT_TRUE(next.IsSecure());
    EXPECT_TRUE(traces.Has("Injection server bound to port " + std::to_string(next.GetPort())));
}

TEST(LineServerTest, NoServerForANegativeConfiguredPort)
{
    Testing::ScopedStore store;
    Config::SetValue<int>("injection_listen_port", -5);
    Recorder handler;
    SockServerIDE server(&handler, -1, true, kToken);
    EXPECT_LT(server.GetPort(), 0);
    server.Update();
    EXPECT_TRUE(server.GetSessions().empty());
}
} // namespace
