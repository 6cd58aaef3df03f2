// The "Neural" component on a container agent of its own, with a neural manager current as
// while a world is active: every function with its errors, the part slots, and segments that
// leave the agent.
#include "Vozeru/Agents/AgentTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// Built before any test runs, as the handler lists are built at start-up.
NeuralComponent& ourNeural = *new NeuralComponent;
// The one component shared by the fixture's manager and the plain manager of the last test. Both
// register it through this handle, while SplitHandler calls the object itself through ourNeural.
const GCPtr<ScriptHandlerBase> ourNeuralHandle(&ourNeural);

// Stands in for the physics component: Split.Off(code, id, ...) tells the neural component that
// the listed segments are about to leave the running agent.
class SplitHandler : public ScriptHandlerBase
{
public:
    // The name given here is the script name, so a script reaches the function as Split.Off.
    void Register() override { RegisterFunction("Off", Off); }
    const std::string& GetName() override
    {
        // The string is static because GetName hands out a reference, which must stay valid after
        // the call returns.
        static const std::string ourName = "Split";
        return ourName;
    }

    // Argument 1 is the code and every argument from 2 on is a segment id. No type is checked:
    // lua_tonumber gives 0 for a value that is no number, so such an argument arrives as id 0.
    static int Off(lua_State* L)
    {
        std::vector<int> ids;
        for (int i = 2; i <= lua_gettop(L); i++)
            ids.push_back(static_cast<int>(lua_tonumber(L, i)));
        // The component is told directly, and nothing here moves or deletes a segment. After a
        // call with code 0 the segments are therefore still in the agent, which the test of
        // leaving segments relies on.
        ourNeural.SegmentsChanged(static_cast<int>(lua_tonumber(L, 1)), ids);
        return 0;
    }
};

// The type names are globals of the class: the agent's ExecuteString refuses any text that holds
// the word "function".
const char kCreature[] = "#Creature specializes Agent embeds Neural\n"
                         "Sum = 'accumulatorfunction_sum'\n"
                         "Timer = 'accumulatorfunction_timer'\n"
                         "Multiply = 'accumulatorfunction_multiply'\n"
                         "Bound = 'transferfunction_bound'\n"
                         "Sine = 'transferfunction_sine'\n"
                         "BadBound = 'transferfunction_Bound'\n";
// These are the names of the globals that kCreature defines, not the type names themselves. Create
// writes them without quotes, so the script looks up the value when it runs.
const char kSum[] = "Sum";
const char kTimer[] = "Timer";
const char kBound[] = "Bound";
const char kSine[] = "Sine";

// Neural.CreateNeuron(segment, name, threshold, offset, accumulator, transfer) as script text.
std::string Create(const std::string& segment, const std::string& name, double threshold, double offset,
                   const char* accumulator = kSum, const char* transfer = kBound)
{
    // Large enough for any two finite values: %.17g needs at most 24 characters each, as in
    // -2.2250738585072014e-308, so with the separator and the terminator that makes 51.
    char numbers[64];
    // Seventeen significant digits bring a double back unchanged through text, so a threshold such
    // as 0.1 reaches the neuron exactly and the tests can compare with EXPECT_EQ.
    std::snprintf(numbers, sizeof(numbers), "%.17g, %.17g", threshold, offset);
    // The segment goes in as raw script text, so a caller passes "'leg'" for a name, "4321" for an
    // id or "{}" for a table, while the neuron name is quoted here. The closing newline lets
    // several calls be joined with + into one script.
    return "Neural.CreateNeuron(" + segment + ", '" + name + "', " + numbers + ", " + accumulator + ", " +
           transfer + ")\n";
}

// Each test gets a fresh neural manager, agent manager and "Creature" agent. Tests act through
// script text run in the agent, then compare what scripts read back with what the net, bags and
// neurons hold in C++.
class NeuralComponentTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        myNeuralManager = std::make_unique<NeuralManager>();
        // A net can only be made while a neural manager is current, so this has to happen before a
        // test runs its first Neural.CreateNeuron or Neural.CreateHighLevelBrain.
        NeuralManager::SetCurrent(myNeuralManager.get());
        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new VectorHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new QuatnHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new SplitHandler));
        // The libraries and the component are in place before the class is defined, since
        // kCreature embeds Neural and the test scripts use Vector, Quatn and Split.
        myManager->RegisterComponent(ourNeuralHandle);
        AgentManager::ourCurrentManager = myManager;
        ASSERT_TRUE(Define(myManager, kCreature));
        // The class must have been defined by the line before. The cast fails, and the fixture
        // stops here, if the manager made anything but a container agent.
        ASSERT_TRUE(myAgent.DynamicCast(myManager->CreateAgent("Creature")));
    }

    void TearDown() override
    {
        // The pointers to the agent and its manager are let go first and the neural manager is
        // destroyed last, because nets refer to it. A test that has already destroyed the manager
        // leaves an empty unique_ptr, on which reset does nothing.
        myAgent.Reset();
        myManager.Reset();
        AgentTest::TearDown();
        myNeuralManager.reset();
    }

    // Runs the script in the agent; the message of the script error it raised, or
    // "(no error)".
    std::string ErrorOf(const std::string& script)
    {
        // Cleared first so that the message found below comes from this script and not from an
        // earlier one in the same test.
        myTraces.Clear();
        if (myAgent->ExecuteString(script))
            return "(no error)";
        // A script that fails without a reported script error gives its own text, so it can't be
        // mistaken for success.
        return myTraces.AgentScriptError().value_or("(no report)");
    }

    // ASSERT_EQ returns from Run only, not from the test that called it. The test goes on after a
    // failed script, with the failure recorded.
    void Run(const std::string& script) { ASSERT_EQ(ErrorOf(script), "(no error)") << script; }

    // The value of a script expression evaluated in the agent, which must be a number.
    double Number(const std::string& expression)
    {
        // The result travels through the script global r, so a test script should not keep
        // anything of its own under that name.
        Run("r = " + expression);
        // The raw value is read rather than its text, so a numeric string would fail the type
        // check and the double arrives without rounding.
        TObject value = CoreRawGetString(VM::ourState, myAgent->GetGlobals(), "r");
        EXPECT_EQ(ttype(&value), LUA_TNUMBER) << expression;
        // A value that no test expects, so a comparison in the caller fails too.
        return ttype(&value) == LUA_TNUMBER ? nvalue(&value) : -999.0;
    }

    std::string Text(const std::string& expression)
    {
        Run("r = " + expression);
        return Global(GCPtr<VM>(myAgent), "r");
    }

    // Reads the agent's part slot just as it stands and creates nothing. The pointer is not valid
    // while the agent has no net, which several tests use as their check.
    GCPtr<NeuralNet> Net() const
    {
        GCPtr<NeuralNet> net;
        myAgent->myContainer.GetPart(NeuralComponent::ourAgentPartId, net);
        return net;
    }

    // The segment is looked up by name. When two segments share a name this gives the bag of the
    // newer one, so the older one's bag has to be fetched through its id.
    GCPtr<NeuralBag> Bag(const std::string& segment) const
    {
        GCPtr<NeuralBag> bag;
        SegmentAccessor<NeuralComponent>::GetPart(SegmentAccessor<NeuralComponent>::ourSegmentPartId, myAgent,
                                                  GetSegmentId(myAgent, segment), bag);
        return bag;
    }

    // Gives the first neuron of that name in the bag, or null if the bag or the neuron is not
    // there. The raw pointer is good only while the bag lives.
    Neuron* Find(const std::string& segment, const std::string& name) const
    {
        GCPtr<NeuralBag> bag = Bag(segment);
        return bag.IsValid() ? bag->FindNeuron(name) : nullptr;
    }

    // Declared first, so destroyed last should TearDown leave anything behind: members go in
    // reverse order, the agent before its manager and both before the neural manager.
    std::unique_ptr<NeuralManager> myNeuralManager;
    GCPtr<AgentManager> myManager;
    GCPtr<ContainerAgent> myAgent;
};

TEST_F(NeuralComponentTest, EveryFunctionChecksItsArgumentCountFirst)
{
    struct Case
    {
        const char* myFunction;
        int myCount;
    };
    const Case cases[] = {
        {"CreateHighLevelBrain", 0},
        {"SetHighLevelBrainAction", 1},
        {"SetHighLevelBrainTargetPosition", 2},
        {"CreateNeuron", 6},
        {"CreateDendrite", 5},
        {"GetNeuralGroup", 1},
        {"SetNeuralGroup", 2},
        {"GetNeuronUnboundedInput", 2},
        {"SetNeuronUnboundedInput", 3},
        {"SetNeuronOutput", 3},
        {"GetNeuronOutput", 2},
        {"SetVariable", 2},
        {"SetNeuronProperty", 4},
        {"SetActive", 1},
        {"GetNumNeurons", 0},
    };
    for (const Case& each : cases)
    {
        // One argument too many: the count is checked before anything else is looked at.
        std::string arguments = "1";
        // The list starts with one "1" and grows by the expected count, so it ends one too long.
        // CreateNeuron takes 6 and gets 7, which gives "6 expected, 7 got."
        for (int i = 0; i < each.myCount; i++)
            arguments += ", 1";
        char expected[96];
        std::snprintf(expected, sizeof(expected), "Invalid number of arguments, %d expected, %d got.",
                      each.myCount, each.myCount + 1);
        EXPECT_EQ(ErrorOf(std::string("Neural.") + each.myFunction + "(" + arguments + ")"), expected)
            << each.myFunction;
    }
    // CreateHighLevelBrain and CreateNeuron are in the table and make a net when they succeed, so
    // an empty slot shows that the count was refused before any work was done.
    EXPECT_FALSE(Net().IsValid()) << "no call made a net";
}

TEST_F(NeuralComponentTest, EveryLookupAndArgumentErrorHasItsOwnText)
{
    // The brain is made so that the brain functions get as far as their argument checks. The
    // neuron named leg in segment leg is there for the group functions, which use one name for
    // both the segment and the neuron.
    Run("Neural.CreateHighLevelBrain()\n" + Create("'leg'", "leg", 0, 0) + Create("'leg'", "knee", 0, 0) +
        Create("'arm'", "elbow", 0, 0));
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // Some rows depend on this setup: elbow exists only in arm, so asking for it in leg fails, and
    // 'Knee' fails because neuron names are case-sensitive. Quoted numbers such as '0.5' are
    // refused, not converted. The 0 / 0 rows give NaN, for which both "below 0" and "above 1" are
    // false, so a range check written as those two tests would let it through.
    const Case cases[] = {
        {"Neural.SetHighLevelBrainAction(1)", "Invalid argument 1."},
        {"Neural.SetHighLevelBrainTargetPosition(1, Quatn.New())", "Invalid argument 1."},
        {"Neural.SetHighLevelBrainTargetPosition(Vector.New(1, 2, 3), Vector.New(1, 2, 3))",
         "Invalid argument 2."},
        {"Neural.CreateNeuron('leg', 7, 0, 0, Sum, Bound)", "Invalid argument 2."},
        {"Neural.CreateNeuron('leg', 'x', '0', 0, Sum, Bound)", "Invalid argument 3."},
        {"Neural.CreateNeuron('leg', 'x', 0, nil, Sum, Bound)", "Invalid argument 4."},
        {"Neural.CreateNeuron('leg', 'x', 0, 0, 1, Bound)", "Invalid argument 5."},
        {"Neural.CreateNeuron('leg', 'x', 0, 0, Sum, 1)", "Invalid argument 6."},
        {"Neural.CreateNeuron('leg', 'x', 0, 0, Multiply, Bound)",
         "Unknown accumulator function type \"accumulatorfunction_multiply\"."},
        {"Neural.CreateNeuron('leg', 'x', 0, 0, Sum, BadBound)",
         "Unknown transfer function type \"transferfunction_Bound\"."},
        {"Neural.CreateDendrite('leg', 1, 'leg', 'knee', 0.5)", "Invalid argument 2."},
        {"Neural.CreateDendrite('leg', 'elbow', 'leg', 'knee', 0.5)", "Source neuron does not exist"},
        {"Neural.CreateDendrite('tail', 'leg', 'leg', 'knee', 0.5)", "Source neuron does not exist"},
        {"Neural.CreateDendrite('leg', 'leg', 'leg', 1, 0.5)", "Invalid argument 4."},
        {"Neural.CreateDendrite('leg', 'leg', 'arm', 'knee', 0.5)", "Destination neuron does not exist"},
        {"Neural.CreateDendrite('leg', 'leg', 'leg', 'knee', '0.5')", "Invalid argument 5."},
        {"Neural.CreateDendrite('leg', 'leg', 'leg', 'knee', 1.5)", "Invalid dendrite weight"},
        {"Neural.CreateDendrite('leg', 'leg', 'leg', 'knee', -0.001)", "Invalid dendrite weight"},
        {"Neural.CreateDendrite('leg', 'leg', 'leg', 'knee', 0 / 0)", "Invalid dendrite weight"},
        {"Neural.GetNeuralGroup(1)", "Invalid argument 1."},
        {"Neural.GetNeuralGroup('knee')", "Neuron does not exist"},
        {"Neural.GetNeuralGroup('elbow')", "Neuron does not exist"},
        {"Neural.SetNeuralGroup(1, 'walk')", "Invalid argument 1."},
        {"Neural.SetNeuralGroup('knee', 'walk')", "Neuron does not exist"},
        {"Neural.SetNeuralGroup('leg', 2)", "Invalid argument 2."},
        {"Neural.GetNeuronUnboundedInput('leg', 1)", "Invalid argument 2."},
        {"Neural.GetNeuronUnboundedInput('leg', 'Knee')", "Neuron does not exist"},
        {"Neural.GetNeuronUnboundedInput(nil, 'knee')", "Neuron does not exist"},
        {"Neural.SetNeuronUnboundedInput('leg', 1, 0)", "Invalid argument 2."},
        {"Neural.SetNeuronUnboundedInput('arm', 'knee', 0)", "Neuron does not exist"},
        {"Neural.SetNeuronUnboundedInput('leg', 'knee', 'x')", "Invalid argument 3."},
        {"Neural.SetNeuronOutput('leg', 1, 0)", "Invalid argument 2."},
        {"Neural.SetNeuronOutput('tail', 'knee', 0)", "Neuron does not exist"},
        {"Neural.SetNeuronOutput('leg', 'knee', nil)", "Invalid argument 3."},
        {"Neural.SetNeuronOutput('leg', 'knee', 1.2)", "Invalid output value (must range 0.0 - 1.0)"},
        {"Neural.SetNeuronOutput('leg', 'knee', -0.5)", "Invalid output value (must range 0.0 - 1.0)"},
        {"Neural.SetNeuronOutput('leg', 'knee', 0 / 0)", "Invalid output value (must range 0.0 - 1.0)"},
        {"Neural.GetNeuronOutput('leg', 1)", "Invalid argument 2."},
        {"Neural.GetNeuronOutput(99, 'knee')", "Neuron does not exist"},
        {"Neural.SetVariable(1, 2)", "Invalid argument 1."},
        {"Neural.SetVariable('speed', '2')", "Invalid argument 2."},
        {"Neural.SetNeuronProperty('leg', 1, 'phase', 1)", "Invalid argument 2."},
        {"Neural.SetNeuronProperty('leg', 'knee', 1, 1)", "Invalid argument 3."},
        {"Neural.SetNeuronProperty('leg', 'knee', 'phase', 'x')", "Invalid argument 4."},
        {"Neural.SetNeuronProperty('arm', 'knee', 'phase', 1)", "Neuron does not exist"},
        {"Neural.SetActive(nil)", "Invalid argument 1."},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ErrorOf(each.myScript), each.myError) << each.myScript;
    // The three are leg, knee and elbow from the setup.
    EXPECT_EQ(Net()->GetNumNeurons(), 3) << "no failed call made a neuron";
    // The knee is the destination in the rows refused for their weight, so a dendrite made before
    // that check would show up here.
    EXPECT_EQ(Find("leg", "knee")->GetDendrites().size(), 0u) << "no failed call made a dendrite";
}

TEST_F(NeuralComponentTest, TheBrainFunctionsNeedANetThenABrain)
{
    // Asking for the count without a net is no error and makes no net; the answer is 0.
    EXPECT_EQ(Number("Neural.GetNumNeurons()"), 0.0);
    EXPECT_EQ(ErrorOf("Neural.SetActive(nil)"), "(no error)") << "without a net the flag is not examined";
    // The last two scripts also pass a wrong argument type, yet get the same text: the net is
    // looked for before the arguments are checked.
    for (const char* script : {"Neural.SetHighLevelBrainAction('walk')", "Neural.SetVariable('speed', 2)",
                               "Neural.SetHighLevelBrainAction(1)", "Neural.SetVariable(1, 2)"})
        EXPECT_EQ(ErrorOf(script), "NeuralNet does not exist.") << script;
    // Unlike the functions above, this one names the brain as missing even when there is no net at
    // all.
    EXPECT_EQ(ErrorOf("Neural.SetHighLevelBrainTargetPosition(1, 2)"), "High level brain does not exist.");
    EXPECT_FALSE(Net().IsValid());

    // Creating a neuron makes the net but no brain, which is the state the second half needs.
    Run(Create("'leg'", "knee", 0, 0));
    ASSERT_TRUE(Net().IsValid());
    for (const char* script :
         {"Neural.SetHighLevelBrainAction('walk')", "Neural.SetVariable('speed', 2)",
          "Neural.SetHighLevelBrainAction(1)", "Neural.SetHighLevelBrainTargetPosition(1, 2)"})
        EXPECT_EQ(ErrorOf(script), "High level brain does not exist.") << script;
}

TEST_F(NeuralComponentTest, TheNetAndTheBagsLiveInTheComponentsPartSlots)
{
    EXPECT_GE(NeuralComponent::ourAgentPartId, 0);
    // The net's slot lies in the range the container reserves for components, below the ids it
    // hands out itself. The segment check further down is the other side of this: a segment's id
    // lies at or above that limit.
    EXPECT_LT(NeuralComponent::ourAgentPartId, PartContainer<ContainerAgent>::GetFirstUnreservedId());
    EXPECT_GE(SegmentAccessor<NeuralComponent>::ourSegmentPartId, 0);
    int agentId = NeuralComponent::ourAgentPartId;
    int segmentId = SegmentAccessor<NeuralComponent>::ourSegmentPartId;
    // A second instance must not claim new slots. If it did, nets and bags stored under the old
    // ids could no longer be found.
    NeuralComponent second;
    EXPECT_EQ(NeuralComponent::ourAgentPartId, agentId) << "every instance shares the slots";
    EXPECT_EQ(SegmentAccessor<NeuralComponent>::ourSegmentPartId, segmentId);
    EXPECT_EQ(second.GetName(), "Neural");

    Run("Neural.CreateHighLevelBrain()");
    GCPtr<NeuralNet> net = Net();
    ASSERT_TRUE(net.IsValid());
    EXPECT_EQ(net->GetManager(), myNeuralManager.get()) << "joined the current manager";
    EXPECT_EQ(myNeuralManager->GetNets().size(), 1u);
    // Making a brain makes the net only; a bag comes with the first neuron created in a segment.
    EXPECT_TRUE(net->GetBags().empty());

    // A new segment by name, its bag in the segment's slot and in the net.
    Run(Create("'Leg'", "knee", 0.5, 0.25));
    // The segment was created as 'Leg' and is found as leg, so case does not matter in segment
    // names, though it does in neuron names.
    int leg = GetSegmentId(myAgent, "leg");
    ASSERT_GE(leg, PartContainer<ContainerAgent>::GetFirstUnreservedId());
    GCPtr<NeuralBag> legBag = Bag("leg");
    ASSERT_TRUE(legBag.IsValid());
    EXPECT_TRUE(legBag->GetNet() == net);
    ASSERT_EQ(net->GetBags().size(), 1u);
    EXPECT_TRUE(net->GetBags()[0] == legBag);
    Neuron* knee = legBag->FindNeuron("knee");
    ASSERT_NE(knee, nullptr);
    EXPECT_TRUE(knee->IsBound());
    EXPECT_FALSE(knee->IsMonitored());
    EXPECT_EQ(knee->GetGroupId(), 0);
    EXPECT_EQ(knee->GetThreshold(), 0.5);
    EXPECT_EQ(knee->GetOffset(), 0.25);
    auto* bound = dynamic_cast<TransferFunctionBound*>(knee->GetTransferFunction());
    ASSERT_NE(bound, nullptr);
    // The range 0 to 1 is what a new bound transfer starts with, since CreateNeuron passes no
    // limits.
    EXPECT_EQ(bound->GetLower(), 0.0);
    EXPECT_EQ(bound->GetUpper(), 1.0);
    EXPECT_NE(dynamic_cast<AccumulatorFunctionSum*>(knee->GetAccumulatorFunction()), nullptr);

    // The same segment by id: same bag, and a second neuron of the same name is not found first.
    Run(Create(std::to_string(leg), "knee", 0, 0, kTimer, kSine) +
        Create(std::to_string(leg) + ".75", "hip", 0, 0, kTimer, kSine));
    // The id with .75 appended reaches the same segment because the fraction is dropped: for an id
    // of 12, the text 12.75 still means 12, where rounding would give 13.
    EXPECT_TRUE(Bag("leg") == legBag);
    // Two neurons named knee and one named hip: a repeated name is accepted and adds a neuron.
    EXPECT_EQ(legBag->GetNumNeurons(), 3);
    EXPECT_EQ(legBag->FindNeuron("knee"), knee);
    Neuron* hip = legBag->FindNeuron("hip");
    ASSERT_NE(hip, nullptr);
    auto* timer = dynamic_cast<AccumulatorFunctionTimer*>(hip->GetAccumulatorFunction());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetTimeInterval(), 0.0);
    EXPECT_EQ(timer->GetTime(), 0.0);
    auto* sine = dynamic_cast<TransferFunctionSine*>(hip->GetTransferFunction());
    ASSERT_NE(sine, nullptr);
    EXPECT_EQ(sine->GetPhase(), 0.0);
    EXPECT_EQ(sine->GetFrequency(), 1.0);
    EXPECT_EQ(sine->GetAmplitude(), 1.0);

    // Ids that no segment has, and a designator of neither kind: the segment with the empty name,
    // whose bag each of them finds again rather than replacing it.
    Run(Create("4321", "toe", 0, 0) + Create("4321", "sole", 0, 0) + Create("{}", "heel", 0, 0));
    GCPtr<NeuralBag> unnamed = Bag("");
    ASSERT_TRUE(unnamed.IsValid());
    // These are toe, sole and heel. If the second or third call had replaced the bag, fewer would
    // be left.
    EXPECT_EQ(unnamed->GetNumNeurons(), 3);
    EXPECT_EQ(net->GetBags().size(), 2u);
    // Three neurons in the leg and three in the unnamed segment.
    EXPECT_EQ(Number("Neural.GetNumNeurons()"), 6.0);
    EXPECT_EQ(Number("Neural.GetNeuronOutput(Segment[''], 'heel')"), 0.0);

    // Two segments of one name, the newer holding the name.
    int olderArm = CreateSegment(myAgent, "arm")->myId;
    Run(Create("'arm'", "elbow", 0, 0));
    Run(Create(std::to_string(olderArm), "wrist", 0, 0));
    GCPtr<Segment> older;
    ASSERT_TRUE(GetSegmentById(myAgent, olderArm, older));
    EXPECT_EQ(GetSegmentId(myAgent, "arm"), olderArm) << "one segment so far";
    // From here on the name arm means this segment. Hand, created by name, goes into a new bag
    // here, while palm, created by id, joins elbow and wrist in the older one.
    int newerArm = CreateSegment(myAgent, "arm")->myId;
    Run(Create("'arm'", "hand", 0, 0));
    Run(Create(std::to_string(olderArm), "palm", 0, 0));
    GCPtr<NeuralBag> olderBag;
    ASSERT_TRUE(older->GetPart(SegmentAccessor<NeuralComponent>::ourSegmentPartId, olderBag));
    EXPECT_EQ(olderBag->GetNumNeurons(), 3) << "found by its id";
    GCPtr<NeuralBag> newerBag = Bag("arm");
    ASSERT_TRUE(newerBag.IsValid());
    EXPECT_EQ(GetSegmentId(myAgent, "arm"), newerArm);
    EXPECT_EQ(newerBag->GetNumNeurons(), 1) << "hand only";
    // The bags of the leg, the unnamed segment and the two arms.
    EXPECT_EQ(net->GetBags().size(), 4u);
    // Without a bag of its own, the older segment's id leads by name to the newer segment,
    // whose bag takes the neuron rather than being replaced by a new one.
    net->RemoveBag(olderBag);
    older->RemovePart(SegmentAccessor<NeuralComponent>::ourSegmentPartId);
    olderBag.Reset();
    Run(Create(std::to_string(olderArm), "finger", 0, 0));
    EXPECT_TRUE(Bag("arm") == newerBag);
    // Hand and finger. The net is down to three bags, since the older arm's was removed and no new
    // one was made.
    EXPECT_EQ(newerBag->GetNumNeurons(), 2);
    EXPECT_EQ(net->GetBags().size(), 3u);

    // A rejected argument after the lookup still leaves the new segment, net and bag made.
    EXPECT_EQ(ErrorOf("Neural.CreateNeuron('tail', 1, 0, 0, Sum, "
                      "Bound)"),
              "Invalid argument 2.");
    ASSERT_TRUE(Bag("tail").IsValid());
    EXPECT_EQ(Bag("tail")->GetNumNeurons(), 0);
    EXPECT_EQ(net->GetBags().size(), 4u);
    EXPECT_EQ(myNeuralManager->GetNets().size(), 1u) << "one net per agent";
}

TEST_F(NeuralComponentTest, ARejectedArgumentStillLeavesTheFirstNetMade)
{
    // Here the failing call is the first one in the agent, and it fails on its last argument.
    // Segment, net and bag are made before the arguments are checked and are not taken back, so
    // the net exists with no neuron in it.
    EXPECT_EQ(ErrorOf("Neural.CreateNeuron('leg', 'knee', 0, 0, Sum, 'x')"),
              "Unknown transfer function type \"x\".");
    ASSERT_TRUE(Net().IsValid());
    ASSERT_TRUE(Bag("leg").IsValid());
    EXPECT_EQ(Net()->GetNumNeurons(), 0);
}

TEST_F(NeuralComponentTest, OutputsAfterAStepAreTheComputedOnes)
{
    // A small chain: a has a constant input of 0.25, b takes half of a's output less its threshold
    // of 0.1, and c is a timer with a sine transfer, fed by b and by itself with weight 0.
    Run(Create("'body'", "a", 0, 0.25) + Create("'body'", "b", 0.1, 0) +
        Create("'tail'", "c", 0, 0, kTimer, kSine) +
        "Neural.CreateDendrite('body', 'a', 'body', 'b', 0.5)\n"
        "Neural.CreateDendrite('body', 'b', Segment.tail, 'c', 1)\n"
        "Neural.CreateDendrite('tail', 'c', 'tail', 'c', 0)\n");
    // GetDendrites lists a dendrite at both of its ends, so the one from c to itself counts twice.
    EXPECT_EQ(Find("tail", "c")->GetDendrites().size(), 3u) << "from b, and to itself at both ends";

    double a = 0.0;
    double b = 0.0;
    double time = 0.0;
    for (int step = 1; step <= 4; step++)
    {
        // The lines below work out the same step by hand, and the order matters: bInput and time
        // use a and b from the step before, so both are computed before a and b are overwritten.
        myNeuralManager->Update();
        // Each neuron reads the outputs of the step before; the bound transfer clamps to [0, 1].
        double bInput = (0.0 + a * 0.5) - 0.1 + 0.0;
        // The timer adds its summed input less 0.5 to its time. With b at 0 in the first two steps
        // the time goes to -0.5 and then -1.0; the third step adds b's 0.025 from step two, giving
        // about -1.475.
        time += (0.0 + b * 1.0 + std::sin(time) * 0.0) - 0.5;
        a = 0.25;
        // In step one bInput is -0.1, clamped to 0. In step two it is 0.25 * 0.5 - 0.1, about
        // 0.025, and passes unchanged.
        b = std::min(1.0, std::max(0.0, bInput));
        // The comparisons are exact, so regrouping the arithmetic above could make them fail by
        // the last bit.
        EXPECT_EQ(Number("Neural.GetNeuronOutput('body', 'a')"), a) << step;
        EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('body', 'b')"), bInput) << step;
        EXPECT_EQ(Number("Neural.GetNeuronOutput('body', 'b')"), b) << step;
        EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('tail', 'c')"), time) << step;
        EXPECT_EQ(Number("Neural.GetNeuronOutput(Segment.tail, 'c')"), std::sin(time)) << step;
    }
}

TEST_F(NeuralComponentTest, OverridesLastForTheNextStepOnly)
{
    // Left alone, the two neurons settle at 0.25 and 0.75, so a value that was overridden is easy
    // to tell from a computed one.
    Run(Create("'leg'", "knee", 0, 0.25) + Create("'leg'", "ankle", 0, 0.75));
    Run("Neural.SetNeuronOutput('leg', 'knee', 0.5)\n"
        "Neural.SetNeuronUnboundedInput('leg', 'ankle', -3)\n");
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.5) << "set at once";
    EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('leg', 'ankle')"), -3.0);
    // This step uses up both overrides. The output of knee is held at 0.5 while its input is
    // computed as usual; the input of ankle is held at -3 while its transfer function still runs
    // and clamps it to 0.
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.5);
    EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('leg', 'knee')"), 0.25) << "the input was not held";
    EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('leg', 'ankle')"), -3.0);
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'ankle')"), 0.0) << "the bound transfer of -3";
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.25) << "its transfer function again";
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'ankle')"), 0.75);

    // The edges of the range are accepted; the unbounded input takes any number.
    Run("Neural.SetNeuronOutput('leg', 'knee', 0)\nNeural.SetNeuronOutput('leg', 'ankle', 1)\n"
        "Neural.SetNeuronUnboundedInput('leg', 'knee', 1e300)\n");
    myNeuralManager->Update();
    // Knee had both overrides at once and the output one wins: an input of 1e300 through the bound
    // transfer would have given 1.
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.0);
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'ankle')"), 1.0);
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.25);
}

TEST_F(NeuralComponentTest, PropertiesGoToBothFunctionsOfTheNeuron)
{
    Run(Create("'leg'", "clock", 0, 0, kTimer, kSine));
    // The time properties belong to the accumulator, and phase and frequency to the transfer
    // function; the script does not say which. A name that neither knows is ignored without an
    // error.
    Run("Neural.SetNeuronProperty('leg', 'clock', 'time_interval', 0.25)\n"
        "Neural.SetNeuronProperty('leg', 'clock', 'time', 1)\n"
        "Neural.SetNeuronProperty('leg', 'clock', 'phase', 0.5)\n"
        "Neural.SetNeuronProperty('leg', 'clock', 'frequency', 2)\n"
        "Neural.SetNeuronProperty('leg', 'clock', 'no such name', 7)\n");
    Neuron* clock = Find("leg", "clock");
    // The static_cast is sound because the neuron was created with kTimer a few lines up.
    auto* timer = static_cast<AccumulatorFunctionTimer*>(clock->GetAccumulatorFunction());
    EXPECT_EQ(timer->GetTime(), 1.0);
    EXPECT_EQ(timer->GetTimeInterval(), 0.25);
    myNeuralManager->Update();
    // With no dendrites the timer advances by its interval, 1 + 0.25. The sine then gives sin(1.25
    // * 2 + 0.5), which is sin(3).
    EXPECT_EQ(Number("Neural.GetNeuronUnboundedInput('leg', 'clock')"), 1.25);
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'clock')"), std::sin(1.25 * 2.0 + 0.5));
}

TEST_F(NeuralComponentTest, GroupsAndTheActionChooseWhichNeuronsRun)
{
    // Both segments hold a neuron named leg, so the test can tell whether a group is set on the
    // right one.
    Run(Create("'leg'", "leg", 0, 0.5) + Create("'arm'", "leg", 0, 0.5) + Create("'arm'", "arm", 0, 0.5));
    EXPECT_EQ(Text("Neural.GetNeuralGroup('leg')"), "General") << "no brain yet";
    Run("Neural.SetNeuralGroup('leg', 'walk')");
    EXPECT_EQ(Find("leg", "leg")->GetGroupId(), 0) << "without a brain every group is 0";

    // The group has to be set again: the call made before there was a brain raised no error but
    // left the neuron in group 0.
    Run("Neural.CreateHighLevelBrain()\n"
        "Neural.SetNeuralGroup('leg', 'walk')\n"
        "Neural.SetNeuralGroup('arm', 'wave')\n");
    // Group ids are given in order of first use after General, which is 0, so walk becomes 1 and
    // wave 2.
    EXPECT_EQ(Find("leg", "leg")->GetGroupId(), 1) << "the neuron named leg in the segment named leg";
    EXPECT_EQ(Find("arm", "leg")->GetGroupId(), 0);
    EXPECT_EQ(Find("arm", "arm")->GetGroupId(), 2);
    EXPECT_EQ(Text("Neural.GetNeuralGroup('leg')"), "walk");
    EXPECT_EQ(Text("Neural.GetNeuralGroup('arm')"), "wave");

    // No action has been chosen yet, so only the neurons in General are computed. The others keep
    // their starting output of 0 although their offset is 0.5.
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'leg')"), 0.0) << "walk is not the action";
    EXPECT_EQ(Number("Neural.GetNeuronOutput('arm', 'leg')"), 0.5) << "General always runs";
    Run("Neural.SetHighLevelBrainAction('walk')\nNeural.SetHighLevelBrainAction('run')\n");
    EXPECT_EQ(Net()->GetHighLevelBrain()->GetAction(), 1) << "a name that is no group changes nothing";
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'leg')"), 0.5);
    // The arm neuron belongs to wave and has still not run, since the action is walk.
    EXPECT_EQ(Number("Neural.GetNeuronOutput('arm', 'arm')"), 0.0);
}

TEST_F(NeuralComponentTest, TheBrainTakesVariablesAndATargetAndANewBrainStartsAfresh)
{
    Run("Neural.CreateHighLevelBrain()");
    GCPtr<HLBInterface> first = Net()->GetHighLevelBrain();
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetTarget(), Spot(Vector(1, 1, 1), Vector(0, 0, 10), Quatn()));
    // Speed is set twice to show that a second value replaces the first, which leaves two
    // variables, speed and turn.
    Run("Neural.SetVariable('speed', 2.5)\nNeural.SetVariable('speed', 3)\nNeural.SetVariable('turn', -1)\n"
        "Neural.SetHighLevelBrainTargetPosition(Vector.New(1, 2, 3), Quatn.New(0.5, 0.5, 0.5, 0.5))\n");
    double speed = 0.0;
    EXPECT_TRUE(first->GetVariable("speed", speed));
    EXPECT_EQ(speed, 3.0);
    EXPECT_EQ(first->GetVariables().size(), 2u);
    EXPECT_EQ(first->GetTarget(), Spot(Vector(1, 1, 1), Vector(1, 2, 3), Quatn(0.5f, 0.5f, 0.5f, 0.5f)));

    Run("Neural.CreateHighLevelBrain()");
    GCPtr<HLBInterface> second = Net()->GetHighLevelBrain();
    // Calling the function again replaces the brain. Variables and target belong to the brain, so
    // they go back to their starting values while the net is kept.
    EXPECT_FALSE(second == first);
    EXPECT_TRUE(second->GetVariables().empty());
    EXPECT_EQ(second->GetTarget().position, Vector(0, 0, 10));
    EXPECT_EQ(myNeuralManager->GetNets().size(), 1u) << "the net stays";
    first.Reset();
}

TEST_F(NeuralComponentTest, SetActiveStopsTheNetForTheScriptValueFalseOnly)
{
    Run(Create("'leg'", "knee", 0, 0.5));
    struct Case
    {
        const char* myValue;
        bool myActive;
    };
    // A false comes before every other value, so each of 0, '' and {} has to switch the net back
    // on from the stopped state; otherwise an ignored call would pass as true.
    for (const Case& each : {Case{"1 == 2", false}, Case{"0", true}, Case{"1 == 2", false}, Case{"''", true},
                             Case{"1 == 2", false}, Case{"{}", true}})
    {
        Run(std::string("Neural.SetActive(") + each.myValue + ")");
        EXPECT_EQ(Net()->IsActive(), each.myActive) << each.myValue;
    }
    Run("Neural.SetActive(1 == 2)\nNeural.SetNeuronOutput('leg', 'knee', 0.25)\n");
    // The net is stopped, so this step neither computes the neuron nor uses up the override.
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.25);
    EXPECT_TRUE(Find("leg", "knee")->IsOutputOverridden()) << "waits for the net to run again";
    Run("Neural.SetActive(1)");
    myNeuralManager->Update();
    // The first step of the running net spends the override and so still shows 0.25. The step
    // after it computes the offset of 0.5.
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.25);
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.5);
}

// The physics layer splits two segments off the agent: their bags leave the net, the dendrites
// into them from the neurons that stay go, and the bags live on in their segments.
TEST_F(NeuralComponentTest, SegmentsThatLeaveTakeTheirBagsOutOfTheNet)
{
    // The dendrites cover each case: from a neuron that stays to one that leaves, the reverse,
    // between two that leave and between two that stay.
    Run(Create("'body'", "core", 0, 0.5) + Create("'leg'", "knee", 0, 0) + Create("'foot'", "toe", 0, 0) +
        Create("'hand'", "finger", 0, 0) +
        "Neural.CreateDendrite('body', 'core', 'leg', 'knee', 1)\n"
        "Neural.CreateDendrite('leg', 'knee', 'body', 'core', 1)\n"
        "Neural.CreateDendrite('leg', 'knee', 'foot', 'toe', 1)\n"
        "Neural.CreateDendrite('body', 'core', 'hand', 'finger', 1)\n");
    GCPtr<NeuralNet> net = Net();
    // Pointers to the bags and neurons are taken before the split, so that the same objects can be
    // checked afterwards.
    GCPtr<NeuralBag> leg = Bag("leg");
    GCPtr<NeuralBag> foot = Bag("foot");
    Neuron* core = Find("body", "core");
    Neuron* knee = Find("leg", "knee");
    Neuron* toe = Find("foot", "toe");
    ASSERT_EQ(net->GetNumNeurons(), 4);

    Run("Split.Off(1, Segment.leg, Segment.foot)");
    EXPECT_EQ(net->GetBags().size(), 4u) << "only code 0 removes";
    // The last two arguments stand for no segment of the agent. They are passed over and do not
    // stop the two real ones from being handled.
    Run("Split.Off(0, Segment.leg, Segment.foot, 4321, Segment.nothing)");
    // The bags of body and hand are left, with one neuron each.
    EXPECT_EQ(net->GetBags().size(), 2u);
    EXPECT_EQ(Number("Neural.GetNumNeurons()"), 2.0);
    EXPECT_FALSE(leg->GetNet().IsValid());
    EXPECT_FALSE(foot->GetNet().IsValid());
    EXPECT_TRUE(Bag("leg") == leg) << "the segment still holds its bag";
    EXPECT_TRUE(core->GetIncomingDendrites().size() == 1u) << "the dendrite out of the leg stays";
    EXPECT_TRUE(knee->GetIncomingDendrites().empty()) << "the dendrite from the body went";
    ASSERT_EQ(toe->GetIncomingDendrites().size(), 1u) << "between two leaving neurons it stays";
    EXPECT_EQ(toe->GetIncomingDendrites()[0]->GetSource(), knee);
    EXPECT_EQ(Number("Neural.GetNeuronOutput('leg', 'knee')"), 0.0) << "still addressed in its segment";

    // Core gets its offset of 0.5 plus the output of knee, which is 0. Finger reads the output
    // core had before this step, also 0, and would show 0.5 one step later.
    myNeuralManager->Update();
    EXPECT_EQ(Number("Neural.GetNeuronOutput('body', 'core')"), 0.5);
    EXPECT_EQ(Number("Neural.GetNeuronOutput('hand', 'finger')"), 0.0) << "core's output of the step before";

    // The segment that goes frees its bag, whose neurons take their dendrites with them.
    GCPtr<Segment> legSegment;
    ASSERT_TRUE(GetSegmentByName(myAgent, "leg", legSegment));
    // Knee dies with the bag, so its dendrites into core and toe must vanish from the lists of
    // those two, or they would keep pointers to a source that is gone. The knee pointer must not
    // be used after this.
    legSegment.DeleteObject();
    EXPECT_FALSE(leg.IsValid());
    EXPECT_TRUE(core->GetIncomingDendrites().empty());
    EXPECT_TRUE(toe->GetIncomingDendrites().empty());
}

TEST_F(NeuralComponentTest, ASegmentThatGoesTakesItsBagOutOfTheNet)
{
    Run(Create("'body'", "core", 0, 0) + Create("'tail'", "tip", 0, 0) +
        "Neural.CreateDendrite('tail', 'tip', 'body', 'core', 1)\n");
    GCPtr<NeuralBag> tail = Bag("tail");
    GCPtr<Segment> segment;
    ASSERT_TRUE(GetSegmentByName(myAgent, "tail", segment));
    // Here the bag is still in the net when its segment is deleted, without Split.Off first, so
    // the deletion itself has to take it out of the net and remove the dendrite into core.
    segment.DeleteObject();
    EXPECT_FALSE(tail.IsValid());
    EXPECT_EQ(Net()->GetBags().size(), 1u);
    EXPECT_TRUE(Find("body", "core")->GetDendrites().empty());
    Run(Create("'tail'", "tip", 0, 0));
    EXPECT_EQ(Net()->GetBags().size(), 2u) << "a new segment of the name gets a new bag";
}

TEST_F(NeuralComponentTest, TheNetGoesWithItsAgentAndTheAgentOutlivesAManagerThatWent)
{
    Run(Create("'body'", "core", 0, 0) + "Neural.CreateHighLevelBrain()");
    GCPtr<NeuralNet> net = Net();
    GCPtr<NeuralBag> body = Bag("body");
    // Deleting the agent takes the net and its bags along, and the net also leaves the manager's
    // list, so the manager does not keep a dead one.
    myAgent.DeleteObject();
    EXPECT_FALSE(net.IsValid());
    EXPECT_FALSE(body.IsValid());
    EXPECT_TRUE(myNeuralManager->GetNets().empty());

    ASSERT_TRUE(myAgent.DynamicCast(myManager->CreateAgent("Creature")));
    Run(Create("'body'", "core", 0, 0));
    net = Net();
    body = Bag("body");
    // The other order: the manager goes while the agent lives. Destroying it also ends its being
    // current, which the errors for creating a neuron or a brain below depend on.
    myNeuralManager.reset();
    EXPECT_FALSE(net.IsValid()) << "the world's manager deletes the nets it still has";
    EXPECT_FALSE(body.IsValid());
    // The agent now behaves like one that has not had a net: the count is 0 and lookups give their
    // ordinary errors.
    EXPECT_EQ(Number("Neural.GetNumNeurons()"), 0.0);
    EXPECT_EQ(ErrorOf("Neural.GetNeuronOutput('body', 'core')"), "Neuron does not exist");
    EXPECT_EQ(ErrorOf("Neural.SetVariable('x', 1)"), "NeuralNet does not exist.");
    EXPECT_EQ(ErrorOf(Create("'body'", "core", 0, 0)),
              "NeuralNet: no neural manager is current; a net can only be made while a world is active");
    EXPECT_EQ(ErrorOf("Neural.CreateHighLevelBrain()"),
              "NeuralNet: no neural manager is current; a net can only be made while a world is active");
    EXPECT_FALSE(Net().IsValid());
    // The agent is deleted while no neural manager exists, so cleaning up an agent must not need
    // one. TearDown then only resets a pointer whose object is gone.
    myAgent.DeleteObject();
}

TEST_F(NeuralComponentTest, AnAgentThatIsNoContainerAgentGetsTheDereferenceError)
{
    // The component works on the parts of a container agent, which agents of this manager are not.
    // The same component object is registered here as in the fixture.
    GCPtr<AgentManager> plain = NewManager();
    plain->RegisterComponent(ourNeuralHandle);
    ASSERT_TRUE(Define(plain, "#Plain specializes Agent embeds Neural\n"));
    GCPtr<Agent> agent = plain->CreateAgent("Plain");
    ASSERT_TRUE(agent.IsValid());
    for (const char* script :
         {"Neural.GetNumNeurons()", "Neural.CreateHighLevelBrain()", "Neural.SetActive(1)"})
    {
        // The script is run on this agent directly because ErrorOf and Run use myAgent, so the
        // traces have to be cleared by hand.
        myTraces.Clear();
        EXPECT_FALSE(agent->ExecuteString(script));
        // An engine exception, as any use of a dead pointer raises, ends the script call.
        EXPECT_TRUE(myTraces.Has("VM: Error executing script: Bad GCPtr dereference")) << script;
    }
    myTraces.Clear();
    // A wrong count gives the usual script error even here, so it is checked before the agent is
    // looked at as a container agent.
    EXPECT_FALSE(agent->ExecuteString("Neural.GetNumNeurons(1)")) << "the count comes first";
    EXPECT_TRUE(myTraces.Has("Invalid number of arguments, 0 expected, 1 got.")) << myTraces.Errors();
    // CreateHighLevelBrain failed before it could make a net, so none was left with the manager.
    EXPECT_TRUE(myNeuralManager->GetNets().empty());
}
} // namespace
