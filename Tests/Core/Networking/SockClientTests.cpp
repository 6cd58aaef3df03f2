// The line client against a loopback peer: lines out with their line ends, replies cut at the
// prompt, long replies in pieces, peers that close in the middle of a line, queued sends in
// order, and the connection flags.
#include "Core/Foundation/GCPtr.h"
#include "Core/Networking/SockClient.h"

#include "LoopbackPeer.h"
#include "Support/DialogRecorder.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace
{
using Testing::PumpUntil;

// The server end: listens on a free loopback port and takes one connection.
class PeerServer
{
public:
    PeerServer()
    {
        // Asking for port 0 lets the system pick a free port, so tests must read the real number
        // through Port(). The check is an EXPECT because an ASSERT returns from its function and
        // cannot be used in a constructor.
        std::string error;
        EXPECT_TRUE(myListener.Listen("127.0.0.1", 0, error)) << error;
    }
    int Port() const { return myListener.GetPort(); }
    // Accept fills the one stream member, so after a second call Send and Read serve the new
    // connection. The fault test relies on this to follow the client through its reconnect.
    bool Accept() { return myListener.Accept(myStream, Testing::kPatienceMilliseconds); }
    bool Send(const std::string& text)
    {
        std::string error;
        return myStream.SendAll(text.data(), text.size(), error);
    }
    // Reads until count bytes have come or the patience ran out.
    std::string Read(std::size_t count)
    {
        std::string got;
        PumpUntil(
            [&]
            {
                char buffer[4096];
                // A result of zero or less adds nothing and the loop goes on until the patience
                // runs out. One pass can take up to 4096 bytes, so the text may be longer than
                // count as well as shorter; callers compare the text itself.
                int n = myStream.Receive(buffer, sizeof(buffer), 1);
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
            },
            [&] { return got.size() >= count; });
        return got;
    }
    // Ends the connection and stops listening, so that no reconnect can succeed.
    void Close()
    {
        myStream.Close();
        myListener.Close();
    }

private:
    Net::TcpListener myListener;
    Net::TcpStream myStream;
};

class SockClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listener was opened by myPeer's constructor, before SetUp runs. The system completes
        // the connection on its own, so Connect can return before Accept is called on the same
        // thread.
        myClient = GCPtr<SockClient>(new SockClient(myPeer.Port(), "127.0.0.1"));
        myClient->Connect(false);
        ASSERT_TRUE(myPeer.Accept());
    }
    // Collects replies until the text holds the wanted length.
    std::string Collect(std::size_t length)
    {
        std::string all;
        // A wait of 0 gives whatever has arrived, often nothing, so the pieces are joined here. A
        // text that never reaches the length comes back short and fails the caller's comparison.
        PumpUntil([&] { all += myClient->WaitForReply(0); }, [&] { return all.size() >= length; });
        return all;
    }

    Testing::ScopedStore myStore;
    Testing::TraceRecorder myTraces;
    PeerServer myPeer;
    // Declared last and so released first, while the peer, the trace recorder and the settings
    // store still exist.
    GCPtr<SockClient> myClient;
};

TEST(SockClientIdleTest, SendsNothingWithoutAConnectionOrAPort)
{
    Testing::ScopedStore store;
    PeerServer peer;
    GCPtr<SockClient> never(new SockClient(peer.Port(), "127.0.0.1"));
    // The second argument asks Send to wait for a reply and the third to queue the line. Without a
    // connection even the waiting form returns an empty text and does not throw.
    EXPECT_EQ(never->Send("hello", true, false), "");
    EXPECT_EQ(never->WaitForReply(0), "");
    EXPECT_TRUE(never->IsNewConnection());
    never->ClearNewConnection();
    EXPECT_FALSE(never->IsNewConnection());

    GCPtr<SockClient> noPort(new SockClient(0, "127.0.0.1"));
    EXPECT_EQ(noPort->Send("hello", false, false), "");

    Config::SetValue<int>("injection_send_port", 4321);
    // A port of -1 makes the client read the setting. The value counts only when stored as an
    // integer: the text "4321" below is not converted and the default port is used.
    EXPECT_EQ(GCPtr<SockClient>(new SockClient(-1, "127.0.0.1"))->GetPort(), 4321);
    Config::SetValue<std::string>("injection_send_port", "4321");
    EXPECT_EQ(GCPtr<SockClient>(new SockClient(-1, "127.0.0.1"))->GetPort(), SockClient::kDefaultPort);
}

TEST(SockClientIdleTest, AFailedConnectNamesThePort)
{
    Testing::ScopedStore store;
    int port;
    {
        PeerServer gone;
        // The number outlives the server, which ends with this block, so the connect below meets a
        // port that was just free and has no listener.
        port = gone.Port();
    }
    GCPtr<SockClient> client(new SockClient(port, "127.0.0.1"));
    // rfind from position 0 yields 0 exactly when the message starts with this text; what follows
    // the first line is left open.
    EXPECT_EQ(Testing::MessageOf([&] { client->Connect(false); })
                  .rfind("Injection client failed to connect on port " + std::to_string(port) + "\n", 0),
              0u);
    // With true the same failure raises no exception, and the caller has to ask IsConnected.
    client->Connect(true);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(client->IsNewConnection());
}

TEST_F(SockClientTest, SendsLinesWithTheirEndsAndCutsTheReplyAtThePrompt)
{
    EXPECT_TRUE(myClient->IsConnected());
    EXPECT_EQ(myClient->Send("first", false, false), "");
    EXPECT_EQ(myPeer.Read(7), "first\r\n");
    // The reply is already under way before the question is sent. Send returns the 9 characters
    // before the line end and prompt, drops "\nooo# ", and leaves the 8 characters of "and more"
    // for Collect.
    ASSERT_TRUE(myPeer.Send("the reply\nooo# and more"));
    EXPECT_EQ(myClient->Send("second", true, false), "the reply");
    EXPECT_EQ(myPeer.Read(8), "second\r\n");
    EXPECT_EQ(Collect(8), "and more") << "what followed the prompt stays for the next wait";
}

TEST_F(SockClientTest, QueuedLinesGoOutInOrder)
{
    for (const char* line : {"a", "b", "c"})
        EXPECT_EQ(myClient->Send(line, false, true), "");
    // Three lines of one letter and two line end bytes make 9. Comparing the whole text shows both
    // the order and that no line was lost or doubled.
    EXPECT_EQ(myPeer.Read(9), "a\r\nb\r\nc\r\n");
}

TEST_F(SockClientTest, HandsOutALongReplyInPiecesAndKeepsWhatCameBeforeAClose)
{
    // 307200 bytes with neither a line end nor a prompt, so the client cannot wait for either
    // before it hands text out.
    std::string longLine(300 * 1024, 'y');
    ASSERT_TRUE(myPeer.Send(longLine));
    EXPECT_EQ(Collect(longLine.size()), longLine);

    ASSERT_TRUE(myPeer.Send("half a li"));
    Threads::Sleep(20);
    myPeer.Close();
    EXPECT_EQ(Collect(9), "half a li");
    // The client's own threads notice the close in their own time, so the state is polled, with no
    // pump step needed.
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return !myClient->IsConnected(); }));
    EXPECT_TRUE(myClient->IsNewConnection());
    EXPECT_EQ(myClient->Send("lost", false, false), "") << "nothing goes out while disconnected";
}

TEST_F(SockClientTest, ConnectAndDisconnectMarkTheConnectionNew)
{
    // The connection made in SetUp has left the flag set. Clearing it first proves that Disconnect
    // sets it, and clearing it again further down proves the same for Connect.
    myClient->ClearNewConnection();
    EXPECT_FALSE(myClient->IsNewConnection());
    myClient->Disconnect(false);
    EXPECT_FALSE(myClient->IsConnected());
    EXPECT_TRUE(myClient->IsNewConnection());
    myClient->Disconnect(false);
    myClient->ClearNewConnection();
    myClient->Connect(false);
    EXPECT_TRUE(myClient->IsNewConnection());
    EXPECT_TRUE(myClient->IsConnected());
}

TEST_F(SockClientTest, WaitForReplyWithATimeOfZeroComesBackAtOnce)
{
    EXPECT_EQ(myClient->WaitForReply(0), "");
    ASSERT_TRUE(myPeer.Send("partial"));
    EXPECT_EQ(Collect(7), "partial");
}

TEST_F(SockClientTest, APeerThatDoesNotReadNeitherHoldsTheSenderNorGrowsTheQueueWithoutEnd)
{
    const std::string line(1000, 'q');
    std::size_t dropped = 0;
    // Far more than the queue and the system's buffers together hold.
    for (int i = 0; i < 30000; ++i)
    {
        // Each line takes 1002 bytes with its end, about 30 MB in all, and the peer reads none of
        // it. Send must still return, and lines that find no room are counted as dropped.
        EXPECT_EQ(myClient->Send(line, false, true), "");
        dropped += myClient->TakeDroppedCount();
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, 30000u);
    EXPECT_EQ(myClient->TakeDroppedCount(), 0u) << "each drop is told once";
    myClient->Disconnect(false);
    EXPECT_FALSE(myClient->IsConnected()) << "the send thread let go of the stuck send";
}

TEST_F(SockClientTest, ADirectSendThatAPeerDoesNotTakeFailsInsteadOfHolding)
{
    // 25165824 bytes in one unqueued send, to a peer that never reads. The send has to give up
    // with an exception, and the connection is dropped with it.
    const std::string flood(24u << 20, 'd');
    std::string message = Testing::MessageOf([&] { myClient->Send(flood, false, false); });
    EXPECT_EQ(message.rfind("Injection client failed to send at all\n", 0), 0u) << message;
    EXPECT_FALSE(myClient->IsConnected());
}

// Faults inside the threads' passes, thrown by the test's hook the first time it meets its stage.
struct ThreadFault
{
    const char* myStage;
    bool myIsExclusive;
    // An empty text means that no dialog may appear.
    const char* myReport;
};

class SockClientFaultTest : public ::testing::TestWithParam<ThreadFault>
{
protected:
    static void ThrowOnce(const char* stage)
    {
        // The hook is called from the client's threads, hence the atomic flag. The exchange lets
        // one call throw, so the passes after the reconnect run undisturbed.
        if (std::string(stage) == ourStage && !ourThrown.exchange(true))
        {
            if (std::string(stage) == "send")
                throw std::runtime_error("the send pass broke");
            // An int is no std::exception, so it can only be reported as an unknown error, while
            // the send fault above carries a text that must show up in the report.
            throw 42;
        }
    }
    void SetUp() override
    {
        // Stage and flag must be set before the hook is installed, since a pass may call it from
        // then on.
        ourStage = GetParam().myStage;
        ourThrown = false;
        SockClient::ourPassHook = &ThrowOnce;
    }
    void TearDown() override { SockClient::ourPassHook = nullptr; }

    static inline std::string ourStage;
    static inline std::atomic<bool> ourThrown{false};
    Testing::ScopedStore myStore;
    Testing::DialogRecorder myDialogs;
};

TEST_P(SockClientFaultTest, IsReportedAndTheThreadGoesOn)
{
    SetConfigBool("exclusive", GetParam().myIsExclusive);
    PeerServer peer;
    GCPtr<SockClient> client(new SockClient(peer.Port(), "127.0.0.1"));
    client->Connect(false);
    ASSERT_TRUE(peer.Accept());
    // A queued line gives the send thread work, so that its pass reaches the "send" stage.
    client->Send("wake", false, true);
    ASSERT_TRUE(PumpUntil(nullptr, [] { return ourThrown.load(); }));
    if (GetParam().myReport[0])
    {
        EXPECT_TRUE(PumpUntil(nullptr, [&] { return myDialogs.Count(GetParam().myReport) == 1; }));
    }
    // Both faults end in a reconnect, which the listener takes; the client works on.
    ASSERT_TRUE(peer.Accept());
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return client->IsConnected(); }));
    client->Send("after", false, true);
    // Searches instead of comparing, so that bytes arriving ahead of the line on the new
    // connection do not fail the test by themselves.
    EXPECT_NE(peer.Read(7).find("after\r\n"), std::string::npos);
    if (!GetParam().myReport[0])
    {
        EXPECT_TRUE(myDialogs.Boxes().empty()) << "\"exclusive\" keeps the receive thread quiet";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SockClientFaultTest,
    ::testing::Values(ThreadFault{"receive", false, "Unknown Error: caught in socket client RECIEVE thread"},
                      ThreadFault{"receive", true, ""},
                      ThreadFault{"send", false,
                                  "Exception caught in socket client SEND thread: \nthe send pass broke"}));

TEST(SockClientDeathTest, AFaultWhileKeepingReceivedBytesEndsTheProcess)
{
    // This style runs the test program anew for the child process, which avoids forking while
    // other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must end by itself with code 255. If it outlives the fault, it reaches its own
    // exit with code 0 after the sleep, and the test fails.
    EXPECT_EXIT(
        {
            Testing::ScopedStore store;
            SockClient::ourPassHook = [](const char* stage)
            {
                if (std::string(stage) == "append")
                    throw std::bad_alloc();
            };
            PeerServer peer;
            GCPtr<SockClient> client(new SockClient(peer.Port(), "127.0.0.1"));
            client->Connect(false);
            peer.Accept();
            peer.Send("bytes");
            Threads::Sleep(Testing::kPatienceMilliseconds);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "Exception caught in RECIEVE thread whilst SWAPPING BUFFER!!!");
}
} // namespace
