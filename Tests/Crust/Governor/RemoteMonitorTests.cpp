// The remote monitor with a loopback listener standing in for the monitoring program: the
// exact lines, the graph set-up once per connection, connections made and closed by their
// settings, and failures that switch a sender off without making tracing throw.
#include "Governor/GovernorTestSupport.h"

#include "Core/Foundation/Clock.h"
#include "Crust/Governor/RemoteMonitor.h"
#include "Platform/Net/Net.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <regex>
#include <thread>

namespace
{
// The monitoring program: one listener, and the connection it accepted last.
class FakeMonitor
{
public:
    // Port 0 lets the system choose a free port; publishing it in ourPort is what leads the next
    // connection here.
    FakeMonitor()
    {
        std::string error;
        EXPECT_TRUE(myListener.Listen("127.0.0.1", 0, error)) << error;
        RemoteMonitor::ourPort = myListener.GetPort();
    }
    // Puts the usual port back, so a test that needs this port after the monitor is gone must save
    // it first.
    ~FakeMonitor() { RemoteMonitor::ourPort = kRemoteMonitorPort; }

    bool Accept() { return myListener.Accept(myConnection, 5000); }
    // What arrived until the text ends with the ending, or a second passed without more.
    std::string ReceiveUntil(const std::string& ending)
    {
        char buffer[4096];
        // The size check comes first because the subtraction would wrap around on a text shorter
        // than the ending. The ending counts only at the very end of what has arrived: if more
        // follows it in the same read, the loop goes on until a second of silence and returns the
        // surplus too.
        while (myReceived.size() < ending.size() ||
               myReceived.compare(myReceived.size() - ending.size(), ending.size(), ending) != 0)
        {
            int got = myConnection.Receive(buffer, sizeof(buffer), 1000);
            if (got <= 0)
                break;
            myReceived.append(buffer, static_cast<std::size_t>(got));
        }
        // The swap leaves the member empty, so the next call starts with fresh text.
        std::string text;
        text.swap(myReceived);
        return text;
    }
    // Whether the sender closed its end.
    bool Closed()
    {
        // Zero bytes means the other side closed in order. An unread byte would give 1, so the
        // text sent before must have been received already.
        char byte;
        return myConnection.Receive(&byte, 1, 5000) == 0;
    }
    void Drop()
    {
        // Closing the listener as well as the connection means a new attempt cannot succeed
        // either.
        myConnection.Close();
        myListener.Close();
    }

private:
    Net::TcpListener myListener;
    Net::TcpStream myConnection;
    std::string myReceived;
};

AttributeCollection Channels(std::initializer_list<const char*> names)
{
    AttributeCollection channels;
    for (const char* name : names)
        channels.Add(name);
    return channels;
}

class RemoteMonitorTest : public ::testing::Test
{
protected:
    Testing::ScopedStore myStore;
    Testing::TraceRecorder myTraces;
};

TEST_F(RemoteMonitorTest, TraceLinesAgentAndNeuronSamplesGoOutAsTheMonitorReadsThem)
{
    FakeMonitor monitor;
    SetConfigBool("monitor_socket", true);
    Governor::RMSocket sink;
    // The connection waits in the listener's queue, so one thread can send first and accept
    // afterwards. An ordinary line is wrapped in a fixed head, with each channel name followed by
    // a space, and the line break inside the text is kept.
    sink.Trace(Channels({"engine", "release"}), "two\nlines");
    ASSERT_TRUE(monitor.Accept());
    EXPECT_EQ(monitor.ReceiveUntil("\r\n"),
              "vanetrace wendax_trace \"Wendax Trace\" \"[engine release ] two\nlines\"\r\n");
    // On this channel the text goes out unwrapped. Its own line break stays, so the line ends in a
    // line feed followed by the added carriage return and line feed.
    sink.Trace(Channels({"agent_monitor", "x"}), "vanescope agent_monitor1f \"agent A 1f\" speed 2.000000\n");
    EXPECT_EQ(monitor.ReceiveUntil("\r\n"), "vanescope agent_monitor1f \"agent A 1f\" speed 2.000000\n\r\n");
    // The sink gets the text with its placeholders still in it. The first %x becomes 0 and the
    // first %s becomes agent null 0, while the second pair passes through as written.
    sink.Trace(Channels({"unknownAgentMonitor"}), "vanescope neural_monitor%x \"%s\" n1 0.500000 %s %x\n");
    EXPECT_EQ(monitor.ReceiveUntil("\r\n"),
              "vanescope neural_monitor0 \"agent null 0\" n1 0.500000 %s %x\n\r\n")
        << "no agent runs, and only the first placeholders are filled";
    // A sample of 2000 characters is cut to 1023, and the line end is added after the cut.
    sink.Trace(Channels({"unknownAgentMonitor"}), std::string(2000, 'n').c_str());
    EXPECT_EQ(monitor.ReceiveUntil("\r\n"), std::string(1023, 'n') + "\r\n");

    SetConfigBool("monitor_socket", false);
    // Closed wants the end of the stream at once, so it would fail if this line had gone out.
    sink.Trace(Channels({"engine"}), "not sent");
    EXPECT_TRUE(monitor.Closed()) << "the setting off closes the connection";
}

TEST_F(RemoteMonitorTest, ALineOfAnotherThreadGoesOutBeforeTheMainThreadsNext)
{
    FakeMonitor monitor;
    SetConfigBool("monitor_socket", true);
    Governor::RMSocket sink;
    // The settings and the client are the main thread's: the listener's line waits for it.
    std::thread listener([&] { sink.Trace(Channels({"engine", "release"}), "from the listener"); });
    // Joining first fixes the order of the two lines, which the exact comparison below depends on.
    listener.join();
    sink.Trace(Channels({"engine", "release"}), "from the main thread");
    ASSERT_TRUE(monitor.Accept());
    // This ending belongs to the second line alone, so the receive gathers both lines before it
    // stops.
    std::string ending = "\"[engine release ] from the main thread\"\r\n";
    EXPECT_EQ(monitor.ReceiveUntil(ending),
              "vanetrace wendax_trace \"Wendax Trace\" \"[engine release ] from the listener\"\r\n"
              "vanetrace wendax_trace \"Wendax Trace\" " +
                  ending);
    SetConfigBool("monitor_socket", false);
}

TEST_F(RemoteMonitorTest, AMonitorThatIsNotListeningNeverMakesTracingThrow)
{
    int port = 0;
    {
        // Listening and then dropping yields a port number that was free a moment ago, so a
        // connection to it is refused.
        FakeMonitor gone;
        port = RemoteMonitor::ourPort;
        gone.Drop();
    }
    // The destructor has just restored the usual port, so the dead one must be set again.
    RemoteMonitor::ourPort = port;
    SetConfigBool("monitor_socket", true);
    Governor::RMSocket sink;
    EXPECT_NO_THROW(TraceRelease("first line\n"));
    EXPECT_NO_THROW(TraceRelease("second line\n"));
    // Two lines were traced but one failure is reported: the second line finds the failed client
    // still there and does not try again.
    EXPECT_EQ(myTraces.Count("The remote monitor is not reached"), 1) << "no retry while the client exists";
    EXPECT_TRUE(myTraces.Has("Injection client failed to connect on port " + std::to_string(port) +
                             "\nConnection refused"));
    // Off, one line, on again: the failed client is given up in between, so the next line makes a
    // new attempt and meets the bad address.
    Config::SetValue<std::string>("rmt_server", "not an address");
    SetConfigBool("monitor_socket", false);
    TraceRelease("off\n");
    SetConfigBool("monitor_socket", true);
    EXPECT_NO_THROW(TraceRelease("again\n"));
    EXPECT_TRUE(myTraces.Has("Invalid address not an address"));
    // No FakeMonitor is alive to restore the port here.
    RemoteMonitor::ourPort = kRemoteMonitorPort;
}

TEST_F(RemoteMonitorTest, AMonitorThatGoesAwayCostsTheTracerNothing)
{
    FakeMonitor monitor;
    SetConfigBool("monitor_socket", true);
    Governor::RMSocket sink;
    TraceRelease("hello\n");
    ASSERT_TRUE(monitor.Accept());
    monitor.Drop();
    // The first writes to a closed peer can still succeed, so a single line would prove little;
    // 200 lines of 1000 characters give the failure time to show.
    for (int i = 0; i < 200; ++i)
        EXPECT_NO_THROW(sink.Trace(Channels({"engine"}), std::string(1000, 'x').c_str()));
    // A lost connection must neither switch the setting off nor be traced as an error.
    EXPECT_TRUE(GetConfigBool("monitor_socket", false)) << "the sending is the send thread's";
    EXPECT_EQ(myTraces.On("error"), "");
}

TEST_F(RemoteMonitorTest, AMonitorThatNeverReadsHasItsLinesDroppedAndSaysSo)
{
    FakeMonitor monitor;
    SetConfigBool("monitor_socket", true);
    Governor::RMSocket sink;
    sink.Trace(Channels({"engine"}), "first");
    ASSERT_TRUE(monitor.Accept());
    // Far more than the send queue and the system's buffers together hold.
    const std::string line(1000, 'm');
    // The time taken sets the allowed number of reports: a loop of 2.4 seconds may give 1 + 2 = 3.
    double start = GetHighResolutionTime();
    for (int i = 0; i < 30000; ++i)
        sink.Trace(Channels({"engine"}), line.c_str());
    double seconds = GetHighResolutionTime() - start;
    int reports = myTraces.Count("trace lines dropped, the monitor does not take them as fast as they come");
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, 1 + static_cast<int>(seconds)) << "once a second at most";
    // More lines follow the first, so the receive usually runs on until the stream falls silent.
    // Searching backwards from position 0 therefore checks only that the text begins with the
    // first line.
    EXPECT_EQ(monitor.ReceiveUntil("first\"\r\n")
                  .rfind("vanetrace wendax_trace \"Wendax Trace\" \"[engine ] first\"\r\n", 0),
              0u)
        << "what was queued before still arrives, in order";
}

TEST(RemoteMonitorText, ProfileAndMemoryLines)
{
    // Section 1 is left without a name, and the expected text has no line for it.
    PerformanceProfile first(3);
    first.SetSectionName(0, "Rendering");
    first.SetSectionName(2, "Agents");
    first.myTimes[0] = 0.25;
    first.myTimes[2] = 0.001;
    PerformanceProfile second(1);
    second.SetSectionName(0, "Physics");
    Host::MemoryStatus memory;
    memory.myLoad = 42;
    // As a float this value rounds up to the next power of two, which is why the expected text
    // says 4294967296.
    memory.myTotalPhysical = 4294967295u;
    memory.myAvailablePhysical = 1000;
    memory.myTotalPageFile = 3;
    memory.myAvailablePageFile = 4;
    memory.myTotalVirtual = 5;
    memory.myAvailableVirtual = 6;
    // The number after Profile is the position in this list. The true asks for the graph set-up
    // lines, which the second call below leaves out.
    std::string text = MakeProfileText({{&first, "Wendax engine profile: 60.000 fps"}, {&second, "World"}},
                                       "box", "10.0.0.2", true, memory);
    // The graph's identifier and quoted title, repeated in most of the memory lines.
    const char* graph = "10.0.0.2Memory \"box(10.0.0.2) - Memory\" ";
    std::string expected =
        std::string("vaneprofile 10.0.0.2Profile0 \"box(10.0.0.2) - Wendax engine profile: 60.000 "
                    "fps\" Rendering 0.250000\n") +
        "vaneprofile 10.0.0.2Profile0 \"box(10.0.0.2) - Wendax engine profile: 60.000 fps\" "
        "Agents 0.001000\n" +
        "vaneprofile 10.0.0.2Profile1 \"box(10.0.0.2) - World\" Physics 0.000000\n" + "creategraph " + graph +
        "cro \n" + "setautorescale " + graph + " false true \n" + "setusemilliseconds " + graph +
        " false \n" + "specyaxis 10.0.0.2Memory 0 0 1024000000 102400000 102400000 102400000\n" +
        "vanescope " + graph + "Total_used 42.000000\n" + "vanescope " + graph +
        "Total_physical 4294967296.000000\n" + "vanescope " + graph + "Avail_physical 1000.000000\n" +
        "vanescope " + graph + "Total_page 3.000000\n" + "vanescope " + graph + "Avail_page 4.000000\n" +
        "vanescope " + graph + "Total_virtual 5.000000\n" + "vanescope " + graph + "Avail_virtual 6.000000\n";
    EXPECT_EQ(text, expected);

    // A host whose name cannot be read.
    std::string nameless = MakeProfileText({{&second, ""}}, "", "", false, memory);
    // With no host and address the prefix disappears and the title keeps its empty brackets.
    EXPECT_EQ(nameless.substr(0, nameless.find('\n') + 1),
              "vaneprofile Profile0 \"() - \" Physics 0.000000\n");
    EXPECT_NE(nameless.find("vanescope Memory \"() - Memory\" Total_used 42.000000\n"), std::string::npos);
    EXPECT_EQ(nameless.find("creategraph"), std::string::npos);
    EXPECT_EQ(MakeGraphLine("p ", "name", 0.5f), "p name 0.500000\n");
}

// These tests need a running governor, since the profile they check is its own.
class ProfileOutputTest : public GovernorTest
{
};

TEST_F(ProfileOutputTest, TheProfileGoesOutEachFrameWithTheGraphSetUpOncePerConnection)
{
    Governor& governor = Start();
    FakeMonitor monitor;
    // Name and address differ between machines, so the expected text is built from the same calls.
    std::string host = Host::GetHostName();
    std::string address = host.empty() ? "" : Host::GetHostAddress(host);
    governor.OutputProfile(true);
    ASSERT_TRUE(monitor.Accept());
    // A number follows this label, so the text may arrive in one piece or in two. The second
    // receive adds the rest, or nothing after a second's wait.
    std::string first = monitor.ReceiveUntil("Avail_virtual ");
    first += monitor.ReceiveUntil("\r\n");
    std::string head = "vaneprofile " + address + "Profile";
    EXPECT_EQ(first.compare(0, head.size(), head), 0) << first;
    for (const char* section : {"Rendering", "Trash", "Worlds", "Agents", "Sockets", "UI", "Camera", "VSync"})
        EXPECT_NE(first.find(std::string(" ") + section + " 0.000000\n"), std::string::npos) << section;
    EXPECT_NE(
        first.find("creategraph " + address + "Memory \"" + host + "(" + address + ") - Memory\" cro \n"),
        std::string::npos);
    // The last profile line ends in its own line feed, and the sender adds its line end once for
    // the whole text.
    EXPECT_EQ(first.substr(first.size() - 3), "\n\r\n");

    // Lines within a profile are separated by a bare line feed, so this receive stops at the end
    // of the whole profile.
    governor.OutputProfile(true);
    std::string second = monitor.ReceiveUntil("\r\n");
    EXPECT_EQ(second.find("creategraph"), std::string::npos) << "once per connection";
    EXPECT_NE(second.find("Total_used"), std::string::npos);

    // Ending the connection is what makes the set-up due again on the next one.
    governor.OutputProfile(false);
    EXPECT_TRUE(monitor.Closed());
    governor.OutputProfile(true);
    ASSERT_TRUE(monitor.Accept());
    std::string third = monitor.ReceiveUntil("Avail_virtual ");
    EXPECT_NE(third.find("creategraph"), std::string::npos) << "again on a new connection";
}

TEST_F(ProfileOutputTest, AMonitorThatGoesAwayLeavesTheProfileOnAndTheConnectionErrorIsTheTicks)
{
    Governor& governor = Start();
    {
        FakeMonitor monitor;
        governor.OutputProfile(true);
        ASSERT_TRUE(monitor.Accept());
        monitor.Drop();
        SetConfigBool("performance_socket", true);
        // As with the trace lines, many sends are needed before a closed peer is noticed.
        for (int i = 0; i < 200; ++i)
            EXPECT_NO_THROW(governor.OutputProfile(true));
    }
    EXPECT_TRUE(GetConfigBool("performance_socket", false));
    // Gives up the old client, so the next call has to connect anew.
    governor.OutputProfile(false);

    // Nobody listening: the connection error goes to the tick's profiler guard.
    RemoteMonitor::ourPort = 1;
    // Only the start of the message is compared, because the system's own reason follows on the
    // next line.
    EXPECT_EQ(Testing::MessageOf([&] { governor.OutputProfile(true); })
                  .rfind("Injection client failed to connect on port 1\n", 0),
              0u);
    // The same port is still unreachable, yet this call does not throw: connecting is tried when
    // the client is made, not on each output.
    EXPECT_NO_THROW(governor.OutputProfile(true)) << "the unconnected client stays";
    RemoteMonitor::ourPort = kRemoteMonitorPort;
}
} // namespace
