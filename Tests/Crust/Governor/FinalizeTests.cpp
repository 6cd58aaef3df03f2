// A world's agents are finalized while the world is whole: a Finalize that reads and moves its
// visual finds the scene, whichever road destroys the world (the boot script, a governor agent,
// Agent.Zap, or the governor going with every world). A Finalize that fails is reported with its
// class file and line.
#include "Governor/GovernorTestSupport.h"

#include "Vozeru/Agents/AgentManager.h"

namespace
{
const char kShown[] =
    "#Shown specializes Agent embeds Visual\n"
    "function Initialize()\n"
    "    body = Visual.Create('body', 1, Vector.New(), Quatn.New(), Vector.New(1, 1, 1), 0)\n"
    "end\n"
    "function Finalize()\n"
    "    Visual.MoveTo(body, Vector.New(1, 2, 3))\n"
    "    Trace('finalized at %', Vector.GetX(Visual.GetPosition(body)) + Visual.GetVisualCount())\n"
    "end\n";

const char kFailing[] =
    "#Failing specializes Agent embeds Visual\n"
    "function Finalize()\n"
    "    Visual.MoveTo(Visual.Create('late', 1, Vector.New(), Quatn.New(), Vector.New(1, 1, 1), 0), nil)\n"
    "end\n";

const char kDestroyer[] = "#Destroyer specializes Agent\n"
                          "function MessageDestroy(world) World.Destroy(world) end\n"
                          "function MessageZap() Agent.Zap() end\n";

struct Road
{
    const char* myName;
    // Script text for the test's governor-level VM; empty: the governor itself goes.
    const char* myScript;
};

const Road kRoads[] = {
    {"BootScript", "World.Destroy(w)"},
    {"GovernorAgent", "Agent.SendMessage('Destroy', Agent.Create('Destroyer'), w)"},
    {"Zap", "Agent.SendMessage('Zap', Agent.Create('Destroyer'))"},
    {"GovernorGoes", ""},
};

class FinalizeTest : public GovernorTest, public ::testing::WithParamInterface<Road>
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        WriteWorldClass("Shown", kShown);
        WriteWorldClass("Failing", kFailing);
        WriteGovernorClass("Destroyer", kDestroyer);
    }

    void Destroy()
    {
        if (*GetParam().myScript)
            EXPECT_TRUE(Run(GetParam().myScript)) << myTraces.On("error");
        else
        {
            myDriver.Reset();
            Governor::DestroyInstance();
        }
    }
};

TEST_P(FinalizeTest, FindsTheScene)
{
    Start();
    ASSERT_TRUE(
        Run("w = World.Create() World.OpenAccess(w) shown = Agent.Create('Shown') World.CloseAccess()"))
        << myTraces.On("error");
    ASSERT_TRUE(AgentGlobal("shown").IsValid()) << myTraces.On("error");
    myTraces.Clear();
    Destroy();
    // Moved to x = 1 in a scene that still holds its one visual.
    EXPECT_TRUE(myTraces.Has("finalized at 2.000000")) << myTraces.On("error");
    EXPECT_FALSE(myTraces.Has("No active scene")) << myTraces.On("error");
    EXPECT_FALSE(World::GetActive().IsValid());
}

TEST_P(FinalizeTest, AFailureNamesTheClassFileAndLine)
{
    Start();
    ASSERT_TRUE(
        Run("w = World.Create() World.OpenAccess(w) failing = Agent.Create('Failing') World.CloseAccess()"))
        << myTraces.On("error");
    myTraces.Clear();
    Destroy();
    std::string errors = myTraces.On("error");
    for (const Testing::DialogRecorder::Box& box : myDialogs->Boxes())
        errors += box.myText + "\n";
    EXPECT_NE(errors.find("Failing.sax"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 3"), std::string::npos) << errors;
    EXPECT_FALSE(myTraces.Has("No active scene")) << errors;
}

INSTANTIATE_TEST_SUITE_P(Roads, FinalizeTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return info.param.myName; });
} // namespace
