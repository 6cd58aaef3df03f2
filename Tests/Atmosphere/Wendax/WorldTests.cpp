// Worlds without the governor: a small owner of the test's own stands in for it.
#include "Atmosphere/Wendax/GovernorAgents/GovernorAgent.h"
#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/RWVisual/Scene.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/ScriptGlobals.h"
#include "Support/StandInOwner.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"
#include "Support/WorldStage.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Libraries/ConfigLibrary.h"
#include "Vozeru/Neural/NeuralManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// An owner that keeps the worlds it makes and destroys them when asked, as the governor does.
class TestOwner : public Testing::StandInOwner
{
public:
    // World::Create leaves it to its caller to make a context current, so the owner does that
    // right after it. The list holds a reference to the world until DestroyWorld or TearDown.
    GCPtr<World> CreateWorld(std::uint32_t flags) override
    {
        GCPtr<World> world = World::Create(flags);
        myWorlds.push_back(world);
        MakeCurrent();
        return world;
    }
    // The world leaves the list before it is deleted, and the local reference keeps it at hand
    // after the erase. A world that is not in the list, such as one already destroyed, gives
    // false.
    bool DestroyWorld(const GCPtr<World>& world) override
    {
        auto found = std::find(myWorlds.begin(), myWorlds.end(), world);
        if (found == myWorlds.end())
            return false;
        GCPtr<World> doomed = *found;
        myWorlds.erase(found);
        doomed.DeleteObject();
        return true;
    }

    std::vector<GCPtr<World>> myWorlds;
};

// Adds up the steps it is given, so the sum tells whether the broadcasts came and with which
// values.
const char kCameraman[] = "#Cameraman specializes Agent\n"
                          "seen = 0\n"
                          "function SystemCamera(step)\n"
                          "    seen = seen + step\n"
                          "end\n";
const char kBystander[] = "#Bystander specializes Agent\n"
                          "seen = 0\n"
                          "function SystemCamera()\n"
                          "    seen = 1\n"
                          "end\n";
// Writes down the simulated time at the firings of its 0.02 timer, which shows what time a script
// reads during a step. MessageSetting returns a setting, with 1 as the fallback.
const char kStepWatcher[] = "#StepWatcher specializes Agent\n"
                            "times = \"\"\n"
                            "function Initialize()\n"
                            "    Agent.SetTimer(\"Look\", Agent.Me(), \"look\", 0.02, 0)\n"
                            "end\n"
                            "function TimerLook()\n"
                            "    times = times .. World.SimTime() .. \" \"\n"
                            "end\n"
                            "function MessageSetting()\n"
                            "    return Config.Get(\"gravity\", 1)\n"
                            "end\n";

class WorldTest : public ::testing::Test
{
protected:
    // The class files are written enciphered, with the test's public key, before OpenWorlds is
    // given their folder and the key file to read them with.
    void SetUp() override
    {
        myTree = std::make_unique<Testing::ContentTree>(
            std::string("wendax-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const auto& [name, text] :
             {std::pair{"Cameraman", kCameraman}, std::pair{"Bystander", kBystander},
              std::pair{"StepWatcher", kStepWatcher}})
            myTree->WriteEnciphered(std::string("Agents/World/Test/") + name + ".sax", text,
                                    WENDAX_TEST_PUBLIC_KEY_FILE);
        Testing::OpenWorlds(myOwner, myTree->Path("Agents/World/"), WENDAX_TEST_KEY_FILE,
                            {GCPtr<ScriptHandlerBase>(new InternalAgentHandler),
                             GCPtr<ScriptHandlerBase>(new ConfigLibrary),
                             GCPtr<ScriptHandlerBase>(new BasicWorldHandler)},
                            {});
    }

    // The owner's references go before the worlds are closed. ourMinimumDelay is static and
    // changes with the step size, so it is set back for the next test.
    void TearDown() override
    {
        myOwner.myWorlds.clear();
        Testing::CloseWorlds();
        Agent::ourMinimumDelay = 0.0001;
    }

    GCPtr<Agent> MakeAgent(const GCPtr<World>& world, const std::string& className)
    {
        return Testing::MakeAgentIn(*world, myOwner, className);
    }

    std::unique_ptr<Testing::ContentTree> myTree;
    Testing::DialogRecorder myDialogs;
    Testing::TraceRecorder myTraces;
    TestOwner myOwner;
};

TEST_F(WorldTest, ANewWorldIsLeftInactiveButNamedAsTheSystemManager)
{
    // Made directly and not through the owner, so nobody makes a context current afterwards and
    // the state that World::Create itself leaves can be seen.
    GCPtr<World> world = World::Create(GetNormalCreationFlags());
    EXPECT_FALSE(World::GetActive().IsValid());
    EXPECT_EQ(Config::ourCurrentInterface, nullptr);
    EXPECT_EQ(AgentManager::ourCurrentManager.Get(), nullptr);
    EXPECT_EQ(VM::ourSystemManager, world.Get()) << "the caller makes its own context current";
    EXPECT_EQ(World::ourWorlds.size(), 1u);
    EXPECT_EQ(world->GetAgentManager()->GetSystemManager(), world.Get());
    EXPECT_TRUE(world->GetAgentManager()->GetClass("Cameraman").IsValid()) << "copied from the template";
    world.DeleteObject();
    EXPECT_TRUE(World::ourWorlds.empty());
}

TEST_F(WorldTest, ActivationPointsTheRegistriesAtTheWorld)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    auto* wendax = dynamic_cast<WendaxWorld*>(world.Get());
    ASSERT_NE(wendax, nullptr);
    // Activate returns null in both cases tried here: while VM::ourSystemManager still names this
    // same world, and, once that is cleared, when it names nothing.
    EXPECT_EQ(world->Activate(), nullptr) << "still named the system manager after its creation";
    VM::ourSystemManager = nullptr;
    EXPECT_EQ(world->Activate(), nullptr) << "nothing was current before";
    EXPECT_EQ(Config::ourCurrentInterface, world.Get());
    EXPECT_TRUE(AgentManager::ourCurrentManager == world->GetAgentManager());
    EXPECT_TRUE(AgentCameraManager::ourCurrent == world->GetCameraManager());
    EXPECT_TRUE(AgentInputManager::ourCurrent == world->GetInputManager());
    EXPECT_TRUE(World::GetActive() == world);
    EXPECT_EQ(Scene::GetActive(), wendax->GetScene().Get());
    EXPECT_EQ(KarmaSimulator::ourCurrent, wendax->GetSimulator());
    EXPECT_EQ(NeuralManager::GetCurrent(), wendax->GetNeuralManager());
    world->Deactivate();
    // Deactivate empties the other registries checked here but leaves this one naming the world.
    // It is cleared when the world is destroyed, as a later test shows.
    EXPECT_EQ(VM::ourSystemManager, world.Get());
    EXPECT_EQ(Config::ourCurrentInterface, nullptr);
    EXPECT_FALSE(World::GetActive().IsValid());
    // Without an active scene this getter raises an error, where the simulator and the neural
    // manager are simply null, so the message is checked instead.
    const std::string noScene = Testing::MessageOf([] { Scene::GetActive(); });
    EXPECT_NE(noScene.find(": No active scene"), std::string::npos) << noScene;
    EXPECT_EQ(KarmaSimulator::ourCurrent, nullptr);
    EXPECT_EQ(NeuralManager::GetCurrent(), nullptr);
}

TEST_F(WorldTest, AWorldVariableHidesTheOwnersOfTheSameName)
{
    // Set before the world exists, these go into the owner's table. The world finds them there as
    // long as it has no variable of the same name, which stays true of texture_path throughout.
    Config::SetValue<double>("simulation_stepsize", 0.01);
    Config::SetValue<std::string>("texture_path", "Textures");
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    world->ActivateWorld();
    EXPECT_EQ(World::GetStepSize(), 0.01) << "the owner's";
    Config::SetValue<double>("simulation_stepsize", 0.02);
    Config::SetValue<double>("simulation_stepsize", 0.03);
    EXPECT_EQ(World::GetStepSize(), 0.03);
    EXPECT_EQ(GetConfigString("texture_path", ""), "Textures");
    world->Deactivate();
    // Deactivate leaves no current interface, so the owner must be made current before its own
    // value can be read again.
    myOwner.MakeCurrent();
    EXPECT_EQ(World::GetStepSize(), 0.01) << "the world wrote its own table";
}

TEST_F(WorldTest, TheStepSizeIsTheSmallestTimeStepOnlyWhenPositive)
{
    // With no setting the step is 0.005, and reading it also stores it as the smallest time step.
    // ourMinimumTimeStep and Agent::ourMinimumDelay are two names for one variable.
    EXPECT_EQ(World::GetStepSize(), 0.005);
    EXPECT_EQ(ourMinimumTimeStep, 0.005);
    EXPECT_EQ(Agent::ourMinimumDelay, 0.005) << "the agents' name for it";
    // Zero and negative steps are returned as they stand, not replaced by the default.
    Config::SetValue<double>("simulation_stepsize", 0.0);
    EXPECT_EQ(World::GetStepSize(), 0.0);
    Config::SetValue<double>("simulation_stepsize", -1.0);
    EXPECT_EQ(World::GetStepSize(), -1.0);
    Config::SetValue<std::string>("simulation_stepsize", "0.1");
    EXPECT_EQ(World::GetStepSize(), 0.005) << "a value of another type counts as absent";
    EXPECT_EQ(ourMinimumTimeStep, 0.005);
}

TEST_F(WorldTest, DestroyingAWorldLeavesAnotherActiveWorldActive)
{
    GCPtr<World> first = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<World> second = myOwner.CreateWorld(GetNormalCreationFlags());
    second->ActivateWorld();
    EXPECT_TRUE(myOwner.DestroyWorld(first));
    EXPECT_TRUE(World::GetActive() == second);
    EXPECT_EQ(Config::ourCurrentInterface, second.Get());
    // The test still holds this pointer, but deleting the world has made it invalid.
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(myOwner.DestroyWorld(second));
    EXPECT_FALSE(World::GetActive().IsValid());
    EXPECT_EQ(Config::ourCurrentInterface, nullptr);
    EXPECT_EQ(VM::ourSystemManager, nullptr) << "nothing names a world that is gone";
    EXPECT_FALSE(myOwner.DestroyWorld(second));
}

TEST_F(WorldTest, APausedWorldIsNotStepped)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    // A tick adds 0.005 unless the world is paused. Three ticks with the middle one paused give
    // 0.01, so the time lost in a pause is not made up afterwards.
    world->Tick();
    world->SetPaused(true);
    world->Tick();
    EXPECT_EQ(world->GetSimTime(), 0.005);
    EXPECT_TRUE(world->IsPaused());
    world->SetPaused(false);
    world->Tick();
    EXPECT_EQ(world->GetSimTime(), 0.01);
    EXPECT_EQ(world->GetLastUpdateTime(), 0.01);
}

TEST_F(WorldTest, WorldAgentsReadTheTimeOfTheStepBeingRun)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<Agent> watcher = MakeAgent(world, "StepWatcher");
    for (int i = 0; i < 6; i++)
        world->Tick();
    // Six ticks reach 0.03. The timer fires in the first step, which already reads 0.005 and not
    // 0, and again at 0.02. An interval counted from the first firing would have given 0.025.
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(watcher), "times"), "0.005 0.02 ");
}

TEST_F(WorldTest, CameraListenersAreKeptOnceAndHearOnlyWhatTheyHandle)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<Agent> cameraman = MakeAgent(world, "Cameraman");
    GCPtr<Agent> bystander = MakeAgent(world, "Bystander");
    AgentCameraManager& cameras = *world->GetCameraManager();
    cameras.AddListener(GCPtr<VM>(cameraman));
    cameras.AddListener(GCPtr<VM>(cameraman));
    cameras.AddListener(GCPtr<VM>(bystander));
    EXPECT_EQ(cameras.GetListeners().size(), 2u);
    // Removing a null listener is allowed and changes nothing.
    cameras.RemoveListener(GCPtr<VM>(GCPtr<Agent>()));
    EXPECT_EQ(cameras.GetListeners().size(), 2u);
    // The sum 0.25 + 0.5 = 0.75 shows that the cameraman heard both broadcasts once, although it
    // was added twice. The bystander is in the list too, but its function is not called.
    world->BroadcastCamera(0.25);
    world->BroadcastCamera(0.5);
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(cameraman), "seen"), "0.75");
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(bystander), "seen"), "0") << "its SystemCamera takes no argument";
    cameras.RemoveListener(GCPtr<VM>(cameraman));
    EXPECT_EQ(cameras.GetListeners().size(), 1u);
    EXPECT_FALSE(World::GetActive().IsValid()) << "the broadcast leaves the world inactive";
}

TEST_F(WorldTest, CreationFlagsChooseSimulatorNeuralManagerAndScene)
{
    // What one set of flags should make. mySimulator also stands for the neural manager, which is
    // expected exactly where the simulator is.
    struct Case
    {
        std::uint32_t myFlags;
        bool mySimulator;
        bool myScene;
    };
    // 0 makes a bare world, either flag alone brings its own part, and 3 brings both.
    for (const Case& each : {Case{0, false, false}, Case{create_visual, false, true},
                             Case{create_simulator, true, false}, Case{3, true, true}})
    {
        GCPtr<World> world = myOwner.CreateWorld(each.myFlags);
        auto* wendax = dynamic_cast<WendaxWorld*>(world.Get());
        ASSERT_NE(wendax, nullptr);
        EXPECT_EQ(wendax->GetSimulator() != nullptr, each.mySimulator) << each.myFlags;
        EXPECT_EQ(wendax->GetNeuralManager() != nullptr, each.mySimulator) << each.myFlags;
        EXPECT_EQ(wendax->GetScene().IsValid(), each.myScene) << each.myFlags;
        EXPECT_EQ(world->GetFlags(), each.myFlags);
        world->Tick();
        EXPECT_EQ(world->GetSimTime(), 0.005) << "every kind of world steps its agents";
    }
    EXPECT_EQ(myDialogs.Boxes().size(), 0u);
}

TEST_F(WorldTest, AWorldWithoutASceneSaysOnceThatItHasNoGraphics)
{
    GCPtr<World> bare = myOwner.CreateWorld(0);
    GCPtr<World> visual = myOwner.CreateWorld(create_visual);
    // Three updates of both worlds must end in a single dialog, from the bare one. The count of
    // all boxes shows that the visual world adds none.
    for (int i = 0; i < 3; i++)
    {
        bare->UpdateGraphics();
        visual->UpdateGraphics();
    }
    EXPECT_EQ(myDialogs.Count("World graphics not updated: the world has no scene."), 1);
    EXPECT_EQ(myDialogs.Boxes().size(), 1u);
}

TEST_F(WorldTest, TheConstructionReadsItsSettingsWithTheirDefaults)
{
    // The wrong type on purpose: a Vector is wanted, so the number is passed over and the default
    // (0, -150, 0) is used. The second world below is given a real Vector and takes it.
    Config::SetValue<double>("gravity", 9.81);
    Config::SetValue<double>("Physics_Sim_Epsilon", 0.25);
    Config::SetValue<double>("max_tick_size", 0.0);
    // A value easy to recognise, set through the agents' name for ourMinimumTimeStep. It survives
    // the first construction, while the second one replaces it with a max_tick_size of 0.04.
    Agent::ourMinimumDelay = 0.125;
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    auto* wendax = dynamic_cast<WendaxWorld*>(world.Get());
    EXPECT_EQ(wendax->GetSimulator()->GetGravity(), Vector(0.0f, -150.0f, 0.0f)) << "a number is no Vector";
    EXPECT_EQ(wendax->GetSimulator()->GetEpsilon(), 0.25f);
    EXPECT_EQ(wendax->GetSimulator()->GetGamma(), 0.5f);
    EXPECT_EQ(ourMinimumTimeStep, 0.125) << "a max_tick_size of 0 leaves it";
    Config::SetValue<Vector>("gravity", Vector(0.0f, -9.81f, 0.0f));
    Config::SetValue<double>("max_tick_size", 0.04);
    GCPtr<World> second = myOwner.CreateWorld(GetNormalCreationFlags());
    EXPECT_EQ(dynamic_cast<WendaxWorld*>(second.Get())->GetSimulator()->GetGravity(),
              Vector(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(ourMinimumTimeStep, 0.04);

    PerformanceProfile& profile = world->GetProfile();
    ASSERT_EQ(profile.GetNumSections(), 6);
    // The world's own sections take the indices 0 to 5, so 6 is the first one left for users. The
    // last of its own has an empty name.
    EXPECT_EQ(world->GetFirstUserSection(), 6);
    EXPECT_EQ(world->GetProfileName(), "World");
    const char* names[] = {"Collision", "Dynamics", "Callbacks", "Agents", "Neural", ""};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(profile.GetSectionName(i), names[i]);
}

TEST_F(WorldTest, AnUpdateWritesTheAgentCostIntoTheWorldsOwnVariables)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    world->Tick();
    // The cost goes into the world's variables, so the owner has none. Reading it through Config
    // needs the world active, and the fallback of -1.0 tells a missing value from a cost of 0.
    EXPECT_EQ(myOwner.GetVariable("AgentCost"), nullptr);
    world->ActivateWorld();
    EXPECT_GE(Config::GetValue<double>("AgentCost", -1.0), 0.0);
    world->Deactivate();
}

TEST_F(WorldTest, VisualRequestsAreLogsOnlyWhenTheyBeginWithLog)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    world->ActivateWorld();
    // No visuals, the scene's one light group, no shadow sources: 42 bytes, appended.
    std::string reply;
    world->HandleVisualRequest("Log", reply);
    EXPECT_EQ(reply.size(), 42u);
    // The reply is not emptied between the calls, so the second log follows the first: 42 + 42 =
    // 84.
    world->HandleVisualRequest("Log 4", reply);
    EXPECT_EQ(reply.size(), 84u);

    VisualBlueprint box;
    box.SetShape(kShapeBox);
    GCPtr<Visual> visual = Scene::GetActive()->CreateVisual(box);
    std::string blueprint = "old";
    // The request begins with an id, so the "Log" after it does not make it a log request. The
    // answer replaces the old text: 4 + 4 + 135 = 143 bytes, without the 3 of "old".
    world->HandleVisualRequest(std::to_string(visual->GetId()) + " Log", blueprint);
    EXPECT_EQ(blueprint.size(), 4u + 4u + 135u);
    std::string none = "old";
    // The one visual made here has the id before this one, so nothing is found and the reply stays
    // untouched.
    world->HandleVisualRequest(std::to_string(visual->GetId() + 1), none);
    EXPECT_EQ(none, "old");
    world->Deactivate();
}

TEST_F(WorldTest, AWorldAgentReadsConfiguration)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<Agent> watcher = MakeAgent(world, "StepWatcher");
    PublicVM::Message message(GCPtr<VM>(watcher), FixedString("MessageSetting"));
    int parameters = 0;
    // The lookup puts the function into the message, so it must succeed before Deliver can call
    // it.
    ASSERT_TRUE(watcher->FindFunction("MessageSetting", message.myFunction, &parameters));
    std::vector<ScriptValue> results;
    EXPECT_TRUE(message.Deliver(true, results)) << myTraces.On("error");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(ttype(&results[0].GetValue()), LUA_TNUMBER);
}

TEST_F(WorldTest, GovernorAgentsComeFromTheirOwnPool)
{
    GCPtr<AgentManager> manager = GovernorAgentManager::Create();
    manager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new InternalAgentHandler));
    AgentManager::ourCurrentManager = manager;
    ASSERT_TRUE(manager->CreateClassFromString("#Plain specializes Agent\nx = 1\n"));
    // The pool is static and may already hold agents, so the test compares with the count before
    // and not with fixed numbers.
    unsigned int before = GovernorAgent::ourPool.GetInUse();
    GCPtr<Agent> agent = manager->CreateAgent("Plain");
    ASSERT_TRUE(agent.IsValid());
    EXPECT_NE(dynamic_cast<GovernorAgent*>(agent.Get()), nullptr);
    EXPECT_EQ(GovernorAgent::ourPool.GetInUse(), before + 1);
    EXPECT_EQ(GovernorAgent::ourPool.GetName(), "GovernorAgent");
    // The agent is deleted before its manager, so the count below shows that its own deletion
    // gives the place in the pool back.
    agent.DeleteObject();
    EXPECT_EQ(GovernorAgent::ourPool.GetInUse(), before);
    manager.DeleteObject();
}
} // namespace
