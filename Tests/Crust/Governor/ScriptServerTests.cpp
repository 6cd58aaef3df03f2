// Servers that agents' scripts make with Socket.CreateServer, served by the governor's tick and
// fed by a real client on loopback: every line reaches the agent once, in order.
#include "Governor/GovernorTestSupport.h"

#include "Core/Networking/LoopbackPeer.h"
#include "Vozeru/Components/SocketComponent.h"

namespace
{
// The brackets show where each line was cut and in what order it came, while count exposes
// repeats. Port 0 lets the system pick a free port, which ServerPort reads back.
const char kListener[] = "#Listener specializes Agent embeds Socket\n"
                         "heard = \"\"\n"
                         "count = 0\n"
                         "function Initialize()\n"
                         "    Socket.CreateServer(0)\n"
                         "end\n"
                         "function SystemRecieve(line)\n"
                         "    heard = heard .. \"[\" .. line .. \"]\"\n"
                         "    count = count + 1\n"
                         "end\n";

// The label becomes part of the test's name, so it must be unique and alphanumeric; the script
// must leave its agent in the global "listener".
struct ListenerCase
{
    const char* myLabel;
    const char* myScript;
};

class ScriptServerTest : public GovernorTest, public ::testing::WithParamInterface<ListenerCase>
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        WriteGovernorClass("Listener", kListener);
        WriteWorldClass("Listener", kListener);
    }

    // The port of the one server that scripts made.
    static int ServerPort()
    {
        // EXPECT does not stop the function, so the empty list still needs its own answer, 0,
        // before front() is used.
        EXPECT_EQ(ServerProcess::ourLive.size(), 1u);
        return ServerProcess::ourLive.empty() ? 0 : ServerProcess::ourLive.front()->myServer->GetPort();
    }

    // Ticks until the agent has heard the count of lines.
    bool TickUntilHeard(const GCPtr<Agent>& agent, int count)
    {
        // The match is exact: a count that jumps past the target between two checks never
        // satisfies it.
        return Testing::PumpUntil([&] { TickAt(ourNow + 0.01); },
                                  [&] { return AgentVariable(agent, "count") == std::to_string(count); });
    }
};

TEST_P(ScriptServerTest, EveryLineReachesTheAgentOnceAndInOrder)
{
    Start();
    ASSERT_TRUE(Run(GetParam().myScript)) << myTraces.On("error");
    GCPtr<Agent> listener = AgentGlobal("listener");
    ASSERT_TRUE(listener.IsValid());

    Testing::LoopbackPeer client;
    ASSERT_TRUE(client.Connect(ServerPort()));
    // Two lines in one packet, and a line cut over two.
    ASSERT_TRUE(client.Send("one\ntwo\r\nthr"));
    // Hearing two lines before sending the rest keeps "thr" and "ee" apart; sent back to back, TCP
    // could deliver them as one piece.
    ASSERT_TRUE(TickUntilHeard(listener, 2));
    ASSERT_TRUE(client.Send("ee\n"));
    ASSERT_TRUE(TickUntilHeard(listener, 3));
    // Further ticks give a repeated line the chance to show up in count.
    for (int i = 0; i < 5; i++)
        TickAt(ourNow + 0.01);
    EXPECT_EQ(AgentVariable(listener, "count"), "3") << "no line twice";
    // Only the newline ends a line, so "two\r\n" arrives with its carriage return kept.
    EXPECT_EQ(AgentVariable(listener, "heard"), "[one][two\r][three]");
    EXPECT_EQ(myTraces.On("error"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Agents, ScriptServerTest,
    ::testing::Values(ListenerCase{"GovernorAgent", "listener = Agent.Create(\"Listener\")"},
                      ListenerCase{"WorldAgent",
                                   "w = World.Create() World.OpenAccess(w)"
                                   " listener = Agent.Create(\"Listener\") World.CloseAccess()"}),
    [](const ::testing::TestParamInfo<ListenerCase>& info) { return std::string(info.param.myLabel); });

TEST_F(GovernorTest, AServerWhoseAgentIsGoneIsNoLongerServed)
{
    WriteGovernorClass("Listener", kListener);
    Start();
    ASSERT_TRUE(Run("listener = Agent.Create(\"Listener\")"));
    ASSERT_EQ(ServerProcess::ourLive.size(), 1u);
    ASSERT_TRUE(Run("Agent.Destroy(listener)"));
    // The server leaves the list during Agent.Destroy itself, before the tick below runs without
    // it.
    EXPECT_TRUE(ServerProcess::ourLive.empty());
    TickAt(0.01);
}
} // namespace
