// A timer period, phase or message delay that no clock reaches (NaN, infinite) is refused with
// an error that names the call and the value; the other timers of the same manager, governor
// agents' or a world's, go on firing.
#include "Governor/GovernorTestSupport.h"

#include <string>

namespace HostileTimers
{
// Each agent starts a sound 0.05 second timer of its own, then makes one hostile call per message.
// The call runs protected with Keep as its error handler, so the error text lands in the global
// caught instead of ending the message. Clearing caught first keeps an older error from passing
// for a new one.
const char kSetter[] =
    "#Setter specializes Agent\n"
    "function Initialize() Agent.SetTimer('Good', Agent.Me(), 'good', 0.05) end\n"
    "function TimerGood() Trace('good tick') end\n"
    "function TimerBad() Trace('bad tick') end\n"
    "function MessagePing() Trace('ping arrived') end\n"
    "function Keep(m) caught = m end\n"
    "function MessagePeriod(period)\n"
    "    caught = ''\n"
    "    result = call(Agent.SetTimer, {'Bad', Agent.Me(), 'bad', period}, 'x', Keep)\n"
    "end\n"
    "function MessagePhase(phase)\n"
    "    caught = ''\n"
    "    result = call(Agent.SetTimer, {'Bad', Agent.Me(), 'bad', 0.1, phase}, 'x', Keep)\n"
    "end\n"
    "function MessageDelay(delay)\n"
    "    caught = ''\n"
    "    result = call(Agent.PostMessage, {'Ping', Agent.Me(), delay}, 'x', Keep)\n"
    "end\n";

struct HostileCase
{
    const char* myName;
    // The message to the setter and its arguments.
    const char* myCall;
    // Part of the expected error; the test searches for it within the whole text.
    const char* myMessage;
};

// The script computes the values itself: 0/0 is NaN and 1/0 is infinity. The negative cases are
// finite, so they meet the range checks and their different wording.
const HostileCase kCases[] = {
    {"PeriodNaN", "'Period', setter, 0/0",
     "Agent.SetTimer: the period nan is not a finite number of seconds."},
    {"PeriodInfinite", "'Period', setter, 1/0",
     "Agent.SetTimer: the period inf is not a finite number of seconds."},
    {"PeriodMinusInfinite", "'Period', setter, -1/0",
     "Agent.SetTimer: the period -inf is not a finite number of seconds."},
    {"PeriodNegative", "'Period', setter, -1", "Timer delay must be greater than"},
    {"PhaseNaN", "'Phase', setter, 0/0", "Agent.SetTimer: the phase nan is not a finite number."},
    {"PhaseInfinite", "'Phase', setter, 1/0", "Agent.SetTimer: the phase inf is not a finite number."},
    {"PhaseNegative", "'Phase', setter, -0.5", "Timer phase must be a value between 0 and 1"},
    {"DelayNaN", "'Delay', setter, 0/0",
     "Agent.PostMessage: the delay nan is not a finite number of seconds."},
    {"DelayInfinite", "'Delay', setter, 1/0",
     "Agent.PostMessage: the delay inf is not a finite number of seconds."},
};

class HostileTimerTest : public GovernorTest,
                         public ::testing::WithParamInterface<std::tuple<HostileCase, bool>>
{
protected:
    // The class is written to both folders because the bool parameter decides whether the agents
    // live in the governor or in a world.
    void SetUp() override
    {
        GovernorTest::SetUp();
        WriteGovernorClass("Setter", kSetter);
        WriteWorldClass("Setter", kSetter);
    }

    void TickFor(double from, double to)
    {
        // Repeated adding of 0.02 can land a hair above the end; the 1e-9 keeps that last step, so
        // 0.0 to 0.2 gives 11 ticks.
        for (double now = from; now <= to + 1e-9; now += 0.02)
            TickAt(now);
    }
};

TEST_P(HostileTimerTest, IsRefusedAndTheOtherTimersFireOn)
{
    const auto& [test, inWorld] = GetParam();
    Start();
    // Only setter receives the hostile call; other is there to show that a neighbour in the same
    // manager is not disturbed.
    std::string make = "setter = Agent.Create('Setter') other = Agent.Create('Setter')";
    ASSERT_TRUE(
        Run(inWorld ? "w = World.Create() World.OpenAccess(w) " + make + " World.CloseAccess()" : make))
        << myTraces.On("error");
    TickFor(0.0, 0.2);
    ASSERT_TRUE(myTraces.Has("good tick"));

    // For PeriodNaN this runs Agent.SendMessage('Period', setter, 0/0).
    ASSERT_TRUE(Run(std::string("Agent.SendMessage(") + test.myCall + ")")) << myTraces.On("error");
    GCPtr<Agent> setter = AgentGlobal("setter");
    // The handler stored the text among the agent's own globals, not those of the test's machine.
    EXPECT_NE(AgentVariable(setter, "caught").find(test.myMessage), std::string::npos)
        << AgentVariable(setter, "caught");

    // Cleared so that only firings after the refused call count. The 0.7 seconds that follow hold
    // about 14 periods per agent, which leaves the bound of 10 ample room.
    myTraces.Clear();
    TickFor(0.3, 1.0);
    // Both agents' own timers still fire, several times each.
    EXPECT_GE(myTraces.Count("good tick"), 10);
    // A refused call must leave nothing behind, neither a timer nor a queued message.
    EXPECT_FALSE(myTraces.Has("bad tick"));
    EXPECT_FALSE(myTraces.Has("ping arrived"));
}

INSTANTIATE_TEST_SUITE_P(Calls, HostileTimerTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info)
                         {
                             // Test names must be unique and free of punctuation, hence results
                             // such as PeriodNaN_InAWorld; nine cases in two places make 18 tests.
                             return std::string(std::get<0>(info.param).myName) +
                                    (std::get<1>(info.param) ? "_InAWorld" : "_GovernorAgent");
                         });
} // namespace HostileTimers
