// The "Neural" component inside a world: an agent's script builds its net while the world is
// active, and each world step updates it before the agents run.
#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/VM/CoreAccess.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/StandInOwner.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"
#include "Support/WorldStage.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/NeuralNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Built before any test runs, as the handler lists are built at start-up; every instance shares
// the component's part slots.
const GCPtr<ScriptHandlerBase> ourNeuralComponent(new NeuralComponent);

// a holds its offset; b takes half of a, less its threshold; c is a clock driven by b, read
// through a sine. The type names are globals: no injected text may hold the word "function".
const char kWalker[] = "#Walker specializes Agent embeds Neural\n"
                       "Sum = 'accumulatorfunction_sum'\n"
                       "Timer = 'accumulatorfunction_timer'\n"
                       "Bound = 'transferfunction_bound'\n"
                       "Sine = 'transferfunction_sine'\n"
                       "function Initialize()\n"
                       "    Neural.CreateNeuron('body', 'a', 0, 0.25, Sum, Bound)\n"
                       "    Neural.CreateNeuron('body', 'b', 0.1, 0, Sum, Bound)\n"
                       "    Neural.CreateNeuron('tail', 'c', 0, 0, Timer, Sine)\n"
                       "    Neural.CreateDendrite('body', 'a', 'body', 'b', 0.5)\n"
                       "    Neural.CreateDendrite('body', 'b', Segment.tail, 'c', 1)\n"
                       "    built = Neural.GetNumNeurons()\n"
                       "end\n";

class NeuralWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myTree = std::make_unique<Testing::ContentTree>(
            std::string("neural-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        myTree->WriteEnciphered("Agents/World/Test/Walker.sax", kWalker, WENDAX_TEST_PUBLIC_KEY_FILE);
        Testing::OpenWorlds(myOwner, myTree->Path("Agents/World/"), WENDAX_TEST_KEY_FILE,
                            {GCPtr<ScriptHandlerBase>(new InternalAgentHandler),
                             GCPtr<ScriptHandlerBase>(new BasicWorldHandler)},
                            {ourNeuralComponent});
    }

    void TearDown() override { Testing::CloseWorlds(); }

    GCPtr<Agent> MakeAgent(const GCPtr<World>& world, const std::string& className)
    {
        return Testing::MakeAgentIn(*world, myOwner, className);
    }

    // A script expression evaluated in the agent while its world is active; it must be a number.
    double Number(const GCPtr<World>& world, const GCPtr<Agent>& agent, const std::string& expression)
    {
        bool ran = false;
        TObject value;
        {
            Testing::ActiveWorld active(*world, myOwner);
            ran = agent->ExecuteString("r = " + expression);
            value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "r");
        }
        EXPECT_TRUE(ran) << expression << "\n" << myTraces.On("error");
        return ttype(&value) == LUA_TNUMBER ? nvalue(&value) : -999.0;
    }

    std::unique_ptr<Testing::ContentTree> myTree;
    Testing::DialogRecorder myDialogs;
    Testing::TraceRecorder myTraces;
    Testing::StandInOwner myOwner;
};

TEST_F(NeuralWorldTest, AnAgentsNetIsSteppedWithItsWorld)
{
    GCPtr<World> world = myOwner.CreateWorld(GetNormalCreationFlags());
    auto* wendax = dynamic_cast<WendaxWorld*>(world.Get());
    ASSERT_NE(wendax, nullptr);
    GCPtr<Agent> walker = MakeAgent(world, "Walker");
    ASSERT_TRUE(walker.IsValid()) << myTraces.On("error");
    EXPECT_EQ(Number(world, walker, "built"), 3.0) << myTraces.On("error");
    ASSERT_EQ(wendax->GetNeuralManager()->GetNets().size(), 1u) << "the net joined its world's manager";
    EXPECT_EQ(Number(world, walker, "Neural.GetNeuronOutput('body', 'a')"), 0.0) << "not stepped yet";

    double a = 0.0;
    double b = 0.0;
    double time = 0.0;
    for (int step = 1; step <= 5; step++)
    {
        world->Tick();
        // Every neuron reads the outputs of the step before; bound outputs stay in [0, 1].
        double bInput = (0.0 + a * 0.5) - 0.1 + 0.0;
        time += (0.0 + b * 1.0) - 0.5;
        a = 0.25;
        b = std::min(1.0, std::max(0.0, bInput));
        EXPECT_EQ(Number(world, walker, "Neural.GetNeuronOutput('body', 'a')"), a) << step;
        EXPECT_EQ(Number(world, walker, "Neural.GetNeuronUnboundedInput('body', 'b')"), bInput) << step;
        EXPECT_EQ(Number(world, walker, "Neural.GetNeuronOutput('body', 'b')"), b) << step;
        EXPECT_EQ(Number(world, walker, "Neural.GetNeuronUnboundedInput('tail', 'c')"), time) << step;
        EXPECT_EQ(Number(world, walker, "Neural.GetNeuronOutput('tail', 'c')"), std::sin(time)) << step;
    }
    EXPECT_EQ(myDialogs.Boxes().size(), 0u);

    // A paused world's net keeps its outputs; the world's end takes the net with it.
    world->SetPaused(true);
    world->Tick();
    EXPECT_EQ(Number(world, walker, "Neural.GetNeuronOutput('tail', 'c')"), std::sin(time));
    GCPtr<ContainerAgent> container;
    ASSERT_TRUE(container.DynamicCast(walker));
    GCPtr<NeuralNet> net;
    ASSERT_TRUE(container->myContainer.GetPart(NeuralComponent::ourAgentPartId, net));
    world.DeleteObject();
    EXPECT_FALSE(net.IsValid());
    EXPECT_FALSE(walker.IsValid());
    EXPECT_EQ(NeuralManager::GetCurrent(), nullptr);
}

TEST_F(NeuralWorldTest, TwoWorldsStepOnlyTheirOwnNets)
{
    GCPtr<World> first = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<World> second = myOwner.CreateWorld(GetNormalCreationFlags());
    GCPtr<Agent> one = MakeAgent(first, "Walker");
    GCPtr<Agent> other = MakeAgent(second, "Walker");
    EXPECT_EQ(dynamic_cast<WendaxWorld*>(first.Get())->GetNeuralManager()->GetNets().size(), 1u);
    EXPECT_EQ(dynamic_cast<WendaxWorld*>(second.Get())->GetNeuralManager()->GetNets().size(), 1u);
    first->Tick();
    first->Tick();
    EXPECT_EQ(Number(first, one, "Neural.GetNeuronOutput('body', 'b')"), (0.0 + 0.25 * 0.5) - 0.1 + 0.0);
    EXPECT_EQ(Number(second, other, "Neural.GetNeuronOutput('body', 'a')"), 0.0);
}

TEST_F(NeuralWorldTest, AWorldWithoutANeuralManagerMakesNoNet)
{
    GCPtr<World> world = myOwner.CreateWorld(create_visual);
    ASSERT_EQ(dynamic_cast<WendaxWorld*>(world.Get())->GetNeuralManager(), nullptr);
    MakeAgent(world, "Walker");
    EXPECT_TRUE(myTraces.Has("Sprock agent error\n"
                             "NeuralNet: no neural manager is current; a net can only be made while a "
                             "world is active"))
        << myTraces.On("error");
    world->Tick();
    EXPECT_EQ(world->GetSimTime(), 0.005);
}
} // namespace
