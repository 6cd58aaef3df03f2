// Agents: Initialize and Finalize, messages sent and posted, timers on their phase grid across
// manager updates, system events, error reports and the monitor lines.
#include "AgentTestSupport.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValueHelpers.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentHandlers.h"

#include <cstdint>
#include <cstdio>

namespace
{
using Log = std::vector<std::string>;

// Shared base of the fixtures below, which adds only a way to step time. Nothing happens in the
// scripts between calls to Update: a test defines classes in a manager, drives agents through a
// separate driver script, moves the manager's time, and then compares ProbeHandler::ourLog with
// the lines it expects. The log is shared and keeps growing, so a test clears it before each
// stretch it wants to check on its own.
class AgentLifeTest : public AgentTest
{
protected:
    // Updates the manager from its current time to the end in steps.
    void Advance(const GCPtr<AgentManager>& manager, double end, double step)
    {
        // Read once, because every Update moves GetCurrentTime and would shift the base of the
        // later steps.
        double start = manager->GetCurrentTime();
        // Times are computed as multiples from the start instead of being summed, so rounding does
        // not pile up. The 1e-9 lets in a last step that rounds just above the end: from 0 to 0.04
        // by 0.005 gives eight updates. When the span is not a whole number of steps, time stops
        // at the last step before the end.
        for (int i = 1; start + i * step <= end + 1e-9; i++)
            manager->Update(start + i * step);
    }
};

// Scripts name a handler without its prefix: 'Ask' reaches MessageAsk and 'Tick' reaches
// TimerTick. Probe.Stamp adds the current time to its line, while Probe.Log writes the text alone.
const char kPet[] =
    "#Pet specializes Agent\n"
    "function Initialize(name, age) Probe.Log('init ' .. name .. ' ' .. age) end\n"
    "function MessageAsk(question) Probe.Stamp('ask ' .. question) return question .. '!', 42 end\n"
    "function MessageLater(t) Probe.Stamp('later ' .. t.v) end\n"
    "function MessageStart() Agent.SetTimer('Tick', Agent.Me(), 'beat', 0.01, 0.5) end\n"
    "function TimerTick() Probe.Stamp('tick') end\n"
    "function Finalize() Probe.Log('final') end\n";

TEST_F(AgentLifeTest, AnAgentLivesThroughInitializeMessagesTimersAndFinalize)
{
    // The manager belongs to this test, which deletes it by hand at the end to count the message
    // records afterwards.
    GCPtr<AgentManager> manager = NewManager();
    ASSERT_TRUE(Define(manager, kPet));
    // Taken before any agent exists, so the comparison at the end covers the records of sends,
    // posts and the timer alike.
    std::size_t messagesBefore = PublicVM::Message::GetPool().GetInUse();
    // The table is changed right after it is posted. The delivery below still logs 1, which shows
    // that the message carries the table's content from the moment of posting.
    ASSERT_TRUE(Run("pet = Agent.Create('Pet', 'rex', 3)\n"
                    "answer, number = Agent.SendMessage('Ask', pet, 'why')\n"
                    "sent = Agent.SentOK()\n"
                    "t = {v = 1}\n"
                    "posted = Agent.PostMessage('Later', pet, 0.02, t)\n"
                    "t.v = 2\n"
                    "Agent.SendMessage('Start', pet)\n"));
    // Both return values of MessageAsk come back to the sender. DriverGlobal gives text, in which
    // a true result reads "1" and a false one "false".
    EXPECT_EQ(DriverGlobal("answer"), "why!");
    EXPECT_EQ(DriverGlobal("number"), "42");
    EXPECT_EQ(DriverGlobal("sent"), "1");
    EXPECT_EQ(DriverGlobal("posted"), "1");
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"init rex 3", "ask why 0.0000"}));

    ProbeHandler::ourLog.clear();
    // Eight updates of 0.005. The timer has period 0.01 and phase 0.5, so it is due at 0.005,
    // 0.015, 0.025 and 0.035, with the posted message between the second and third firing at 0.02.
    Advance(manager, 0.04, 0.005);
    // The timer keeps to its grid (k + 0.5) * 0.01; the posted message arrives once, as posted.
    Log expected = {"tick 0.0050", "tick 0.0150", "later 1 0.0200", "tick 0.0250", "tick 0.0350"};
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    EXPECT_NEAR(manager->GetCurrentTime(), 0.04, 1e-12);

    ProbeHandler::ourLog.clear();
    // Fetched before the destruction, so that the C++ pointer can be seen to turn invalid along
    // with the script's reference.
    GCPtr<Agent> pet = DriverAgent("pet");
    ASSERT_TRUE(Run("Agent.Destroy(pet) valid = Agent.IsValid(pet)"));
    EXPECT_EQ(DriverGlobal("valid"), "false");
    EXPECT_FALSE(pet.IsValid());
    // The grid would give ticks at 0.045 and 0.055 in this stretch. The log holds only "final", so
    // destroying the agent ended its timer and ran Finalize once.
    Advance(manager, 0.06, 0.005);
    // The manager goes before the pool is counted, so whatever it still had queued is part of the
    // balance.
    manager.DeleteObject();
    EXPECT_EQ(ProbeHandler::ourLog, Log{"final"});
    EXPECT_EQ(PublicVM::Message::GetPool().GetInUse(), messagesBefore) << "every message record went back";
}

TEST_F(AgentLifeTest, AgentsAndTheirClassesSurviveCollectionSteps)
{
    GCPtr<AgentManager> manager = NewManager();
    ASSERT_TRUE(Define(manager, kPet));
    // Puppy replaces MessageAsk and inherits the rest from Pet. Its second return value,
    // Pet__MessageAsk, is dropped by the single assignment further down.
    ASSERT_TRUE(
        Define(manager,
               "#Puppy specializes Pet\nfunction MessageAsk(q) return 'puppy ' .. q, Pet__MessageAsk end\n"));
    // No script variable refers to the posted table, so while it waits for 0.02 only the queued
    // message can keep its content alive.
    ASSERT_TRUE(Run("pet = Agent.Create('Pet', 'rex', 3) puppy = Agent.Create('Puppy', 'bo', 1)\n"
                    "Agent.PostMessage('Later', pet, 0.02, {v = 'kept'})\n"
                    "Agent.SendMessage('Start', pet)\n"));
    ProbeHandler::ourLog.clear();
    for (int step = 1; step <= 8; step++)
    {
        // Collection runs 50 times before each update. The message due at 0.02 is delivered in the
        // fourth update and has then lived through 200 of these calls.
        for (int i = 0; i < 50; i++)
            VM::CollectGarbage(false);
        manager->Update(step * 0.005);
    }
    Log expected = {"tick 0.0050", "tick 0.0150", "later kept 0.0200", "tick 0.0250", "tick 0.0350"};
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    // The messages after the collections show that the handlers of both classes, the derived one
    // and its parent, can still be called.
    ASSERT_TRUE(Run("a = Agent.SendMessage('Ask', puppy, 'x')"));
    EXPECT_EQ(DriverGlobal("a"), "puppy x");
    ASSERT_TRUE(Run("b = Agent.SendMessage('Ask', pet, 'y')"));
    EXPECT_EQ(DriverGlobal("b"), "y!");
}

// One creation to try. The script classes are given as one text with parents before children, and
// the expected log is the probe's lines joined by commas.
struct InitializeCase
{
    const char* myName;
    const char* myClasses;
    // A script expression, placed to the right of an assignment. The test also takes the class
    // name from its first quoted word, so that word must be the class.
    const char* myCreate;
    bool myMade;
    // Filled for some failures too: whatever an ancestor's Initialize logged before the failure
    // stays in the log.
    const char* myLog;
    // What the failure trace says beside the class name.
    const char* myWhy = nullptr;
};

// Builds on AgentTest directly, since creation needs no time steps.
class InitializeTest : public AgentTest, public ::testing::WithParamInterface<InitializeCase>
{
};

// Together the rows fix these rules: Initialize runs from the root class down to the leaf; the
// last one must take exactly the values given; each one on the way takes at least as many as the
// one before; and once one has run, no class below may lack its own. RootOnly and GapInTheChain
// differ in that the leaf defines Initialize only in the second. With no Initialize in the chain
// at all, extra values are ignored.
const InitializeCase kInitializeCases[] = {
    {"Exact", "#Two specializes Agent\nfunction Initialize(a, b) Probe.Log(a .. b) end\n",
     "Agent.Create('Two', 1, 2)", true, "12"},
    {"TooFew", "#Two specializes Agent\nfunction Initialize(a, b) Probe.Log(a .. b) end\n",
     "Agent.Create('Two', 1)", false, "",
     "Its Initialize declares 2 parameters; 1 value was given after the class name, and the two counts must "
     "be "
     "equal."},
    {"TooMany", "#Two specializes Agent\nfunction Initialize(a, b) Probe.Log(a .. b) end\n",
     "Agent.Create('Two', 1, 2, 3)", false, "", "declares 2 parameters; 3 values were given"},
    {"NoneWithArguments", "#None specializes Agent\nfunction Initialize() Probe.Log('none') end\n",
     "Agent.Create('None', 1)", false, "", "declares 0 parameters; 1 value was given"},
    {"AbsentIsFine", "#Bare specializes Agent\n", "Agent.Create('Bare', 1, 2)", true, ""},
    {"RootOnly",
     "#Root specializes Agent\nfunction Initialize(a) Probe.Log('root ' .. a) end\n"
     "#Leaf specializes Root\n",
     "Agent.Create('Leaf', 'x')", true, "root x"},
    {"RootThenLeaf",
     "#Root specializes Agent\nfunction Initialize(a) Probe.Log('root ' .. a) end\n"
     "#Leaf specializes Root\nfunction Initialize(a) Probe.Log('leaf ' .. a) end\n",
     "Agent.Create('Leaf', 'x')", true, "root x,leaf x"},
    {"GapInTheChain",
     "#Root specializes Agent\nfunction Initialize(a) Probe.Log('root ' .. a) end\n"
     "#Middle specializes Root\n"
     "#Leaf specializes Middle\nfunction Initialize(a) Probe.Log('leaf ' .. a) end\n",
     "Agent.Create('Leaf', 'x')", false, "root x",
     "The class Middle has no Initialize of its own, though the Initialize of Root ran before it"},
    {"LeafTakesMoreThanGiven",
     "#Root specializes Agent\nfunction Initialize(a) Probe.Log('root ' .. a) end\n"
     "#Leaf specializes Root\nfunction Initialize(a, b, c) Probe.Log('leaf ' .. a) end\n",
     "Agent.Create('Leaf', 'x', 'y')", false, "root x",
     "Its Initialize declares 3 parameters; it must declare at least 1 (as many as the Initialize before it) "
     "and "
     "at most 2 (the values given after the class name)."},
    // Finalize runs when a failed creation destroys the agent again.
    {"ScriptError",
     "#Sick specializes Agent\nfunction Initialize() local x = nil + 1 end\n"
     "function Finalize() Probe.Log('final') end\n",
     "Agent.Create('Sick')", false, "final", "Its Initialize stopped with a script error."},
    {"Abstract", "#Idea specializes Agent abstract\n", "Agent.Create('Idea')", false, ""},
    {"Unknown", "#Bare specializes Agent\n", "Agent.Create('Nobody')", false, ""},
};

TEST_P(InitializeTest, CreationFollowsTheInitializeRules)
{
    // Each case gets a manager of its own, so class names such as Root and Leaf can be used again
    // with other bodies.
    const InitializeCase& test = GetParam();
    GCPtr<AgentManager> manager = NewManager();
    std::string classes = test.myClasses;
    for (std::size_t start = 0; start < classes.size();)
    {
        // A new class starts where a line begins with '#'. The piece handed to Define keeps its
        // closing newline (next + 1 - start characters) and the next piece starts at the '#'. A
        // text with one class finds no such place, is passed whole, and ends the loop.
        std::size_t next = classes.find("\n#", start);
        std::string text =
            classes.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
        ASSERT_TRUE(Define(manager, text)) << text << myTraces.Errors();
        start = next == std::string::npos ? classes.size() : next + 1;
    }
    // The script must run to its end even when creation fails: a refused Create gives an invalid
    // agent and does not stop the caller.
    ASSERT_TRUE(Run(std::string("made = ") + test.myCreate + " valid = Agent.IsValid(made)"));
    EXPECT_EQ(DriverGlobal("valid"), test.myMade ? "1" : "false");
    std::string log;
    // Two probe lines "root x" and "leaf x" become "root x,leaf x", so the order of the calls is
    // compared as well as their number.
    for (const std::string& line : ProbeHandler::ourLog)
        log += (log.empty() ? "" : ",") + line;
    EXPECT_EQ(log, test.myLog);
    std::string created = test.myCreate;
    // Cuts out the text between the first two quotes: "Agent.Create('Two', 1, 2)" becomes "Two',
    // 1, 2)" and then "Two".
    std::string className = created.substr(created.find('\'') + 1);
    className = className.substr(0, className.find('\''));
    char line[128];
    std::snprintf(line, sizeof(line),
                  test.myMade ? "has created agent of class: %s.\n"
                              : "failed to create agent of class: %s.\n",
                  className.c_str());
    // The creation line is expected in every case, also for an abstract or unknown class, where no
    // Initialize is ever reached.
    EXPECT_TRUE(myTraces.Has(line)) << line;
    // Set only for failures inside the Initialize chain. Abstract and Unknown leave it null
    // because they fail earlier and give no such trace.
    if (test.myWhy)
    {
        EXPECT_TRUE(myTraces.Has("Failed to call Initialize script on agent of type " + className + "\n"))
            << myTraces.Errors();
        EXPECT_TRUE(myTraces.Has(test.myWhy)) << myTraces.Errors();
    }
}

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Initialize, InitializeTest, ::testing::ValuesIn(kInitializeCases),
                         [](const auto& info) { return std::string(info.param.myName); });

// Creates from C++ instead of from a script and looks for the reason of each failure in the
// traces.
TEST_F(AgentLifeTest, FailedCreationsSayWhy)
{
    GCPtr<AgentManager> manager = NewManager();
    ASSERT_TRUE(Define(manager, "#Idea specializes Agent abstract\n"));
    ASSERT_TRUE(Define(manager, "#Two specializes Agent\nfunction Initialize(a, b) end\n"));
    EXPECT_FALSE(manager->CreateAgent("Idea").IsValid());
    EXPECT_TRUE(myTraces.Has("Can not instantiate from abstract agent class: Idea."));
    EXPECT_FALSE(manager->CreateAgent("Nobody").IsValid());
    EXPECT_TRUE(myTraces.Has("Failed find agent class of type Nobody."));
    // No values are passed while Initialize declares two parameters, so the agent is made but its
    // Initialize is refused.
    EXPECT_FALSE(manager->CreateAgent("Two").IsValid());
    EXPECT_TRUE(myTraces.Has("Failed to call Initialize script on agent of type Two"));
    // An agent whose Initialize failed must not stay in its class's list of instances.
    EXPECT_TRUE(manager->GetClass("Two")->GetInstances().empty());
}

// Gives each test two agents of one class, clock and other, whose handlers set, stop and receive
// timers. The driver only sends messages, so the timers are set by the agents themselves.
class TimerTest : public AgentLifeTest
{
protected:
    // The base comes first, since NewManager and Run depend on what it prepares.
    void SetUp() override
    {
        AgentLifeTest::SetUp();
        myManager = NewManager();
        // The results go to the globals ok and stopped of the agent that ran the handler, not to
        // those of the driver. SetTimer takes the handler, the receiver, the timer's name, and
        // optionally the period and the phase.
        ASSERT_TRUE(Define(
            myManager,
            "#Clock specializes Agent\n"
            "function MessageArm(period, phase)\n"
            "  ok = Agent.SetTimer('Tick', Agent.Me(), 'tick', period, phase)\n"
            "end\n"
            "function MessageArmThree() ok = Agent.SetTimer('Tick', Agent.Me(), 'tick') end\n"
            "function MessageArmFour(p) ok = Agent.SetTimer('Tick', Agent.Me(), 'tick', p) end\n"
            "function MessageArmOther() ok = Agent.SetTimer('Tock', Agent.Me(), 'tick', 1, 1) end\n"
            "function MessageStop() stopped = Agent.StopTimer(Agent.Me(), 'tick') end\n"
            "function MessageStopOn(other) stopped = Agent.StopTimer(other, 'tick') end\n"
            "function MessagePost(delay) Agent.PostMessage('Ping', Agent.Me(), delay) end\n"
            "function MessagePing() Probe.Stamp('ping') end\n"
            "function TimerTick() Probe.Stamp('tick') end\n"
            "function TimerTock() Probe.Stamp('tock') end\n"
            "function TimerArgs(x) end\n"
            "function TimerStopSelf() Probe.Stamp('once') Agent.StopTimer(Agent.Me(), 'self') end\n"
            "function TimerSuicide() Probe.Stamp('gone') Agent.Destroy() Probe.Log('after') end\n"
            "function TimerPostNow() Probe.Stamp('post') Agent.PostMessage('Ping', Agent.Me(), 0) end\n"
            "function TimerBoom() local x = nil .. 'x' end\n"));
        ASSERT_TRUE(Run("clock = Agent.Create('Clock') other = Agent.Create('Clock')"));
        myClock = DriverAgent("clock");
    }

    // Reads clock's own global. For a message sent to the other agent, the tests have to read that
    // agent's global instead.
    std::string Ok() { return Global(GCPtr<VM>(myClock), "ok"); }

    GCPtr<AgentManager> myManager;
    GCPtr<Agent> myClock;
};

TEST_F(TimerTest, TimersKeepToTheirPhaseGrid)
{
    myManager->Update(10.0);
    // The grid counts from time zero, not from the call: (k + 0.5) * 3 gives 7.5, 10.5, 13.5 and
    // so on, so a timer set at 10.0 first fires at 10.5 and not at 11.5.
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', clock, 3, 0.5)"));
    EXPECT_EQ(Ok(), "1");
    myManager->Update(10.49);
    EXPECT_TRUE(ProbeHandler::ourLog.empty());
    // One jump of more than two periods delivers every firing passed over, each with its own due
    // time as the current time.
    myManager->Update(17.0);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"tick 10.5000", "tick 13.5000", "tick 16.5000"}));

    ProbeHandler::ourLog.clear();
    ASSERT_TRUE(Run("Agent.SendMessage('Stop', clock)"));
    // The stop and the new start lie off the grid on purpose. Half a period after 17.7 would be
    // 19.2, but the grid gives 19.5.
    myManager->Update(17.7);
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', clock, 3, 0.5)"));
    myManager->Update(20.0);
    EXPECT_EQ(ProbeHandler::ourLog, Log{"tick 19.5000"}) << "set at 17.7 it first fires at 19.5";
}

TEST_F(TimerTest, OneUpdateFiresEveryDueTimeInOrder)
{
    // Phase 1 puts the first firing one period after the start.
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', clock, 0.25, 1) Agent.SendMessage('Arm', other, 0.5, 0)"));
    // A single update covers both agents: 0.25, 0.5, 0.75 and 1.0 for clock, and 0, 0.5 and 1.0
    // for the other. The seven firings come merged by due time, and one due exactly at the
    // update's time is included.
    myManager->Update(1.0);
    Log expected = {"tick 0.0000", "tick 0.2500", "tick 0.5000", "tick 0.5000",
                    "tick 0.7500", "tick 1.0000", "tick 1.0000"};
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    EXPECT_DOUBLE_EQ(myManager->GetCurrentTime(), 1.0);
    ProbeHandler::ourLog.clear();
    // The time handed in lies before the current one. Nothing fires, and the clock follows it
    // backwards.
    myManager->Update(0.9);
    EXPECT_TRUE(ProbeHandler::ourLog.empty());
    EXPECT_DOUBLE_EQ(myManager->GetCurrentTime(), 0.9) << "an early update only sets the time";
}

TEST_F(TimerTest, PeriodsPhasesAndHandlersAreChecked)
{
    // A static, so it holds for both agents. A timer without a period uses it as its period: 0.02
    // / 0.005 makes the four firings counted below.
    Agent::ourMinimumDelay = 0.005;
    ASSERT_TRUE(Run("Agent.SendMessage('ArmThree', clock)"));
    EXPECT_EQ(Ok(), "1");
    myManager->Update(0.02);
    EXPECT_EQ(ProbeHandler::ourLog.size(), 4u) << "three arguments: one firing per minimum delay";
    ASSERT_TRUE(Run("Agent.SendMessage('Stop', clock)"));
    ProbeHandler::ourLog.clear();

    // The five-argument form uses its period, held to the minimum delay like the four-argument one.
    ASSERT_TRUE(Run("Agent.SendMessage('Stop', other) Agent.SendMessage('Arm', other, 0.5, 0)"));
    // The timer is set at 0.02, when the grid point at 0 has passed, so with period 0.5 and phase
    // 0 the first firing is at 0.5.
    myManager->Update(0.5);
    EXPECT_EQ(Global(GCPtr<VM>(DriverAgent("other")), "ok"), "1");
    EXPECT_EQ(ProbeHandler::ourLog, Log{"tick 0.5000"});

    struct Refusal
    {
        const char* myCall;
        const char* myReport;
    };
    // The other agent still has its timer 'tick' from above, yet each call gets the report about
    // its value and not the quiet false for a name in use: the arguments are checked first. The
    // last row shows that a string is not taken as a number, even one that reads as one.
    const Refusal kRefusals[] = {
        {"Agent.SendMessage('ArmFour', other, 0.004)", "Timer delay must be greater than 0.005000."},
        {"Agent.SendMessage('Arm', other, 0.004, 0.5)", "Timer delay must be greater than 0.005000."},
        {"Agent.SendMessage('Arm', other, 1, 1.5)", "Timer phase must be a value between 0 and 1"},
        {"Agent.SendMessage('Arm', other, 1, -0.1)", "Timer phase must be a value between 0 and 1"},
        {"Agent.SendMessage('Arm', other, '1', 0)", "Invalid argument 4."},
    };
    for (const Refusal& refusal : kRefusals)
    {
        // Cleared for each case, so that a report left by the previous call cannot satisfy this
        // one.
        myTraces.Clear();
        Run(refusal.myCall);
        EXPECT_TRUE(myTraces.Has(refusal.myReport)) << refusal.myCall << "\n" << myTraces.Errors();
        EXPECT_TRUE(myTraces.Has("Sprock agent error\n")) << "the agent reports its own errors";
    }
    // The period is 0.00000005 below the minimum and still passes, while 0.004 above was refused:
    // the comparison has a small tolerance. The false comes from the taken name.
    ASSERT_TRUE(Run("Agent.SendMessage('ArmFour', other, 0.00499995)"));
    EXPECT_EQ(Global(GCPtr<VM>(DriverAgent("other")), "ok"), "false") << "name in use, but the period passed";

    GCPtr<Agent> other = DriverAgent("other");
    myTraces.Clear();
    // A handler that declares parameters is a script error, whereas one that does not exist only
    // makes SetTimer return false, as the next call shows.
    other->ExecuteString("ok = Agent.SetTimer('Args', Agent.Me(), 'a', 1)");
    EXPECT_TRUE(
        myTraces.Has("Specified timer handler TimerArgs recieves arguments when timer handlers may not "
                     "recieve any arguments."));
    ASSERT_TRUE(other->ExecuteString("ok = Agent.SetTimer('Missing', Agent.Me(), 'm', 1)"));
    EXPECT_EQ(Global(GCPtr<VM>(other), "ok"), "false");
    EXPECT_FALSE(other->HasTimer("m"));
}

TEST_F(TimerTest, TimerNamesStopsAndOwnership)
{
    // With period 1 and phase 1 the first firing is at 1.0, which leaves time to try the name and
    // the foreign stop while the timer is still waiting.
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', clock, 1, 1)"));
    ASSERT_TRUE(Run("Agent.SendMessage('ArmOther', clock)"));
    EXPECT_EQ(Ok(), "false") << "the timer name is taken, whatever the handler";
    // The other agent neither set this timer nor receives it, so its stop is refused and the
    // firing at 1.0 still comes.
    ASSERT_TRUE(Run("Agent.SendMessage('StopOn', other, clock)"));
    EXPECT_EQ(Global(GCPtr<VM>(DriverAgent("other")), "stopped"), "false") << "neither sender nor receiver";
    myManager->Update(1.0);
    EXPECT_EQ(ProbeHandler::ourLog, Log{"tick 1.0000"});
    ASSERT_TRUE(Run("Agent.SendMessage('Stop', clock)"));
    EXPECT_EQ(Global(GCPtr<VM>(myClock), "stopped"), "1");
    ASSERT_TRUE(Run("Agent.SendMessage('ArmOther', clock)"));
    EXPECT_EQ(Ok(), "1") << "a stopped timer's name is free again";
    ProbeHandler::ourLog.clear();
    // Set at 1.0 with phase 1, the new timer first fires a full period later, at 2.0.
    myManager->Update(3.0);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"tock 2.0000", "tock 3.0000"}));

    // A timer that stops itself is not delivered again, and its record goes back to the pool.
    std::size_t before = PublicVM::Message::GetPool().GetInUse();
    ASSERT_TRUE(myClock->ExecuteString("Agent.SetTimer('StopSelf', Agent.Me(), 'self', 1, 0.5)"));
    ProbeHandler::ourLog.clear();
    // Set at 3.0 with phase 0.5, the timer is due at 3.5. Its own handler stops it, so there is no
    // "once" at 4.5 or 5.5, while tock goes on.
    myManager->Update(6.0);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"once 3.5000", "tock 4.0000", "tock 5.0000", "tock 6.0000"}));
    EXPECT_EQ(PublicVM::Message::GetPool().GetInUse(), before);
    EXPECT_FALSE(myClock->HasTimer("self"));
}

TEST_F(TimerTest, PostedMessagesComeInALaterUpdate)
{
    // A negative delay is treated like zero. Neither message arrives in an update that stays at
    // the time of posting; both come with the stamp 0.0001.
    ASSERT_TRUE(Run("Agent.SendMessage('Post', clock, 0) Agent.SendMessage('Post', clock, -5)"));
    myManager->Update(0.0);
    EXPECT_TRUE(ProbeHandler::ourLog.empty());
    myManager->Update(0.0001);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"ping 0.0001", "ping 0.0001"}));

    ProbeHandler::ourLog.clear();
    // Phase 0 was last due at 0, before the timer was set at 0.0001, so the first firing is at
    // 1.0.
    ASSERT_TRUE(myClock->ExecuteString("Agent.SetTimer('PostNow', Agent.Me(), 'p', 1, 0)"));
    myManager->Update(1.0);
    EXPECT_EQ(ProbeHandler::ourLog, Log{"post 1.0000"}) << "posted during an update, due after it";
    // The message posted at 1.0 is due at 1.0001, just past the end of that update. Holding it
    // back keeps a handler that posts to itself without delay from running again within the same
    // update.
    myManager->Update(1.5);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"post 1.0000", "ping 1.0001"}));
}

TEST_F(TimerTest, AnAgentDestroyedByItsTimerLeavesTheOthersRunning)
{
    // The handler destroys its own agent and still runs to its end, as the "after" line shows. The
    // timer's next firing at 2.0 does not come.
    ASSERT_TRUE(myClock->ExecuteString("Agent.SetTimer('Suicide', Agent.Me(), 's', 1, 1)"));
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', other, 1, 0.5)"));
    myManager->Update(2.0);
    EXPECT_EQ(ProbeHandler::ourLog, (Log{"tick 0.5000", "gone 1.0000", "after", "tick 1.5000"}));
    EXPECT_FALSE(myClock.IsValid());
}

TEST_F(TimerTest, ErrorsInTimersNameTheTimer)
{
    // Joining nil to a string raises a script error each time the timer fires.
    ASSERT_TRUE(myClock->ExecuteString("Agent.SetTimer('Boom', Agent.Me(), 'b', 1, 0)"));
    myManager->Update(1.0);
    std::string errors = myTraces.Errors();
    EXPECT_NE(errors.find("Sprock agent error\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Message being handled: TimerBoom\nReceiving class: Clock\nReceiving agent: "),
              std::string::npos)
        << errors;
    // The traces are not cleared here. Searching from the old length accepts only text added by
    // the second update.
    myManager->Update(2.0);
    EXPECT_NE(myTraces.Errors().find("Message being handled: TimerBoom", errors.size()), std::string::npos)
        << "the agent lives on and its timer fires again";

    // Takes the place of the trace output for agent errors and keeps, for each report, the class
    // name and the first line.
    struct Recorder : Agent::ErrorInterface
    {
        void ReportAgentError(const std::string& report, GCPtr<Agent> agent,
                              const std::string& className) override
        {
            // The report has several lines, one of them with the agent's address. Cutting at the
            // first newline leaves text that is the same in every run.
            myReports.push_back(className + ": " + report.substr(0, report.find('\n')));
            myAgent = agent;
        }
        std::vector<std::string> myReports;
        GCPtr<Agent> myAgent;
    } recorder;
    Agent::SetErrorInterface(&recorder);
    myTraces.Clear();
    // Time moves from 2.0 to 3.0 with period 1, so exactly one firing and one report are expected.
    myManager->Update(3.0);
    EXPECT_EQ(recorder.myReports, Log{"Clock: Sprock agent error"});
    EXPECT_EQ(recorder.myAgent, myClock);
    // With an interface installed, the report goes there and no longer to the traces.
    EXPECT_EQ(myTraces.Errors(), "");
    // The recorder lives on this function's stack and the interface pointer is static, so it must
    // be taken out before the recorder ends.
    Agent::SetErrorInterface(nullptr);
}

// A ring of agents, each with a timer on its own phase that posts to the next agent. The
// manager's queue gets deep enough for its look-ahead at the firings to come, and every size
// from a single entry up is covered, heaps of odd and even length alike.
class RingTest : public AgentLifeTest, public ::testing::WithParamInterface<int>
{
protected:
    // The script in SetUp writes this period as a plain 1. Both must change together, or the
    // expected times no longer match.
    static constexpr double kPeriod = 1.0;

    void SetUp() override
    {
        AgentLifeTest::SetUp();
        myManager = NewManager();
        // Member i of n beats at phase (i - 1) / n, which spreads the beats evenly over the
        // period. Initialize leaves nextOne false, so every member must get its Link message
        // before the first update lets it post.
        ASSERT_TRUE(Define(
            myManager, "#Ring specializes Agent\n"
                       "index = 0\n"
                       "count = 0\n"
                       "nextOne = false\n"
                       "function Initialize(i, n)\n"
                       "  index = i\n"
                       "  count = n\n"
                       "  Agent.SetTimer('Beat', Agent.Me(), 'b', 1, (i - 1) / n)\n"
                       "end\n"
                       "function MessageLink(other) nextOne = other end\n"
                       "function TimerBeat()\n"
                       "  Probe.Stamp('beat ' .. index)\n"
                       "  Agent.PostMessage('Pass', nextOne, 0.5 / count, index)\n"
                       "end\n"
                       "function MessagePass(from) Probe.Stamp('pass ' .. index .. ' from ' .. from) end\n"));
    }

    // What the ring's firings log over one period: each member's beat at its phase, then the
    // message to the member after it half a phase step later.
    static Log Expected(const std::vector<int>& members, int ring, int period)
    {
        // Built in time order without sorting: each pass lies halfway between its beat and the
        // next possible beat.
        Log log;
        char text[96];
        for (std::size_t k = 0; k < members.size(); k++)
        {
            // The ring's original size sets the spacing even after members are gone, as count does
            // in the script. For member 3 of 4 in period 1 the beat is at 1 + 2 / 4 = 1.5 and its
            // pass at 1.5 + 0.125 = 1.625.
            double beat = period * kPeriod + (members[k] - 1) * kPeriod / ring;
            std::snprintf(text, sizeof(text), "beat %d %.4f", members[k], beat);
            log.push_back(text);
            // The receiver is the next member still present, wrapping from the last to the first.
            // A ring of one passes to itself.
            std::snprintf(text, sizeof(text), "pass %d from %d %.4f", members[(k + 1) % members.size()],
                          members[k], beat + 0.5 * kPeriod / ring);
            log.push_back(text);
        }
        return log;
    }

    GCPtr<AgentManager> myManager;
};

TEST_P(RingTest, FiringsComeInDueOrderWhateverTheQueueDepthAndTheReceiversGone)
{
    const int ring = GetParam();
    char setup[512];
    // The function after wraps RING to 1, which closes the ring. All agents are created before the
    // links are sent, because a link needs the next member to exist.
    std::snprintf(setup, sizeof(setup),
                  "RING = %d\n"
                  "ring = {}\n"
                  "for i = 1, RING do ring[i] = Agent.Create('Ring', i, RING) end\n"
                  "function after(i) if i == RING then return 1 end return i + 1 end\n"
                  "for i = 1, RING do Agent.SendMessage('Link', ring[i], ring[after(i)]) end\n",
                  ring);
    ASSERT_TRUE(Run(setup));
    std::vector<int> members;
    for (int i = 1; i <= ring; i++)
        members.push_back(i);
    // Up to just before the next period's first beat.
    auto runPeriod = [&](int period)
    {
        // The last pass of a period is due 0.5 / ring before its end and the next beat at the end,
        // so the final update stops between them, 0.25 / ring before. In rings of one to four that
        // point lies before 0.95; the update then fires nothing and only sets the time back.
        Advance(myManager, period + 0.95, 0.05);
        myManager->Update((period + 1) * kPeriod - 0.25 * kPeriod / ring);
    };
    runPeriod(0);
    EXPECT_EQ(ProbeHandler::ourLog, Expected(members, ring, 0));

    // Every third member goes; the one before it posts past it from now on. The agents that
    // posted to the destroyed ones fire again with their memory of them out of date.
    if (ring >= 3)
    {
        // The member before a destroyed one is linked to the one after it. That neighbour is never
        // a multiple of three itself, since after gives i + 1 or 1. All passes of the first period
        // have arrived by now, so none is lost with the destroyed members.
        ASSERT_TRUE(Run("for i = 3, RING, 3 do\n"
                        "  Agent.Destroy(ring[i])\n"
                        "  Agent.SendMessage('Link', ring[i - 1], ring[after(i)])\n"
                        "end\n"));
        // Follows the same rule as the script: a ring of 7 keeps 1, 2, 4, 5 and 7.
        members.clear();
        for (int i = 1; i <= ring; i++)
            if (i % 3 != 0)
                members.push_back(i);
    }
    ProbeHandler::ourLog.clear();
    runPeriod(1);
    EXPECT_EQ(ProbeHandler::ourLog, Expected(members, ring, 1));
    // Destroyed members must leave no error behind, neither through their timers nor through
    // messages on the way.
    EXPECT_EQ(myTraces.Errors(), "");
    // The ring holds itself alive.
    ASSERT_TRUE(Run("for i = 1, RING do if Agent.IsValid(ring[i]) then Agent.Destroy(ring[i]) end end"));
}

INSTANTIATE_TEST_SUITE_P(QueueDepths, RingTest, ::testing::Values(1, 2, 3, 4, 7, 8, 64, 201));

// Provides a live agent, talker, and a reference to a destroyed one, gone, so that a bad receiver
// can be told from a bad message.
class MessageTest : public AgentLifeTest
{
protected:
    void SetUp() override
    {
        AgentLifeTest::SetUp();
        myManager = NewManager();
        // Holds one handler of each kind: messages with and without results, a system event, and a
        // static function that is called by class name without an instance.
        ASSERT_TRUE(Define(myManager,
                           "#Talker specializes Agent\n"
                           "function MessageTwo(a, b) return a + b end\n"
                           "function MessageSelf() Agent.SendMessage('Two', Agent.Me(), 1, 2) end\n"
                           "function MessageNested(other) Agent.SendMessage('Nothing', other) end\n"
                           "function MessageHas(t) t.changed = 1 return t end\n"
                           "function SystemKeyDown(key, flags) Probe.Log('key ' .. key .. flags) end\n"
                           "function StaticMake(a, b) return a * b, 'made' end\n"));
        ASSERT_TRUE(Run("talker = Agent.Create('Talker') gone = Agent.Create('Talker') Agent.Destroy(gone)"));
    }

    GCPtr<AgentManager> myManager;
};

TEST_F(MessageTest, BadMessagesGiveNilOrTheirExactError)
{
    // Each bad call appears twice, with throw_bad_messages off and on. In the reports %x stands
    // for the sender's address and %y for the receiver's; these are known only at run time. A
    // destroyed receiver is reported as 0, so its row has no %y.
    struct Case
    {
        const char* myCall;
        bool myThrow;
        const char* myReport; // empty: no error, the result is nil
    };
    const Case kCases[] = {
        {"r = Agent.SendMessage('Two', gone, 1, 2)", false, ""},
        {"r = Agent.SendMessage('Two', talker, 1)", false, ""},
        {"r = Agent.SendMessage('Three', talker)", false, ""},
        {"r = Agent.SendMessage('Two', gone, 1, 2)", true,
         "Message could not be recieved.\nSender: %x sent message "
         "MessageTwo to Agent: 0 at 0.000000."},
        {"r = Agent.SendMessage('Two', talker, 1)", true,
         "Invalid number of arguments, 2 expected, 1 got.\nSender: %x sent message MessageTwo to Agent: %y "
         "at "
         "0.000000."},
        {"r = Agent.SendMessage('Three', talker)", true,
         "Function not found.\nSender: %x sent message MessageThree to Agent: %y at 0.000000."},
    };
    char driver[16];
    // Only the low 32 bits of the pointer are written in hex, so the text has at most eight digits
    // and the comparison also holds on 64-bit platforms.
    std::snprintf(driver, sizeof(driver), "%x",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(Driver().Get())));
    char talker[16];
    std::snprintf(talker, sizeof(talker), "%x",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(DriverAgent("talker").Get())));
    for (const Case& test : kCases)
    {
        Config::SetValue<double>("throw_bad_messages", test.myThrow ? 1.0 : 0.0);
        myTraces.Clear();
        // A good send first sets the sent flag to true, and r gets a value. The false flag and the
        // nil checked below can then only come from the bad call.
        ASSERT_TRUE(Run("Agent.SendMessage('Two', talker, 1, 2) r = 5"));
        bool ran = Run(test.myCall);
        EXPECT_FALSE(BasicAgentHandler::ourSentOK) << test.myCall;
        if (!*test.myReport)
        {
            EXPECT_TRUE(ran) << test.myCall << myTraces.Errors();
            EXPECT_EQ(DriverGlobal("r"), "nil");
            continue;
        }
        EXPECT_FALSE(ran);
        std::string report = test.myReport;
        // Every row that expects a report must contain %x, because replacing at a position that
        // was not found would throw.
        report.replace(report.find("%x"), 2, driver);
        if (report.find("%y") != std::string::npos)
            report.replace(report.find("%y"), 2, talker);
        EXPECT_TRUE(myTraces.Has(report)) << report << "\n" << myTraces.Errors();
    }
}

TEST_F(MessageTest, SendingToOneselfIsAnErrorButPostingIsNot)
{
    GCPtr<Agent> talker = DriverAgent("talker");
    // The error arises in talker's handler and is reported there. The driver that sent the outer
    // message runs on, so Run succeeds.
    ASSERT_TRUE(Run("Agent.SendMessage('Self', talker)"));
    EXPECT_TRUE(myTraces.Has("Can not SendMessage on ones self. Message function must be called directly."));
    ASSERT_TRUE(talker->ExecuteString("posted = Agent.PostMessage('Two', Agent.Me(), 0, 1, 2)"));
    EXPECT_EQ(Global(GCPtr<VM>(talker), "posted"), "1");
    // The argument count is checked when posting: the error is there although no update has tried
    // to deliver the message.
    talker->ExecuteString("Agent.PostMessage('Two', Agent.Me(), 0, 1)");
    EXPECT_TRUE(myTraces.Has("Invalid number of arguments, 2 expected, 1 got."));
    // A destroyed receiver or an unknown handler only makes PostMessage return false, while the
    // wrong count above is an error.
    ASSERT_TRUE(Run("p = Agent.PostMessage('Two', gone, 0, 1, 2) q = Agent.PostMessage('None', talker, 0)"));
    EXPECT_EQ(DriverGlobal("p"), "false");
    EXPECT_EQ(DriverGlobal("q"), "false");
}

TEST_F(MessageTest, SentOKFollowsTheLastSendAndTablesAreCopies)
{
    // The sent flag is shared by all agents, so a send made inside a handler overwrites the result
    // of the outer one. A script must read SentOK straight after its own send.
    ASSERT_TRUE(Run("before = Agent.SentOK()\n"
                    "Agent.SendMessage('Nested', talker, gone)\n"
                    "nested = Agent.SentOK()\n"
                    "t = {v = 1}\n"
                    "back = Agent.SendMessage('Has', talker, t)\n"
                    "mine = t.changed  theirs = back.changed\n"));
    EXPECT_EQ(DriverGlobal("before"), "false");
    EXPECT_EQ(DriverGlobal("nested"), "false") << "the inner send failed after the outer one was delivered";
    EXPECT_EQ(DriverGlobal("mine"), "nil");
    EXPECT_EQ(DriverGlobal("theirs"), "1");
    // With the prefix "Message" in front, 56 letters make a name of 63 characters and are accepted
    // as an unknown message. One more makes 64 and fails the length check, which stops the script.
    std::string fiftySix(56, 'n');
    ASSERT_TRUE(Run("r = Agent.SendMessage('" + fiftySix + "', talker)"));
    EXPECT_FALSE(Run("r = Agent.SendMessage('" + fiftySix + "n', talker)"));
    EXPECT_TRUE(myTraces.Has("Length() < MaxLength) failed")) << myTraces.Errors();
}

TEST_F(MessageTest, StaticCallsAndSystemEvents)
{
    // The class may be given as a path: folder and extension are dropped, which leaves Talker. The
    // backslashes are escaped twice, once for C++ and once for the script.
    ASSERT_TRUE(Run("a, b = Agent.CallStatic('Make', 'C:\\\\classes\\\\Talker.sax', 6, 7)"));
    EXPECT_EQ(DriverGlobal("a"), "42");
    EXPECT_EQ(DriverGlobal("b"), "made");
    // One value where StaticMake declares two gives nil and a trace, and the calling script goes
    // on.
    ASSERT_TRUE(Run("c = Agent.CallStatic('Make', 'Talker', 6)"));
    EXPECT_EQ(DriverGlobal("c"), "nil");
    EXPECT_TRUE(myTraces.Has("Static message call to static function Make in class Talker failed"));
    ASSERT_TRUE(Run("d = Agent.CallStatic('Make', 'Nobody', 1, 2)"));
    EXPECT_TRUE(myTraces.Has("Static message call to static function Make in class Nobody failed"));

    GCPtr<Agent> talker = DriverAgent("talker");
    // Builds the event in C++ as a caller outside the scripts would, with the arguments 7, 8, 9
    // and so on up to the requested number.
    auto keyDown = [&](int arguments)
    {
        PublicVM::Message message(GCPtr<VM>(talker), FixedString("SystemKeyDown"));
        for (int i = 0; i < arguments; i++)
        {
            int value = 7 + i;
            // The argument is added empty first and then filled in place, so back() is the new
            // one.
            message.myArguments.emplace_back();
            AppendNumberArgument(&value, message.myArguments.back(), true);
        }
        return PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
    };
    // An event with too few or too many arguments counts as not handled and never reaches the
    // script. Only the call with two is logged: key 7 and flags 8, joined to "78".
    EXPECT_FALSE(keyDown(1));
    EXPECT_FALSE(keyDown(3));
    EXPECT_TRUE(keyDown(2));
    EXPECT_EQ(ProbeHandler::ourLog, Log{"key 78"});
    // Talker has no handler for this event, which also gives false and no error.
    PublicVM::Message missing(GCPtr<VM>(talker), FixedString("SystemKeyUp"));
    EXPECT_FALSE(PublicVM::Message::SendIfHandled(&missing, false, PublicVM::ourNoValues));
}

TEST_F(MessageTest, InjectedTextMayNotDefineFunctions)
{
    GCPtr<Agent> talker = DriverAgent("talker");
    EXPECT_TRUE(talker->ExecuteString("x = 5"));
    EXPECT_EQ(Global(GCPtr<VM>(talker), "x"), "5");
    // The word function stands only inside a string, and the text is refused all the same, so the
    // check looks at the text and not at its meaning. The variable y stays nil because nothing of
    // the text was run.
    EXPECT_FALSE(talker->ExecuteString("y = 'a function of time'"));
    EXPECT_TRUE(
        myTraces.Has("AgentClass::Can not execute injected scripts in an AgentClass that have funcitons "
                     "specified in them."));
    EXPECT_EQ(Global(GCPtr<VM>(talker), "y"), "nil");
}

TEST_F(AgentLifeTest, TheMonitorWritesOneLinePerNumber)
{
    GCPtr<AgentManager> manager = NewManager();
    // A static that forms the first word of each monitor line. It is cleared at the end so that it
    // does not carry over into later tests.
    AgentManager::ourMonitorCommand = "vanescope";
    ASSERT_TRUE(Define(manager, "#Watched specializes Agent\n"
                                "speed = 2.5\n"
                                "state = {a = 1, b = false, name = 'x'}\n"
                                "label = 'text'\n"));
    // An agent has one watch at a time. The request for speed comes while state is being watched
    // and has no effect, as the expected lines show.
    ASSERT_TRUE(Run(
        "w = Agent.Create('Watched') Agent.MonitorVariable(w, 'state') Agent.MonitorVariable(w, 'speed')"));
    GCPtr<Agent> watched = DriverAgent("w");
    // The watch exists already, but lines are written only while agent_monitor is on.
    manager->Update(1.0);
    EXPECT_TRUE(myTraces.On("agent_monitor").empty()) << "agent_monitor is off";
    Config::SetValue<double>("agent_monitor", 1.0);
    manager->Update(2.0);
    char address[16];
    std::snprintf(address, sizeof(address), "%x",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(watched.Get())));
    std::string description = Agent::GetDescription(watched.Get());
    // A watched table gives one line for each of its numbers and booleans, with false written as
    // 0.000000. The string field name gives none.
    Log expected = {
        std::string("vanescope agent_monitor") + address + " \"" + description + "\" state.a 1.000000\n",
        std::string("vanescope agent_monitor") + address + " \"" + description + "\" state.b 0.000000\n"};
    EXPECT_EQ(myTraces.On("agent_monitor"), expected);

    // The stop goes by the agent and not by the variable: another name still ends the watch on
    // state and makes room for label.
    ASSERT_TRUE(Run("Agent.StopMonitoringVariable(w, 'anything') Agent.MonitorVariable(w, 'label')"));
    myTraces.Clear();
    manager->Update(3.0);
    EXPECT_TRUE(myTraces.On("agent_monitor").empty());
    EXPECT_TRUE(manager->GetMonitors().empty()) << "a string ends the watch";
    ASSERT_TRUE(Run("Agent.MonitorVariable(w, 'speed')"));
    Config::SetValue<bool>("agent_monitor", false);
    // With output off, a watch on a number stays registered through the update, unlike the watch
    // on a string above.
    manager->Update(4.0);
    EXPECT_EQ(manager->GetMonitors().size(), 1u);
    Run("Agent.MonitorVariable(Agent.Null(), 'x')");
    EXPECT_TRUE(myTraces.Has("Agent is invalid."));
    AgentManager::ourMonitorCommand.clear();
}
} // namespace
