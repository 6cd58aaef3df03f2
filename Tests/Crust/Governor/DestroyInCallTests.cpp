// Worlds and agents destroyed from inside a running call: a world agent's message reaches a
// governor agent that destroys the sender's world, every world and agent (Agent.Zap), itself, or
// another world, from every road a call takes (a world's step, a message inside a message, a
// governor agent's timer, a collision in the world's physics, a click on the agent's widget).
// Nothing crashes, the calls unwind, and what was destroyed is gone once they have.
#include "Governor/GovernorTestSupport.h"

#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>

namespace
{
// MessageArm only stores what to destroy, and MessageBreak does it later, inside the sender's
// call. The relay timer is stopped before Go is sent, because that message comes back as Break and
// may destroy this agent while TimerRelay is still running. Setting broke after the destruction
// shows that the handler ran on past it.
const char kBreaker[] = "#Breaker specializes Agent\n"
                        "function MessageArm(how, world, other, relay)\n"
                        "    kind = how target = world second = other\n"
                        "    if relay == 1 then Agent.SetTimer('Relay', Agent.Me(), 'relay', 1, 0) end\n"
                        "end\n"
                        "function MessageSender(agent) sender = agent end\n"
                        "function TimerRelay()\n"
                        "    Agent.StopTimer(Agent.Me(), 'relay')\n"
                        "    Agent.SendMessage('Go', sender)\n"
                        "end\n"
                        "function MessageBreak(from)\n"
                        "    if kind == 'world' then World.Destroy(target)\n"
                        "    elseif kind == 'zap' then Agent.Zap()\n"
                        "    elseif kind == 'agent' then Agent.Destroy()\n"
                        "    elseif kind == 'other' then World.Destroy(second)\n"
                        "    end\n"
                        "    broke = 1\n"
                        "end\n";

// Each way in ends in MessageGo, where after is set only once the Break message has returned. The
// floor and the box both belong to this agent, hence AllowContactWithSelf. Taken as full sizes,
// the floor's top is at -1 + 1 = 0 and the box's bottom at 0.49 - 0.5 = -0.01, so they touch from
// the start. The counter lets only the first collision send the message.
const char kSender[] =
    "#Sender specializes Agent embeds Karma, GUI\n"
    "collisions = 0\n"
    "function Initialize(breaker) target = breaker end\n"
    "function MessageArm() Agent.SetTimer('Go', Agent.Me(), 'go', 1, 0) end\n"
    "function MessageArmCollision()\n"
    "    Karma.CreateBody('floor', 1, false, Vector.New(0, -1, 0), Quatn.New(), Vector.New(20, 2, 20))\n"
    "    local box = Karma.CreateBody('box', 1, 1, Vector.New(0, 0.49, 0), Quatn.New(), Vector.New(1, 1, "
    "1))\n"
    "    Karma.AllowContactWithSelf(box, 1)\n"
    "end\n"
    "function SystemCollision(other, own, otherSegment, contacts)\n"
    "    collisions = collisions + 1\n"
    "    if collisions == 1 then MessageGo() end\n"
    "end\n"
    "function MessageArmClick() GUI.CreateObject('pad', 0, 0, 4000, 4000) end\n"
    "function SystemUIMouseLDown(id) MessageGo() end\n"
    "function TimerGo() Agent.StopTimer(Agent.Me(), 'go') MessageGo() end\n"
    "function MessageGo()\n"
    "    Agent.SendMessage('Break', target, Agent.Me())\n"
    "    after = 1\n"
    "end\n";

// The order must match kCallers in Name, which is indexed by these values.
enum class Caller
{
    WorldStep,
    MessageInMessage,
    GovernorTimer,
    Collision,
    Click
};

// myKind goes to the breaker's MessageArm as it stands, so it must be one of the words
// MessageBreak compares with; another word would destroy nothing.
struct DestroyCase
{
    Caller myCaller;
    const char* myKind;
};

// GoogleTest needs unique names of letters, digits and underscores, such as GovernorTimer_zap.
std::string Name(const ::testing::TestParamInfo<DestroyCase>& info)
{
    static const char* const kCallers[] = {"WorldStep", "MessageInMessage", "GovernorTimer", "Collision",
                                           "Click"};
    return std::string(kCallers[static_cast<int>(info.param.myCaller)]) + "_" + info.param.myKind;
}

// GovernorTest is already a GoogleTest fixture, so only the parameter interface is mixed in.
class DestroyInCallTest : public GovernorTest, public ::testing::WithParamInterface<DestroyCase>
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        // The class files are written before the test body calls Start().
        WriteGovernorClass("Breaker", kBreaker);
        WriteWorldClass("Sender", kSender);
    }
};

TEST_P(DestroyInCallTest, TheCallUnwindsAndTheDestroyedIsGone)
{
    const DestroyCase& param = GetParam();
    Governor& governor = Start();
    // Only here does the breaker start the chain itself: its timer sends Go to the sender, whose
    // Break comes back while that timer handler is still running.
    bool relay = param.myCaller == Caller::GovernorTimer;
    // The breaker comes first because the sender's Initialize takes it, and the sender is created
    // between OpenAccess and CloseAccess so that it belongs to the first world.
    ASSERT_TRUE(Run(std::string("breaker = Agent.Create('Breaker')\n"
                                "first = World.Create() second = World.Create()\n"
                                "World.OpenAccess(first) sender = Agent.Create('Sender', breaker)\n"
                                "World.CloseAccess()\n"
                                "Agent.SendMessage('Arm', breaker, '") +
                    param.myKind + "', first, second, " + (relay ? "1" : "nil") +
                    ")\n"
                    "Agent.SendMessage('Sender', breaker, sender)\n"))
        << myTraces.On("error");
    ASSERT_TRUE(AgentGlobal("sender").IsValid()) << myTraces.On("error");
    // Taken while both worlds are still listed in the order they were made; the handles are asked
    // later whether their worlds survived.
    GCPtr<World> first = governor.GetWorlds().at(0);
    GCPtr<World> second = governor.GetWorlds().at(1);
    if (param.myCaller == Caller::WorldStep)
    {
        ASSERT_TRUE(Run("Agent.SendMessage('Arm', sender)"));
    }
    else if (param.myCaller == Caller::MessageInMessage)
    {
        // The destruction happens within this Run, before the first tick, and SentOK is asked
        // after it.
        EXPECT_TRUE(Run("Agent.SendMessage('Go', sender) sent = Agent.SentOK()")) << myTraces.On("error");
    }
    else if (param.myCaller == Caller::Collision)
    {
        ASSERT_TRUE(Run("Agent.SendMessage('ArmCollision', sender)")) << myTraces.On("error");
    }
    else if (param.myCaller == Caller::Click)
    {
        ASSERT_TRUE(Run("Agent.SendMessage('ArmClick', sender)")) << myTraces.On("error");
        // The sender's pad covers 0 to 4000 both ways, so the cursor at (10, 10) is over it.
        ASSERT_TRUE(UIDesktop::HasActive());
        // As the window's input reaches the widgets, with no script running.
        SetUICursor(10, 10);
        UIDesktop::GetActive()->OnMouseMove();
        UIDesktop::GetActive()->OnMouseLDown();
        UIDesktop::GetActive()->OnMouseLUp();
    }
    // Ticks 21 times, from 0.00 to 0.20; the bound lies half a step further so that rounding in
    // the sum can't drop or add a tick.
    for (double now = 0.0; now < 0.205; now += 0.01)
        TickAt(now);

    std::string kind = param.myKind;
    const std::vector<GCPtr<World>>& worlds = governor.GetWorlds();
    bool firstListed = std::find(worlds.begin(), worlds.end(), first) != worlds.end();
    bool secondListed = std::find(worlds.begin(), worlds.end(), second) != worlds.end();
    // The kind 'world' takes the first world, 'other' the second, 'zap' both, and 'agent' neither,
    // only the breaker.
    bool firstGone = kind == "world" || kind == "zap";
    bool secondGone = kind == "other" || kind == "zap";
    EXPECT_EQ(first.IsValid(), !firstGone);
    EXPECT_EQ(firstListed, !firstGone);
    EXPECT_EQ(second.IsValid(), !secondGone);
    EXPECT_EQ(secondListed, !secondGone);
    GCPtr<Agent> sender = AgentGlobal("sender");
    // The sender lives in the first world and shares its fate.
    EXPECT_EQ(sender.IsValid(), !firstGone);
    if (sender.IsValid())
    {
        EXPECT_EQ(AgentVariable(sender, "after"), "1") << "the sender's call went on to its end";
    }
    GCPtr<Agent> breaker = AgentGlobal("breaker");
    // The breaker is a governor agent, so losing a world leaves it alive.
    EXPECT_EQ(breaker.IsValid(), kind != "zap" && kind != "agent");
    if (breaker.IsValid())
    {
        EXPECT_EQ(AgentVariable(breaker, "broke"), "1");
    }
    if (param.myCaller == Caller::MessageInMessage)
    {
        // The send counts as delivered even when the sender was destroyed during it.
        EXPECT_EQ(Global("sent"), "1") << myTraces.On("error");
    }
    for (const Testing::DialogRecorder::Box& box : myDialogs->Boxes())
        ADD_FAILURE() << box.myText;
    // The engine goes on: a new world steps.
    EXPECT_TRUE(Run("w = World.Create() World.Pause(w) World.Resume(w)")) << myTraces.On("error");
    // Carries the clock on from the loop's last tick at 0.20.
    TickAt(0.21);
}

// Five callers by four kinds give 20 cases.
std::vector<DestroyCase> AllCases()
{
    std::vector<DestroyCase> cases;
    for (Caller caller : {Caller::WorldStep, Caller::MessageInMessage, Caller::GovernorTimer,
                          Caller::Collision, Caller::Click})
    {
        for (const char* kind : {"world", "zap", "agent", "other"})
            cases.push_back({caller, kind});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Destroy, DestroyInCallTest, ::testing::ValuesIn(AllCases()), Name);
} // namespace
