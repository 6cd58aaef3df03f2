// Every road that destroys agents destroys every agent it names, however many there are: each
// Finalize runs once, no agent stays valid, and no timer of a destroyed agent fires afterwards.
// One agent per class hides the faults of a walk over a list that shrinks under it, so the
// counts run from one to a hundred, and two classes are interleaved.
#include "Atmosphere/Wendax/GovernorAgents/GovernorAgent.h"
#include "Core/Foundation/MemoryManager.h"
#include "Governor/GovernorTestSupport.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <string>

namespace DestructionRoads
{
// Each agent traces its own name once created and once finalized, and a timer tick while alive.
std::string MortalClass(const std::string& name)
{
    return "#" + name + " specializes Agent\n" +
           "function Initialize(id)\n"
           "    me = id\n"
           "    Agent.SetTimer('Tick', Agent.Me(), 'tick', 0.05)\n"
           "end\n"
           "function TimerTick() Trace('tick ' .. me .. '.') end\n"
           "function Finalize() Trace('finalized ' .. me .. '.') end\n"
           "function MessageGo(destroyer, world) Agent.SendMessage('Destroy', destroyer, world) end\n";
}

const char kDestroyer[] =
    "#Destroyer specializes Agent\n"
    "function MessageArm(world) target = world\n"
    "    Agent.SetTimer('Destroy', Agent.Me(), 'destroy', 0.05, 0) end\n"
    "function TimerDestroy() Agent.StopTimer(Agent.Me(), 'destroy') World.Destroy(target) end\n"
    "function MessageDestroy(world) World.Destroy(world) end\n";

enum class Road
{
    BootScript,     // World.Destroy from the boot script's level
    GovernorTimer,  // World.Destroy in a governor agent's timer
    InsideTheWorld, // World.Destroy while one of the world's own agents is running: deferred
    Zap,            // Agent.Zap
    DestroyClass,   // Agent.DestroyClass of each class in the world
    GovernorGoes,   // the governor's own end
    GovernorZap,    // governor agents, not world agents, taken by Agent.Zap
    GovernorClass,  // governor agents taken by Agent.DestroyClass
};

struct DestructionCase
{
    Road myRoad;
    int myCount;
    bool myTwoClasses;
};

std::string CaseName(const ::testing::TestParamInfo<DestructionCase>& info)
{
    static const char* const kRoads[] = {"BootScript",   "GovernorTimer", "InsideTheWorld", "Zap",
                                         "DestroyClass", "GovernorGoes",  "GovernorZap",    "GovernorClass"};
    return std::string(kRoads[static_cast<int>(info.param.myRoad)]) + "_" +
           std::to_string(info.param.myCount) + (info.param.myTwoClasses ? "_TwoClasses" : "");
}

// Agents of every kind that the pools hold now.
unsigned int AgentsInUse()
{
    return Agent::ourPool.GetInUse() + ContainerAgent::ourPool.GetInUse() + GovernorAgent::ourPool.GetInUse();
}

bool ForGovernorAgents(Road road)
{
    return road == Road::GovernorZap || road == Road::GovernorClass;
}

class DestructionRoadTest : public GovernorTest, public ::testing::WithParamInterface<DestructionCase>
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        for (const char* name : {"Mortal", "Other"})
        {
            if (ForGovernorAgents(GetParam().myRoad))
                WriteGovernorClass(name, MortalClass(name));
            else
                WriteWorldClass(name, MortalClass(name));
        }
        WriteGovernorClass("Destroyer", kDestroyer);
    }

    // Makes the agents, numbered from 1, in a world or among the governor agents.
    void MakeAgents()
    {
        const DestructionCase& test = GetParam();
        std::string script = "agents = {} destroyer = Agent.Create('Destroyer')\n";
        if (!ForGovernorAgents(test.myRoad))
            script += "w = World.Create() World.OpenAccess(w)\n";
        script += "for i = 1, " + std::to_string(test.myCount) +
                  " do\n"
                  "    local class = 'Mortal'\n" +
                  (test.myTwoClasses ? "    if Number.mod(i, 2) == 0 then class = 'Other' end\n" : "") +
                  "    tinsert(agents, Agent.Create(class, i))\n"
                  "end\n";
        if (!ForGovernorAgents(test.myRoad))
            script += "World.CloseAccess()\n";
        ASSERT_TRUE(Run(script)) << myTraces.On("error");
        // Every agent's timer fires while it lives.
        TickFor(0.0, 0.5);
        for (int id = 1; id <= test.myCount; id++)
            ASSERT_TRUE(myTraces.Has("tick " + std::to_string(id) + ".")) << id << myTraces.On("error");
    }

    // Ticks from one time to another in steps of a few of the worlds' steps.
    void TickFor(double from, double to)
    {
        for (double now = from; now <= to + 1e-9; now += 0.02)
            TickAt(now);
    }

    void Destroy()
    {
        switch (GetParam().myRoad)
        {
        case Road::BootScript:
            EXPECT_TRUE(Run("World.Destroy(w)")) << myTraces.On("error");
            break;
        case Road::GovernorTimer:
            EXPECT_TRUE(Run("Agent.SendMessage('Arm', destroyer, w)")) << myTraces.On("error");
            TickFor(0.5, 1.0);
            break;
        case Road::InsideTheWorld:
            EXPECT_TRUE(Run("Agent.SendMessage('Go', agents[1], destroyer, w)")) << myTraces.On("error");
            TickFor(0.5, 1.0);
            break;
        case Road::Zap:
        case Road::GovernorZap:
            EXPECT_TRUE(Run("Agent.Zap()")) << myTraces.On("error");
            break;
        case Road::DestroyClass:
            EXPECT_TRUE(Run("World.OpenAccess(w) Agent.DestroyClass('Mortal') Agent.DestroyClass('Other') "
                            "World.CloseAccess()"))
                << myTraces.On("error");
            break;
        case Road::GovernorClass:
            EXPECT_TRUE(Run("Agent.DestroyClass('Mortal') Agent.DestroyClass('Other')"))
                << myTraces.On("error");
            break;
        case Road::GovernorGoes:
            break;
        }
    }
};

TEST_P(DestructionRoadTest, DestroysEveryAgentOnceAndStopsItsTimers)
{
    const DestructionCase& test = GetParam();
    Start();
    const unsigned int before = AgentsInUse();
    MakeAgents();
    myTraces.Clear();
    Destroy();
    if (test.myRoad == Road::GovernorGoes)
    {
        myDriver.Reset();
        Governor::DestroyInstance();
        for (int id = 1; id <= test.myCount; id++)
            EXPECT_EQ(myTraces.Count("finalized " + std::to_string(id) + "."), 1) << id;
        return;
    }
    for (int id = 1; id <= test.myCount; id++)
        EXPECT_EQ(myTraces.Count("finalized " + std::to_string(id) + "."), 1) << id << myTraces.On("error");
    ASSERT_TRUE(Run("valid = 0 for i = 1, getn(agents) do\n"
                    "    if Agent.IsValid(agents[i]) then valid = valid + 1 end\n"
                    "end"))
        << myTraces.On("error");
    EXPECT_EQ(Global("valid"), "0");
    // Every agent's memory is back in its pool, but the destroyer's while it lives.
    ASSERT_TRUE(Run("alive = 0 if Agent.IsValid(destroyer) then alive = 1 end"));
    EXPECT_EQ(AgentsInUse(), before + (Global("alive") == "1" ? 1 : 0));
    myTraces.Clear();
    TickFor(1.0, 2.0);
    EXPECT_FALSE(myTraces.Has("tick ")) << myTraces.On("sprock");
    EXPECT_EQ(myTraces.On("error"), "");
}

std::vector<DestructionCase> AllCases()
{
    std::vector<DestructionCase> cases;
    for (Road road : {Road::BootScript, Road::GovernorTimer, Road::InsideTheWorld, Road::Zap,
                      Road::DestroyClass, Road::GovernorGoes, Road::GovernorZap, Road::GovernorClass})
    {
        for (int count : {1, 2, 3, 4, 10, 100})
            cases.push_back({road, count, false});
        cases.push_back({road, 10, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roads, DestructionRoadTest, ::testing::ValuesIn(AllCases()), CaseName);
} // namespace DestructionRoads

namespace DestructionRoads
{
// A governor agent's Finalize that destroys its own class while the class, or Agent.Zap, is
// destroying its agents: the class goes in the middle of the walk over its agents, and the walk
// ends with it.
const char kSelfEnding[] = "#SelfEnding specializes Agent\n"
                           "function Initialize(id) me = id end\n"
                           "function Finalize()\n"
                           "    Trace('finalized ' .. me .. '.')\n"
                           "    Agent.DestroyClass('SelfEnding')\n"
                           "end\n";

class ClassEndingInFinalizeTest : public GovernorTest,
                                  public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

TEST_P(ClassEndingInFinalizeTest, FinalizesEachAgentOnce)
{
    const auto& [count, zap] = GetParam();
    WriteGovernorClass("SelfEnding", kSelfEnding);
    Start();
    ASSERT_TRUE(Run("agents = {} for i = 1, " + std::to_string(count) +
                    " do tinsert(agents, Agent.Create('SelfEnding', i)) end"))
        << myTraces.On("error");
    ASSERT_TRUE(Run(zap ? "Agent.Zap()" : "Agent.DestroyClass('SelfEnding')")) << myTraces.On("error");
    for (int id = 1; id <= count; id++)
        EXPECT_EQ(myTraces.Count("finalized " + std::to_string(id) + "."), 1) << id;
    ASSERT_TRUE(Run("valid = 0 for i = 1, getn(agents) do\n"
                    "    if Agent.IsValid(agents[i]) then valid = valid + 1 end\n"
                    "end"));
    EXPECT_EQ(Global("valid"), "0");
    EXPECT_EQ(AgentsInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, ClassEndingInFinalizeTest,
                         ::testing::Combine(::testing::Values(1, 3, 10), ::testing::Bool()));
} // namespace DestructionRoads
