// The governor's tick with a clock the test moves: the clamp, the world steps, the timers of
// governor and world agents, the guarded stages, and the frame figures.
#include "Governor/GovernorTestSupport.h"

#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/Net/Net.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
// camera starts at -1, a value no step has, so a listener that was not called can be told from one
// that was. The timer passes 0 as its last argument, and with that its first tick comes at time 0,
// not after a full period.
const char kClockwork[] = "#Clockwork specializes Agent\n"
                          "ticks = 0\n"
                          "camera = -1\n"
                          "function Initialize(period)\n"
                          "    Agent.SetTimer(\"Tick\", Agent.Me(), \"tick\", period, 0)\n"
                          "end\n"
                          "function TimerTick()\n"
                          "    ticks = ticks + 1\n"
                          "end\n"
                          "function SystemCamera(step)\n"
                          "    camera = step\n"
                          "end\n";

// Zaps from a timer or on a message. The timer passes 0.999 where Clockwork passes 0, and does not
// fire at time 0. A statement follows the Zap call in TimerZap, so the script still has code to
// run after removing its own agent.
const char kZapper[] = "#Zapper specializes Agent\n"
                       "function Initialize(delay)\n"
                       "    Agent.SetTimer(\"Zap\", Agent.Me(), \"zap\", delay, 0.999)\n"
                       "end\n"
                       "function TimerZap()\n"
                       "    Agent.Zap()\n"
                       "    zapped = 1\n"
                       "end\n"
                       "function MessageZap()\n"
                       "    Agent.Zap()\n"
                       "end\n";

// Holds what the tick tests share: the script classes and short ways to step the clock and read a
// world's time. A test moves the clock itself, so results do not depend on the speed of the
// machine.
class TickTest : public GovernorTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, as it sets up the folders that the classes are written to.
        // Clockwork is written twice because governor agents and world agents load their classes
        // from different folders.
        GovernorTest::SetUp();
        WriteGovernorClass("Clockwork", kClockwork);
        WriteGovernorClass("Zapper", kZapper);
        WriteWorldClass("Clockwork", kClockwork);
    }

    // Starts the governor with the worlds and agents the script makes.
    Governor& StartWith(const std::string& script)
    {
        // The script runs after start-up is complete. Its result is checked with EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        Governor& governor = Start();
        EXPECT_TRUE(Run(script)) << myTraces.On("error");
        return governor;
    }

    // Worlds are numbered in the order the script made them. An index past the end throws instead
    // of reading outside the list.
    static GCPtr<World> WorldAt(std::size_t index) { return Governor::Instance().GetWorlds().at(index); }
    static double SimTime(std::size_t index) { return WorldAt(index)->GetSimTime(); }

    // Ticks every hundredth of a second from the first time to the last.
    void TickEvery10ms(int first, int last)
    {
        // Both ends are included and count in hundredths of a second. Each time is computed from
        // the integer, so rounding errors do not add up over a long run as they would by adding
        // 0.01 again and again.
        for (int i = first; i <= last; i++)
            TickAt(i / 100.0);
    }
};

// Script collections count as "Trash", those inside the agents' and worlds' updates taken out of
// their sections; no section's time is ever negative, the garbage stage's own collection included.
TEST_F(TickTest, CollectionTimeIsTrashAndNoSectionGoesNegative)
{
    // Each firing makes 5000 tables that each hold another one, 10000 in all, and drops them at
    // once. That is enough garbage to bring on collections during the agents' update.
    WriteGovernorClass("Litter",
                       "#Litter specializes Agent\n"
                       "function Initialize() Agent.SetTimer('Drop', Agent.Me(), 'drop', 0.01, 0) end\n"
                       "function TimerDrop() for i = 1, 5000 do local t = {i, {}} end end\n");
    Governor& governor = StartWith("w = World.Create() litter = Agent.Create('Litter')");
    SetConfigBool("performance_bars", true);
    // Keeps the largest value of the 41 ticks, as a single tick may pass without a collection.
    double trash = 0.0;
    for (int i = 0; i <= 40; i++)
    {
        TickAt(i / 100.0);
        for (int section = 0; section < Governor::kSectionCount; section++)
            EXPECT_GE(governor.GetProfile().GetTime(section), 0.0)
                << "section " << section << " at tick " << i;
        trash = std::max(trash, governor.GetProfile().GetTime(Governor::kTrash));
    }
    EXPECT_GT(trash, 0.0) << "collections took no time at all";
}

TEST_F(TickTest, TheFirstTickAfterAClockRestartHasTargetZero)
{
    // The clock starts at 5.0, so a target that was taken from the time itself and not from the
    // start would show up as 5 and not as 0.
    Governor& governor = StartWith("w = World.Create() watcher = Agent.Create(\"Clockwork\", 1)");
    // The camera manager takes the listener as a script machine, so the agent's pointer is wrapped
    // in that type.
    governor.GetCameraManager()->AddListener(GCPtr<VM>(AgentGlobal("watcher")));
    int frames = governor.GetFramesRendered();
    TickAt(5.0);
    EXPECT_EQ(governor.GetStartTime(), 5.0);
    EXPECT_EQ(governor.GetPreviousTarget(), 0.0);
    EXPECT_EQ(SimTime(0), 0.0) << "no world step at target 0";
    EXPECT_EQ(governor.GetProfileText(), "") << "no frame-rate sample on the first tick";
    // Camera listeners are called on this tick too, and are given a step of 0.01 although the
    // target is 0, so their scripts do not see a step of zero.
    EXPECT_EQ(AgentVariable(AgentGlobal("watcher"), "camera"), "0.01");
    EXPECT_EQ(governor.GetFramesRendered(), frames + 1);
    // The flag must be down again once the tick is over.
    EXPECT_FALSE(Governor::ourInSocketUpdate);
}

TEST_F(TickTest, ALongFrameIsClampedToMaxTickSize)
{
    Governor& governor = StartWith("w = World.Create()");
    // The first tick sets the start of the clock to 0. The second asks for a whole second, but the
    // target may grow by 0.02 at most, so the start moves to 1.0 - 0.02 = 0.98.
    TickAt(0.0);
    TickAt(1.0);
    EXPECT_EQ(governor.GetPreviousTarget(), 0.02);
    EXPECT_DOUBLE_EQ(governor.GetStartTime(), 0.98) << "the real time beyond the cap is dropped";
    EXPECT_DOUBLE_EQ(SimTime(0), 0.02) << "four steps of 0.005";
    TickAt(1.01);
    EXPECT_NEAR(governor.GetPreviousTarget(), 0.03, 1e-9) << "the clock goes on from the moved start";
    // Six steps of 0.005 make 0.03, but rounding may bring a seventh, so the world's time is
    // checked against a range one step wide.
    EXPECT_GE(SimTime(0), 0.03 - 1e-9);
    EXPECT_LE(SimTime(0), 0.035 + 1e-9);
}

TEST_F(TickTest, ALargeMaxTickSizeCatchesUpInOneTick)
{
    Governor& governor = StartWith("w = World.Create()");
    // With a cap above the gap nothing is dropped: the start stays at 0 and the whole second is
    // run as 200 steps of 0.005 in one tick. The tolerance below allows for the rounding of that
    // many additions.
    Config::SetValue<double>("max_tick_size", 10.0);
    TickAt(0.0);
    TickAt(1.0);
    EXPECT_EQ(governor.GetPreviousTarget(), 1.0);
    EXPECT_NEAR(SimTime(0), 1.0, 1e-9);
    EXPECT_NEAR(governor.GetWorldTime(), 1.0, 1e-9);
}

TEST_F(TickTest, TheNextTickIsDueAtTheWorldsNextStepOrHalfATickOn)
{
    Governor& governor = StartWith("w = World.Create()");
    // Something to show, so that each step brings a frame.
    UIObject shown(SingleFrame::GetDesktop(), {0, 0, 10, 10}, 0);
    governor.ResetClock();
    EXPECT_EQ(governor.GetSecondsUntilDue(), 0.0) << "a clock restart is due at once";
    TickAt(1.0);
    EXPECT_EQ(governor.GetSecondsUntilDue(), 0.0) << "the first step is due as soon as the clock moves";
    // The target is 0.001 and the world stands at 0, so one step runs and takes it to 0.005, ahead
    // of the target. The next is due when the clock reaches 1.005.
    TickAt(1.001);
    EXPECT_NEAR(SimTime(0), 0.005, 1e-12);
    struct Case
    {
        double now;
        double untilDue;
    };
    for (Case test : {Case{1.001, 0.004}, Case{1.003, 0.002}, Case{1.006, -0.001}})
    {
        // Moves the clock without a tick, so the cases see the same world time: 1.005 - 1.003
        // leaves 0.002, and at 1.006 the step is overdue by 0.001.
        ourNow = test.now;
        EXPECT_NEAR(governor.GetSecondsUntilDue(), test.untilDue, 1e-9) << "at " << test.now;
    }
    TickAt(1.006);
    EXPECT_NEAR(SimTime(0), 0.01, 1e-12) << "the overdue step";

    // The last target was 0.006, and the cap allows 0.026. The start becomes 2.0 - 0.026 = 1.974,
    // and four steps take the world from 0.01 to 0.03, which is 0.004 ahead of the target.
    TickAt(2.0);
    EXPECT_NEAR(governor.GetStartTime(), 1.974, 1e-9) << "a long frame, clamped";
    EXPECT_NEAR(SimTime(0), 0.03, 1e-9);
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.004, 1e-9) << "counted from the moved start";

    // Steps longer than half the cap: a frame every 0.01 s all the same.
    Config::SetValue<double>("simulation_stepsize", 0.05);
    // The target is now 0.031, just past the world's 0.03, so one long step takes it to 0.08. The
    // next step would be 0.049 away, so half the cap, 0.01, decides.
    TickAt(2.005);
    EXPECT_NEAR(SimTime(0), 0.08, 1e-9);
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.01, 1e-9);

    // No step ever comes while the step size is refused: frames only, not a tick at every pass.
    Config::SetValue<double>("simulation_stepsize", 0.0);
    // The gaps are 0.01, 0.02 and 0.02, none above the cap, so the targets are 0.041, 0.061 and
    // 0.081. The world time, which stood at 0.08, is carried along to the last one without a step.
    for (double now : {2.015, 2.035, 2.055})
        TickAt(now);
    EXPECT_NEAR(governor.GetWorldTime(), 0.081, 1e-9) << "the target passed the world time";
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.01, 1e-9);
    Config::SetValue<double>("simulation_stepsize", 0.005);
    // The target is 0.083. One step takes the world time from 0.081 to 0.086, which leaves 0.003.
    TickAt(2.057);
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.003, 1e-9) << "due at the step again";

    // Nothing new to show: the steps wait for half a tick, and run together.
    shown.Show(false);
    TickAt(2.060);
    TickAt(2.061);
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.01, 1e-9) << "half a tick on, not the next step";
    TickAt(2.070);
    EXPECT_NEAR(governor.GetSecondsUntilDue(), 0.01, 1e-9);
    // No tick comes between showing the object and the check: the due time is worked out from what
    // the desktop has to show at the moment of asking.
    shown.Show(true);
    EXPECT_LT(governor.GetSecondsUntilDue(), 0.005) << "at the step again once there is something to show";
}

TEST_F(TickTest, GovernorAndWorldTimersFireAtTheirTicks)
{
    StartWith("w = World.Create() World.OpenAccess(w) inWorld = Agent.Create(\"Clockwork\", 0.05)\n"
              "World.CloseAccess() governing = Agent.Create(\"Clockwork\", 0.1)");
    GCPtr<Agent> governing = AgentGlobal("governing");
    GCPtr<Agent> inWorld = AgentGlobal("inWorld");
    TickAt(0.0);
    // A governor agent's timer already fires on the first tick, at target 0. The world agent has
    // to wait for a step of its world.
    EXPECT_EQ(AgentVariable(governing, "ticks"), "1") << "due at time 0";
    EXPECT_EQ(AgentVariable(inWorld, "ticks"), "0") << "no world step yet";
    // Up to 0.09 the world agent has ticked for times 0 and 0.05, while the governor agent's
    // second tick is not due before 0.1.
    TickEvery10ms(1, 9);
    EXPECT_EQ(AgentVariable(governing, "ticks"), "1");
    EXPECT_EQ(AgentVariable(inWorld, "ticks"), "2") << "world steps at 0.005 and 0.05";
    TickAt(0.10);
    EXPECT_EQ(AgentVariable(governing, "ticks"), "2");
    // Stops at 0.47, clear of 0.5, where both timers would be due again and rounding could decide
    // the count.
    TickEvery10ms(11, 47);
    EXPECT_EQ(AgentVariable(governing, "ticks"), "5") << "0, 0.1, 0.2, 0.3, 0.4";
    EXPECT_EQ(AgentVariable(inWorld, "ticks"), "10") << "0 and every 0.05 up to 0.45";
}

TEST_F(TickTest, TwoWorldsStepWithTheirOwnStepSizes)
{
    StartWith("fast = World.Create() slow = World.Create()");
    // The step size is set on the first world alone. The second uses the governor's setting, which
    // is absent here, so the default of 0.005 applies.
    WorldAt(0)->SetVariable("simulation_stepsize", VariantMap::NonVariant<double>(0.01));
    EXPECT_EQ(Variable("simulation_stepsize"), "absent") << "the world's own value stays its own";
    TickEvery10ms(0, 10);
    // The governor decides how many steps there are, each world how long its own are: 0.1 / 0.005
    // gives 20 steps, and 20 times 0.01 is 0.2.
    EXPECT_NEAR(SimTime(0), 0.2, 1e-9) << "20 steps of the governor, each 0.01 here";
    EXPECT_NEAR(SimTime(1), 0.1, 1e-9);
    // Halving the governor's step doubles the count: 0.01 / 0.0025 gives 4 steps. The second world
    // gains 0.01 as before, the first gains 0.04.
    Config::SetValue<double>("simulation_stepsize", 0.0025);
    TickAt(0.11);
    EXPECT_NEAR(SimTime(1), 0.11, 1e-9);
    EXPECT_NEAR(SimTime(0), 0.24, 1e-9) << "4 more steps of its own 0.01";
}

TEST_F(TickTest, AStepSizeOfZeroOrLessIsRefusedInsteadOfHanging)
{
    StartWith("w = World.Create()");
    Config::SetValue<double>("simulation_stepsize", 0.0);
    TickAt(0.0);
    TickAt(0.01);
    TickAt(0.02);
    EXPECT_EQ(SimTime(0), 0.0);
    EXPECT_EQ(
        myDialogs->Count("simulation_stepsize must be greater than 0, not 0: the worlds are not stepped."), 1)
        << "reported once, not at every tick";
    Config::SetValue<double>("simulation_stepsize", 0.005);
    // The refused ticks moved the world time along to 0.02, so the two steps of this tick take the
    // simulation from 0 to 0.01, not to 0.03.
    TickAt(0.03);
    EXPECT_NEAR(SimTime(0), 0.01, 1e-9) << "the refused time is not caught up";
    // The text contains the refused value, so another bad value is a new message and is reported
    // again, once.
    Config::SetValue<double>("simulation_stepsize", -1.0);
    TickAt(0.04);
    EXPECT_EQ(
        myDialogs->Count("simulation_stepsize must be greater than 0, not -1: the worlds are not stepped."),
        1);
}

TEST_F(TickTest, AWorldWithANegativeStepOfItsOwnIsNotStepped)
{
    StartWith("stuck = World.Create() going = World.Create()");
    WorldAt(0)->SetVariable("simulation_stepsize", VariantMap::NonVariant<double>(-0.005));
    // The governor makes six steps up to 0.03. The first world refuses all of them but is reported
    // once, and the second world is not held up by it. The text speaks of "this world", unlike the
    // one for a bad step size of the governor.
    TickEvery10ms(0, 3);
    EXPECT_EQ(SimTime(0), 0.0);
    EXPECT_NEAR(SimTime(1), 0.03, 1e-9);
    EXPECT_EQ(myDialogs->Count(
                  "simulation_stepsize must be greater than 0, not -0.005: this world is not stepped."),
              1);
}

TEST_F(TickTest, GuardedStagesReportTheirTextsOnceAndTheTickGoesOn)
{
    Governor& governor = StartWith("w = World.Create()");
    // One normal tick first, so that the two ticks after the deletions have a target above 0 and
    // step the world.
    TickAt(0.0);
    GCPtr<AgentCameraManager> cameras = governor.GetCameraManager();
    // Deleting the object leaves the governor's own pointer to it dead, so the camera stage throws
    // when it uses the pointer. The input manager, deleted next, does the same to the UI stage.
    cameras.DeleteObject();
    GCPtr<AgentInputManager> input = governor.GetInputManager();
    input.DeleteObject();
    int frames = governor.GetFramesRendered();
    TickAt(0.01);
    TickAt(0.02);
    // Two ticks failed in the same way, yet each text is counted once.
    EXPECT_EQ(myDialogs->Count("Exception caught in updating camera: \nBad GCPtr dereference"), 1);
    EXPECT_EQ(myDialogs->Count("Exception caught UI: \nBad GCPtr dereference"), 1);
    EXPECT_NEAR(SimTime(0), 0.02, 1e-9) << "the worlds go on";
    EXPECT_EQ(governor.GetFramesRendered(), frames + 2) << "rendering comes after the camera stage";
    EXPECT_EQ(governor.GetPreviousTarget(), 0.02);

    GCPtr<AgentManager> agents = governor.GetAgentManager();
    // Done after the checks above, so that the failure of the governor's agents is seen apart from
    // the other two, which go on failing.
    agents.DeleteObject();
    TickAt(0.03);
    EXPECT_EQ(myDialogs->Count("Exception caught in governor agents: \nBad GCPtr dereference"), 1);
    EXPECT_NEAR(SimTime(0), 0.03, 1e-9);
}

// Throws while drawing and counts the calls to Present, which must still come after a failed
// Render.
class FailingDesktop : public UIDesktop
{
public:
    FailingDesktop() : UIDesktop(SingleFrame::GetWindow()) {}
    void Render() override { ThrowException("the renderer is %s", "broken"); }
    void Present() override { myPresents++; }

    int myPresents = 0;
};

TEST_F(TickTest, AFailedRenderIsReportedAndNotCountedButPresented)
{
    Governor& governor = Start();
    FailingDesktop desktop;
    // The desktop is a local object. The real one is made active again before the checks, so that
    // no pointer to this one is left when the test ends.
    UIDesktop::SetActive(&desktop);
    int frames = governor.GetFramesRendered();
    TickAt(0.0);
    TickAt(0.01);
    UIDesktop::SetActive(SingleFrame::GetDesktop());
    EXPECT_EQ(myDialogs->Count("Exception caught during rendering: \nthe renderer is broken"), 1);
    EXPECT_EQ(governor.GetFramesRendered(), frames);
    // Both ticks presented, although neither was counted as rendered.
    EXPECT_EQ(desktop.myPresents, 2);
}

// Counts the frames the tick draws and presents, drawing them as the desktop does.
class CountingDesktop : public UIDesktop
{
public:
    CountingDesktop() : UIDesktop(SingleFrame::GetWindow()) {}
    void Render() override
    {
        myRenders++;
        // The base class does the real drawing, and with it keeps track of what has been shown.
        // Without this call the frames after it would not be skipped.
        UIDesktop::Render();
    }
    void Present() override
    {
        myPresents++;
        UIDesktop::Present();
    }

    int myRenders = 0;
    int myPresents = 0;
};

// An empty desktop is drawn once, then only when something changes what it shows: an object
// shown in it, or the window's size. The frames still count as rendered.
TEST_F(TickTest, AFrameIsDrawnOnlyWhenThereIsSomethingNewToShow)
{
    // A change made to the desktop or its object after two quiet ticks, and how many of the next
    // three ticks draw because of it.
    struct Case
    {
        const char* change;
        std::function<void(CountingDesktop&, UIObject&)> apply;
        int framesDrawn; // by the three ticks after the change
    };
    // A visible object brings a frame on all three ticks, while one hidden again before the next
    // tick brings none. A resize needs a single frame. The last case calls the base class's Render
    // by name to get round the counting, and the next tick has to draw the picture again.
    const Case cases[] = {
        {"nothing", [](CountingDesktop&, UIObject&) {}, 0},
        {"an object shown", [](CountingDesktop&, UIObject& object) { object.Show(true); }, 3},
        {"an object shown and hidden again",
         [](CountingDesktop&, UIObject& object)
         {
             object.Show(true);
             object.Show(false);
         },
         0},
        {"the window resized",
         [](CountingDesktop& desktop, UIObject&) {
             desktop.Resize({0, 0, 320, 200});
         },
         1},
        {"a frame drawn outside the tick and not presented by the desktop",
         [](CountingDesktop& desktop, UIObject&) { desktop.UIDesktop::Render(); }, 1},
    };
    Governor& governor = Start();
    // The time runs on through all the cases, so the clock does not jump back when a new desktop
    // takes over.
    double now = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        CountingDesktop desktop;
        UIObject object(&desktop, {0, 0, 10, 10}, 0);
        // Hidden from the start, so that the desktop has nothing to show until the case changes
        // that.
        object.Show(false);
        UIDesktop::SetActive(&desktop);
        const int frames = governor.GetFramesRendered();
        TickAt(now += 0.01);
        TickAt(now += 0.01);
        EXPECT_EQ(desktop.myRenders, 1) << "the first frame is drawn, the second shows the same";
        EXPECT_EQ(desktop.myPresents, 1);
        c.apply(desktop, object);
        const int before = desktop.myPresents;
        for (int i = 0; i < 3; i++)
            TickAt(now += 0.01);
        EXPECT_EQ(desktop.myPresents - before, c.framesDrawn);
        // Two ticks before the change and three after it all count as rendered, however few were
        // drawn.
        EXPECT_EQ(governor.GetFramesRendered(), frames + 5);
        // The object and the desktop are locals of this round, so they are put out of use before
        // they are destroyed.
        object.Show(false);
        UIDesktop::SetActive(SingleFrame::GetDesktop());
    }

    // Left undrawn for long, the picture is drawn again once: the window may have lost it.
    CountingDesktop desktop;
    UIDesktop::SetActive(&desktop);
    // The first tick draws, the next kMostFramesSkipped are skipped, and the last one draws again,
    // which makes two presents.
    for (int i = 0; i < 2 + UIDesktop::kMostFramesSkipped; i++)
        TickAt(now += 0.01);
    EXPECT_EQ(desktop.myPresents, 2);
    UIDesktop::SetActive(SingleFrame::GetDesktop());
}

TEST_F(TickTest, WithoutADesktopNothingIsRendered)
{
    Governor& governor = Start();
    // With no active desktop the tick must pass over rendering without an error, and no frame is
    // counted.
    UIDesktop::SetActive(nullptr);
    int frames = governor.GetFramesRendered();
    TickAt(0.0);
    TickAt(0.01);
    UIDesktop::SetActive(SingleFrame::GetDesktop());
    EXPECT_EQ(governor.GetFramesRendered(), frames);
}

TEST_F(TickTest, TheFrameRateRingAveragesTheLastTenFrames)
{
    Governor& governor = Start();
    TickAt(0.0);
    TickAt(0.01);
    // The first tick gives no sample. The second gives 1 / 0.01 = 100, and the ring divides by ten
    // even when nine entries are empty, so the average is 10.
    EXPECT_NEAR(governor.GetAverageFPS(), 10.0, 1e-6) << "the empty entries count as 0";
    EXPECT_EQ(
        governor.GetProfileText().rfind("Wendax engine profile: 100.000 fps (10.000 average over last 10), "
                                        "0.0100 spf. Time:",
                                        0),
        0u)
        << governor.GetProfileText();
    // Nine more samples of 100 fill the ring, and the average reaches the true rate.
    TickEvery10ms(2, 10);
    EXPECT_NEAR(governor.GetAverageFPS(), 100.0, 1e-6);
}

TEST_F(TickTest, APausedWorldStandsStillAndResumesWithOneStep)
{
    StartWith("w = World.Create()");
    TickEvery10ms(0, 2);
    ASSERT_TRUE(Run("World.Pause(w) paused = World.IsPaused(w)"));
    EXPECT_EQ(Global("paused"), "1");
    // Four ticks pass while the world is paused, so its time stays at 0.02 as the governor's goes
    // on to 0.06.
    TickEvery10ms(3, 6);
    EXPECT_NEAR(SimTime(0), 0.02, 1e-9);
    ASSERT_TRUE(Run("World.Resume(w) paused = World.IsPaused(w)"));
    EXPECT_EQ(Global("paused"), "false");
    TickAt(0.07);
    // The world gets the 0.01 of this tick alone, from 0.02 to 0.03. The 0.04 spent paused is not
    // made up.
    EXPECT_NEAR(SimTime(0), 0.03, 1e-9);
    // The simulator belongs to WendaxWorld, so the base pointer is cast and the result checked
    // before use. The physics keeps a time of its own, which must agree with the world's.
    auto* world = dynamic_cast<WendaxWorld*>(WorldAt(0).Get());
    ASSERT_NE(world, nullptr);
    EXPECT_NEAR(world->GetSimulator()->GetSimulatedTime(), 0.03, 1e-9) << "no physics over the paused time";
}

TEST_F(TickTest, AGovernorAgentZapsEverythingItselfIncluded)
{
    Governor& governor =
        StartWith("a = World.Create() b = World.Create() World.OpenAccess(a)\n"
                  "inside = Agent.Create(\"Clockwork\", 0.01) World.CloseAccess()\n"
                  "zapper = Agent.Create(\"Zapper\", 0.05) other = Agent.Create(\"Clockwork\", 1)");
    // Up to 0.04 the zapper's delay of 0.05 has not passed, so both worlds must still be there.
    // The next ticks go beyond it.
    TickEvery10ms(0, 4);
    EXPECT_EQ(governor.GetWorlds().size(), 2u);
    TickEvery10ms(5, 8);
    EXPECT_TRUE(governor.GetWorlds().empty());
    // The script's variables still hold the old agents and the old world, so asking whether they
    // are valid is how a script finds out that they are gone.
    ASSERT_TRUE(
        Run("alive = Agent.IsValid(zapper) otherAlive = Agent.IsValid(other) inside = Agent.IsValid(inside)"
            " aValid = World.IsValid(a)"));
    EXPECT_EQ(Global("alive"), "false");
    EXPECT_EQ(Global("otherAlive"), "false");
    EXPECT_EQ(Global("inside"), "false");
    EXPECT_EQ(Global("aValid"), "false");
    // Ticks must go on normally with neither agents nor worlds left.
    TickEvery10ms(9, 12);
    // The message is handled before SendMessage returns, as the same script finds the agent gone
    // on its next call.
    ASSERT_TRUE(Run("again = Agent.Create(\"Zapper\", 1) Agent.SendMessage(\"Zap\", again)"
                    " alive = Agent.IsValid(again)"));
    EXPECT_EQ(Global("alive"), "false") << "the classes stay; the agents go";
}
// What a peer sends to a script's server reaches the agent in the tick's socket stage, line by
// line, also when the agent lives in a world.
TEST_F(TickTest, LinesToAScriptsServerReachItsAgent)
{
    // Port 0 lets the system choose a free port. Each line is stored with the world's time at its
    // arrival, so "heard" grows as line;time;line;time; and asking for the time inside the handler
    // proves that the agent's world is open then.
    WriteWorldClass(
        "Ear", "#Ear specializes Agent embeds Socket\n"
               "heard = ''\n"
               "function Initialize() Socket.CreateServer(0) end\n"
               "function SystemRecieve(line) heard = heard .. line .. ';' .. World.SimTime() .. ';' end\n");
    StartWith("w = World.Create() World.OpenAccess(w) ear = Agent.Create(\"Ear\") World.CloseAccess()");
    GCPtr<Agent> ear = AgentGlobal("ear");
    int port = 0;
    // The chosen port is known from the trace alone. sscanf leaves the variable as it is when a
    // line does not match, so 0 afterwards means that no server was bound.
    for (const Testing::TraceRecorder::Line& line : myTraces.myLines)
        std::sscanf(line.myText.c_str(), "Injection server bound to port %d", &port);
    ASSERT_GT(port, 0) << myTraces.On("release");

    Net::TcpStream peer;
    std::string error;
    ASSERT_TRUE(peer.Connect("127.0.0.1", port, error)) << error;
    ASSERT_TRUE(peer.SendAll("one\ntwo\n", 8, error)) << error;
    // The server's own thread reads the lines; the ticks hand them over.
    for (int i = 0; i < 1000 && AgentVariable(ear, "heard").size() < 12; i++)
    {
        TickAt(i / 100.0);
        // The clock of the test does not wait for the other thread, so a real pause gives that
        // thread time to read the socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Times are not compared, as they depend on when the lines arrived. The order is: "one" must
    // open the text and "two" must follow a separator as a line of its own.
    EXPECT_EQ(AgentVariable(ear, "heard").substr(0, 4), "one;") << AgentVariable(ear, "heard");
    EXPECT_NE(AgentVariable(ear, "heard").find(";two;"), std::string::npos) << AgentVariable(ear, "heard");
}
} // namespace
