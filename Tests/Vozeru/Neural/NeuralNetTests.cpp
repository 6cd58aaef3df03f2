// The two-phase step, gating by group, overrides, clamping, the monitor line, and the way
// managers, nets, bags, neurons and dendrites own and release one another.
#include "NeuralTestSupport.h"

#include "Core/Foundation/Random.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/TransferFunctionOffset.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace
{
// NaN compares unequal even to itself, so a row that expects it has to be checked with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Adds one helper to the shared world fixture: a neuron whose output is simply its summed signals
// plus its own offset.
class NeuralNetTest : public NeuralWorldTest
{
protected:
    // The neuron is unbound, so sums may pass 1 without being clamped. The offset goes on the
    // neuron, where it enters the input; the transfer function keeps its default offset of 0 and
    // hands that input on unchanged. With a signal of 0.5 and an offset of 0.25 the output is
    // 0.75.
    Neuron* Relay(const GCPtr<NeuralBag>& bag, double offset, const std::string& name = "")
    {
        Neuron* neuron = MakeNeuron(bag, new AccumulatorFunctionSum, new TransferFunctionOffset, false, name);
        neuron->SetOffset(offset);
        return neuron;
    }
};

// Two neurons feed each other, each adding its own offset: a in one place, b in another.
// Inside one net (one bag, two bags in either order), each step reads the other's output of
// the step before. Across two nets, the nets run one after the other, so the later net reads
// what the earlier one made in the same step.
enum class Layout
{
    OneBag,
    TwoBagsAFirst,
    TwoBagsBFirst,
    TwoNetsAFirst,
    TwoNetsBFirst,
};

// Indexes the names by the enum's value, so the array has to keep the order of Layout. GoogleTest
// wants such names to be unique and made of letters, digits and underscores.
std::string LayoutName(const ::testing::TestParamInfo<Layout>& info)
{
    const char* const names[] = {"OneBag", "TwoBagsAFirst", "TwoBagsBFirst", "TwoNetsAFirst",
                                 "TwoNetsBFirst"};
    return names[static_cast<int>(info.param)];
}

class FeedbackTest : public NeuralNetTest, public ::testing::WithParamInterface<Layout>
{
};

// Runs the same pair of neurons in five layouts. Nets and bags are made in a fixed order, and a
// layout only decides which of them holds a.
TEST_P(FeedbackTest, NeuronsFeedingEachOtherExchangeLastStepsOutputs)
{
    GCPtr<NeuralNet> firstNet = MakeNet();
    // The comparison relies on the two-net layouts standing last in the enum. For the other
    // layouts both handles name the same net, so the second bag lands beside the first.
    GCPtr<NeuralNet> secondNet = GetParam() >= Layout::TwoNetsAFirst ? MakeNet() : firstNet;
    GCPtr<NeuralBag> firstBag = MakeBag(firstNet);
    GCPtr<NeuralBag> secondBag = GetParam() == Layout::OneBag ? firstBag : MakeBag(secondNet);
    // Since firstNet is made before secondNet and firstBag before secondBag, putting a in the
    // first bag is what makes its bag or net come first in the walk.
    const bool aFirst = GetParam() != Layout::TwoBagsBFirst && GetParam() != Layout::TwoNetsBFirst;
    Neuron* a = Relay(aFirst ? firstBag : secondBag, 0.25);
    Neuron* b = Relay(aFirst ? secondBag : firstBag, 0.5);
    // The dendrites are not kept or deleted here: each is listed by the neurons at its ends and
    // goes when one of them is deleted.
    new Dendrite(a, b);
    new Dendrite(b, a);

    // Each row is {a, b} after one step. Step 1 sees no earlier output, giving 0.25 and 0.5. Step
    // 2 gives a = 0.5 + 0.25 and b = 0.25 + 0.5, both 0.75, and step 3 gives 1.0 and 1.25.
    const double oneNet[][2] = {{0.25, 0.5}, {0.75, 0.75}, {1.0, 1.25}, {1.5, 1.5}};
    // Here b already sees a's new output: step 1 gives a = 0.25, then b = 0.25 + 0.5 = 0.75. In
    // step 2 a reads that 0.75 and makes 1.0, and b follows with 1.5.
    const double aNetFirst[][2] = {{0.25, 0.75}, {1.0, 1.5}, {1.75, 2.25}, {2.5, 3.0}};
    // The mirror case: b = 0.5 comes first and a = 0.5 + 0.25 = 0.75 reads it in the same step.
    // Step 2 gives b = 1.25, then a = 1.5.
    const double bNetFirst[][2] = {{0.75, 0.5}, {1.5, 1.25}, {2.25, 2.0}, {3.0, 2.75}};
    // All three arrays have the same type, so the conditional yields a reference to one of them
    // and the loop below still knows its four rows. Changing the row count of just one would break
    // this.
    const auto& expected = GetParam() == Layout::TwoNetsAFirst   ? aNetFirst
                           : GetParam() == Layout::TwoNetsBFirst ? bNetFirst
                                                                 : oneNet;
    for (const auto& step : expected)
    {
        myManager->Update();
        EXPECT_DOUBLE_EQ(step[0], a->GetOutput());
        EXPECT_DOUBLE_EQ(step[1], b->GetOutput());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FeedbackTest,
                         ::testing::Values(Layout::OneBag, Layout::TwoBagsAFirst, Layout::TwoBagsBFirst,
                                           Layout::TwoNetsAFirst, Layout::TwoNetsBFirst),
                         LayoutName);

TEST_F(NeuralNetTest, ADendriteToItselfCountsTwice)
{
    // Listed once for each end, a self-link of weight w adds 2 w times the last output.
    Neuron* loop = Relay(MakeBag(MakeNet()), 0.5);
    (new Dendrite(loop, loop))->SetWeight(0.25);
    // The factor is 2 * 0.25 = 0.5, so each output is half the last plus 0.5: 0.5, 0.75, 0.875,
    // 0.9375. These values are exact in binary, which lets the test compare with EXPECT_EQ.
    const double expected[] = {0.5, 0.75, 0.875, 0.9375};
    for (double output : expected)
    {
        myManager->Update();
        EXPECT_EQ(output, loop->GetOutput());
    }
}

TEST_F(NeuralNetTest, NetUpdateRunsBothPhasesOfThatNetOnly)
{
    GCPtr<NeuralNet> net = MakeNet();
    GCPtr<NeuralNet> other = MakeNet();
    Neuron* mine = Relay(MakeBag(net), 1.0);
    Neuron* theirs = Relay(MakeBag(other), 1.0);
    // Steps one net directly, past the manager. An output of 1.0 needs both phases: the first puts
    // the offset into the input and the second turns that input into the output.
    net->Update();
    EXPECT_EQ(1.0, mine->GetOutput());
    EXPECT_EQ(0.0, theirs->GetOutput());
    // Stepping a net by itself leaves the manager's list as it was.
    EXPECT_EQ(2, static_cast<int>(myManager->GetNets().size()));
}

// A neuron runs if its group is 0 or equals the brain's current action; without a brain only group
// 0 runs. Each row builds its own net, steps it and looks for two signs that the neuron was
// skipped: an unchanged output and an input override still waiting.
TEST_F(NeuralNetTest, GroupsRunWithTheBrainsAction)
{
    // A group set after a step meets a net packed while all its neurons were "General".
    struct Row
    {
        const char* label;
        bool brain;
        const char* action;
        int group;
        bool afterAStep;
        bool runs;
    };
    // The brain is asked for "a", "b" and "c" in that order and "General" is 0, so "c" is action
    // 3. With it groups 0 and 3 run and group 2 does not; with "General" as the action, group 3 is
    // skipped too.
    const Row table[] = {
        {"action 3, group 0", true, "c", 0, false, true},
        {"action 3, group 3", true, "c", 3, false, true},
        {"action 3, group 2", true, "c", 2, false, false},
        {"action General, group 3", true, "General", 3, false, false},
        {"no brain, group 0", false, "", 0, false, true},
        {"no brain, group 3", false, "", 3, false, false},
        {"action 3, group 2 after a step", true, "c", 2, true, false},
        {"action 3, group 3 after a step", true, "c", 3, true, true},
        {"no brain, group 3 after a step", false, "", 3, true, false},
    };
    for (const Row& row : table)
    {
        GCPtr<NeuralNet> net = MakeNet();
        if (row.brain)
        {
            net->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
            // Asking for an unknown name makes the brain give it the next id, so the order of this
            // list fixes a = 1, b = 2, c = 3, on which the table's group numbers depend.
            for (const char* name : {"a", "b", "c"})
                net->GetHighLevelBrain()->GetGroupId(name);
            net->GetHighLevelBrain()->SetAction(row.action);
        }
        Neuron* neuron = Relay(MakeBag(net), 0.5);
        Relay(neuron->GetBag(), 0.0); // a neuron of group 0 beside it, so its net has one
        // The first step packs the net and leaves the output at 0.5. The override puts it back to
        // 0, and the second step uses that override up. Otherwise a skipped neuron would still
        // show 0.5 and the check for 0 below would fail.
        if (row.afterAStep)
        {
            myManager->Update();
            neuron->OverrideOutput(0.0);
            myManager->Update();
        }
        neuron->SetGroupId(row.group);
        neuron->OverrideInput(0.25); // a step that skips the neuron must not consume this
        myManager->Update();
        // An overridden input is taken as it is, without the neuron's offset of 0.5, so a neuron
        // that ran shows exactly 0.25.
        EXPECT_EQ(row.runs ? 0.25 : 0.0, neuron->GetOutput()) << row.label;
        EXPECT_EQ(!row.runs, neuron->IsInputOverridden()) << row.label;
        // Takes the row's net and all below it out of the manager, so that the next row's updates
        // step only its own net.
        net.DeleteObject();
    }
}

// Follows a pair of overrides through inactive steps into the first active one, using the shared
// log to tell which functions were called.
TEST_F(NeuralNetTest, InactiveNetChangesNothingAndKeepsItsOverrides)
{
    GCPtr<NeuralNet> net = MakeNet();
    std::vector<std::string> log;
    Neuron* neuron =
        MakeNeuron(MakeBag(net), new RecordingAccumulator(log, 0.5), new RecordingTransfer(log, 0.75));
    myManager->Update();
    neuron->OverrideInput(0.125);
    neuron->OverrideOutput(0.25);
    // The step above called both functions. Emptying the log here means that whatever appears
    // later comes from the steps under test.
    log.clear();

    net->SetActive(false);
    for (int i = 0; i < 3; ++i)
        myManager->Update();
    EXPECT_TRUE(log.empty());
    // An override shows in GetInput and GetOutput as soon as it is set, with no step in between,
    // and the flags stay up because no step has used them.
    EXPECT_EQ(0.125, neuron->GetInput());
    EXPECT_EQ(0.25, neuron->GetOutput());
    EXPECT_TRUE(neuron->IsInputOverridden());
    EXPECT_TRUE(neuron->IsOutputOverridden());

    net->SetActive(true);
    myManager->Update();
    EXPECT_TRUE(log.empty()) << "the waiting overrides take the first active step";
    EXPECT_EQ(0.125, neuron->GetInput());
    EXPECT_EQ(0.25, neuron->GetOutput());
    // The step before used up both overrides, so this one calls the accumulator and then the
    // transfer function again.
    myManager->Update();
    EXPECT_EQ((std::vector<std::string>{"accumulate", "transfer"}), log);
    EXPECT_EQ(0.75, neuron->GetOutput());
}

// Overrides input and output in turn. In each case one function is left out for a single step, the
// other is still called, and the next step is back to normal.
TEST_F(NeuralNetTest, OverridesLastOneStep)
{
    GCPtr<NeuralNet> net = MakeNet();
    std::vector<std::string> log;
    Neuron* neuron =
        MakeNeuron(MakeBag(net), new RecordingAccumulator(log, 0.5), new RecordingTransfer(log, 0.75));
    // Threshold and offset are nonzero so that the test can tell an overridden input, which skips
    // both, from an accumulated one, which has both applied.
    neuron->SetThreshold(0.125);
    neuron->SetOffset(0.0625);

    neuron->OverrideInput(3.0);
    myManager->Update();
    EXPECT_EQ((std::vector<std::string>{"transfer"}), log) << "the accumulator is skipped";
    EXPECT_EQ(3.0, neuron->GetInput());
    myManager->Update();
    // The accumulator's 0.5 less the threshold 0.125 plus the offset 0.0625 makes 0.4375.
    EXPECT_EQ(0.5 - 0.125 + 0.0625, neuron->GetInput()) << "then used again";

    log.clear();
    // Only the transfer function is left out; the input is still accumulated. MakeNeuron binds by
    // default, so the step brings 1.5 down to 1.0.
    neuron->OverrideOutput(1.5);
    myManager->Update();
    EXPECT_EQ((std::vector<std::string>{"accumulate"}), log) << "the transfer function is skipped";
    EXPECT_EQ(1.0, neuron->GetOutput()) << "an overridden output is still clamped";
    myManager->Update();
    EXPECT_EQ(0.75, neuron->GetOutput());
}

TEST_F(NeuralNetTest, OutputsClamp)
{
    struct Row
    {
        double value;
        bool bound;
        double output;
    };
    // A bound neuron keeps values from -1 to 1, both ends included, and turns NaN into -1. An
    // unbound one passes all of them through, NaN and the infinities too.
    const Row table[] = {
        {1.5, true, 1.0},  {1.0, true, 1.0},    {-1.0, true, -1.0},  {-1.5, true, -1.0},
        {0.5, true, 0.5},  {kNaN, true, -1.0},  {kInf, true, 1.0},   {-kInf, true, -1.0},
        {1.5, false, 1.5}, {-7.0, false, -7.0}, {kNaN, false, kNaN}, {kInf, false, kInf},
    };
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    for (const Row& row : table)
    {
        std::vector<std::string> log;
        Neuron* neuron = MakeNeuron(bag, nullptr, new RecordingTransfer(log, row.value), row.bound);
        // Runs the second phase alone on the bag. No input is needed, because the recording
        // function answers row.value whatever it is given.
        bag->Transfer();
        if (std::isnan(row.output))
            EXPECT_TRUE(std::isnan(neuron->GetOutput())) << row.value;
        else
            EXPECT_EQ(row.output, neuron->GetOutput()) << row.value << (row.bound ? " bound" : " unbound");
        // The neuron has to go before the row ends. Its transfer function holds a reference to
        // this row's log, and if the neuron stayed in the bag, the next row's Transfer would write
        // to a vector that no longer exists.
        delete neuron;
    }
}

// Without an accumulator the sum counts as 0, so the input is 0 - 0.5 + 0.25 = -0.25. Without a
// transfer function the output is a fixed constant that does not depend on that input. The second
// pass shows that nothing builds up from step to step.
TEST_F(NeuralNetTest, NeuronWithoutFunctions)
{
    Neuron* neuron = MakeNeuron(MakeBag(MakeNet()), nullptr, nullptr, true, "bare");
    neuron->SetThreshold(0.5);
    neuron->SetOffset(0.25);
    EXPECT_FALSE(neuron->HasFunctions());
    for (int i = 0; i < 2; ++i)
    {
        myManager->Update();
        EXPECT_EQ(-0.25, neuron->GetInput());
        EXPECT_EQ(6.660000053670956e-07, neuron->GetOutput());
    }
}

// Only neurons with the monitor set write a line, one for each step and in bag order, holding the
// name and the output with six decimals.
TEST_F(NeuralNetTest, MonitoredNeuronTracesItsLine)
{
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    Neuron* knee = MakeNeuron(bag, nullptr, new TransferFunctionOffset, false, "knee");
    knee->SetOffset(0.5);
    knee->SetMonitor(true);
    MakeNeuron(bag, nullptr, nullptr, false, "quiet");
    // The percent sign in the name checks that a name is written as plain text and not read as a
    // format.
    Neuron* odd = MakeNeuron(bag, nullptr, nullptr, false, "100%s");
    odd->SetMonitor(true);

    // The sink is handed to nobody: it receives the traces from its construction on. Making it
    // just before the step keeps earlier lines out.
    RecordingSink sink;
    myManager->Update();
    // An ASSERT, because the lines below index into the recorded texts and must not run if any are
    // lacking.
    ASSERT_EQ(2u, sink.myTexts.size());
    EXPECT_EQ("[ unknownAgentMonitor ]", sink.myChannels[0]);
    EXPECT_EQ("vanescope neural_monitor%x \"%s\" knee 0.500000\n", sink.myTexts[0]);
    // This neuron has no transfer function, so it gives the fixed output 6.66e-07, which rounds to
    // 0.000001 at six decimals.
    EXPECT_EQ("vanescope neural_monitor%x \"%s\" 100%s 0.000001\n", sink.myTexts[1]);
}

// A neuron is looked up by the name it reports: its own name if it has one, else its number as
// text, else the empty string. The search is in bag order and is case-sensitive.
TEST_F(NeuralNetTest, NamesAndNumbers)
{
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    Neuron* unnamed = MakeNeuron(bag, nullptr, nullptr);
    Neuron* knee = MakeNeuron(bag, nullptr, nullptr, true, "knee");
    Neuron* secondKnee = MakeNeuron(bag, nullptr, nullptr, true, "knee");
    Neuron* numbered = MakeNeuron(bag, nullptr, nullptr);

    EXPECT_EQ(knee, bag->FindNeuron("knee")) << "the first of that name";
    EXPECT_EQ(nullptr, bag->FindNeuron("Knee"));
    // Two neurons have neither name nor number at this point, and the earlier one in the bag is
    // found.
    EXPECT_EQ(unnamed, bag->FindNeuron(""));
    EXPECT_TRUE(bag->HasNeuron("knee"));
    EXPECT_FALSE(bag->HasNeuron("hip"));

    int number = 0;
    EXPECT_FALSE(numbered->GetNumber(number));
    EXPECT_TRUE(numbered->SetNumber(42));
    // SetNumber answers whether the number was taken. A refused call leaves the first in place, so
    // the neuron still reports 42 below.
    EXPECT_FALSE(numbered->SetNumber(7)) << "only the first number is kept";
    EXPECT_TRUE(numbered->GetNumber(number));
    EXPECT_EQ(42, number);
    EXPECT_EQ("42", numbered->GetName());
    EXPECT_EQ(numbered, bag->FindNeuron("42"));
    // The number is stored, but GetName goes on giving the name as long as there is one.
    secondKnee->SetNumber(5);
    EXPECT_EQ("knee", secondKnee->GetName()) << "a name wins over the number";
}

// SetParameter passes the name and value to both functions, the accumulator before the transfer
// function, and each picks the names it knows.
TEST_F(NeuralNetTest, ParametersReachTheAccumulatorFirst)
{
    // Declared before the neuron, so it is destroyed after it; the recording functions hold a
    // reference to it.
    std::vector<std::string> log;
    Neuron recorded(new RecordingAccumulator(log, 0.0), new RecordingTransfer(log, 0.0), true);
    recorded.SetParameter("phase", 1.0);
    EXPECT_EQ((std::vector<std::string>{"accumulator phase", "transfer phase"}), log);

    // Kept as a pointer of its own type so that the test can read back the phase and the frequency
    // after the neuron has passed the parameters on.
    auto* sine = new TransferFunctionSine;
    Neuron neuron(new AccumulatorFunctionSum, sine, true);
    neuron.SetParameter("phase", 0.5);
    // The sine function knows no such name, so the phase set just before and the default frequency
    // of 1 both stay.
    neuron.SetParameter("time", 0.5);
    EXPECT_EQ(0.5, sine->GetPhase());
    EXPECT_EQ(1.0, sine->GetFrequency());
    Neuron bare(nullptr, nullptr, true);
    bare.SetParameter("phase", 1.0); // nothing to reach
}

TEST_F(NeuralNetTest, GroupNamesGoThroughTheBrain)
{
    GCPtr<NeuralNet> net = MakeNet();
    Neuron* neuron = MakeNeuron(MakeBag(net), nullptr, nullptr);
    neuron->SetGroup("legs");
    EXPECT_EQ(0, neuron->GetGroupId()) << "without a brain every group is General";
    // The id is stored even without a brain, yet the name stays General since there is nothing to
    // look it up in.
    neuron->SetGroupId(4);
    EXPECT_EQ("General", neuron->GetGroupName());

    net->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
    // The same call that gave 0 above now gives 1, the first id after General, because the name is
    // new to this brain.
    neuron->SetGroup("legs");
    EXPECT_EQ(1, neuron->GetGroupId());
    EXPECT_EQ("legs", neuron->GetGroupName());
    // SetGroupId does not check the id against the brain; it shows only as an empty name when it
    // is asked for.
    neuron->SetGroupId(9);
    EXPECT_EQ("", neuron->GetGroupName()) << "an id the brain never gave";

    // A neuron reaches the brain through its bag and that bag's net. This one is in no bag, so
    // both calls that need the brain throw.
    Neuron loose(nullptr, nullptr, true);
    EXPECT_THROW(loose.SetGroup("legs"), Exception);
    EXPECT_THROW(loose.GetGroupName(), Exception);
}

// A dendrite is listed once for each end, in the order of attachment. Moving an end takes it off
// the old neuron's list and puts it on the new one's, and deleting a neuron deletes whatever it
// still lists.
TEST_F(NeuralNetTest, DendritesAreListedByBothEnds)
{
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    Neuron* a = MakeNeuron(bag, nullptr, nullptr);
    Neuron* b = MakeNeuron(bag, nullptr, nullptr);
    Neuron* c = MakeNeuron(bag, nullptr, nullptr);
    auto* ab = new Dendrite(a, b);
    auto* self = new Dendrite(a, a);
    EXPECT_EQ((std::vector<Dendrite*>{ab, self, self}), a->GetDendrites());
    // Listed twice, the dendrite to itself comes in twice and goes out once.
    EXPECT_EQ((std::vector<Dendrite*>{self, self}), a->GetIncomingDendrites());
    // The dendrite to itself counts once here, while the one to b appears only as outgoing.
    EXPECT_EQ((std::vector<Dendrite*>{ab, self}), a->GetOutgoingDendrites());
    EXPECT_TRUE(ab->IsConnected());
    EXPECT_EQ(1.0, ab->GetWeight());

    ab->SetSource(c);
    EXPECT_FALSE(a->HasDendrite(ab));
    EXPECT_TRUE(c->HasDendrite(ab));
    // A null end is allowed: the dendrite leaves b's list and stops being connected, but it lives
    // on and can be attached again.
    ab->SetDestination(nullptr);
    EXPECT_FALSE(b->HasDendrite(ab));
    EXPECT_FALSE(ab->IsConnected());
    ab->SetDestination(b);

    // Overriding gives c an output without a step, so the signal can be read at once: 0.5 * 0.5 =
    // 0.25.
    c->OverrideOutput(0.5);
    ab->SetWeight(0.5);
    EXPECT_EQ(0.25, ab->GetSignal());

    delete a; // takes the self dendrite, listed twice, with it
    EXPECT_EQ((std::vector<Dendrite*>{ab}), b->GetDendrites());
    // The source of ab was moved from a to c above. That is why deleting a left it alone and
    // deleting c now takes it off b's list.
    delete c;
    EXPECT_TRUE(b->GetDendrites().empty());
    EXPECT_EQ(1, bag->GetNumNeurons());

    Dendrite unattached(nullptr, nullptr);
    EXPECT_EQ(0.0, unattached.GetSignal());
}

// Changes one link after each step and checks that the next step already uses the change, so
// nothing packed from the earlier dendrites may linger.
TEST_F(NeuralNetTest, TheStepFollowsEveryChangeToADendrite)
{
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    Neuron* a = Relay(bag, 1.0);
    Neuron* c = Relay(bag, 2.0);
    Neuron* b = Relay(bag, 0.0);
    auto* link = new Dendrite(a, b);
    // Two steps are needed: in the first, b still reads a's output from before it, which is 0. The
    // second brings a's 1.0 across.
    myManager->Update();
    myManager->Update();
    EXPECT_EQ(1.0, b->GetOutput());
    link->SetWeight(3.0);
    myManager->Update();
    EXPECT_EQ(3.0, b->GetOutput());
    // c has had its output of 2.0 since the first step, so one step is enough: 2.0 * 3.0 = 6.0.
    link->SetSource(c);
    myManager->Update();
    EXPECT_EQ(6.0, b->GetOutput());
    link->SetSource(nullptr);
    myManager->Update();
    EXPECT_EQ(0.0, b->GetOutput()) << "no source, no signal";
    link->SetSource(a);
    // The link now runs from a to c with weight 3, so c gives 1.0 * 3.0 + 2.0 = 5.0 and b, with
    // nothing coming in, falls to its offset of 0.
    link->SetDestination(c);
    myManager->Update();
    EXPECT_EQ(0.0, b->GetOutput());
    EXPECT_EQ(5.0, c->GetOutput());
    delete a; // the dendrite goes with its source
    myManager->Update();
    EXPECT_EQ(2.0, c->GetOutput());
}

// A dendrite to itself sits twice on one list, so moving one end has to take off just one of the
// two entries.
TEST_F(NeuralNetTest, MovingAnEndOfADendriteToItself)
{
    GCPtr<NeuralBag> bag = MakeBag(MakeNet());
    Neuron* a = MakeNeuron(bag, nullptr, nullptr);
    Neuron* b = MakeNeuron(bag, nullptr, nullptr);
    auto* loop = new Dendrite(a, a);
    loop->SetDestination(b);
    EXPECT_EQ((std::vector<Dendrite*>{loop}), a->GetDendrites());
    EXPECT_TRUE(a->GetIncomingDendrites().empty());
    EXPECT_EQ((std::vector<Dendrite*>{loop}), a->GetOutgoingDendrites());
    EXPECT_EQ((std::vector<Dendrite*>{loop}), b->GetIncomingDendrites());

    // Back at a with both ends, then the source leaves: a is left with one entry, this time as the
    // destination.
    loop->SetDestination(a);
    loop->SetSource(b);
    EXPECT_EQ((std::vector<Dendrite*>{loop}), a->GetIncomingDendrites());
    EXPECT_TRUE(a->GetOutgoingDendrites().empty());

    // Taken off one listing by hand, a dendrite to itself still comes in; off both, not.
    loop->SetSource(a);
    a->RemoveDendrite(loop);
    EXPECT_EQ((std::vector<Dendrite*>{loop}), a->GetIncomingDendrites());
    a->RemoveDendrite(loop);
    EXPECT_TRUE(a->GetIncomingDendrites().empty());
    // Both entries were removed by hand, so no neuron lists the dendrite any longer. The test
    // clears its ends and deletes it itself.
    loop->SetSource(nullptr);
    loop->SetDestination(nullptr);
    delete loop;
}

// Splits two bags off a net in one call. A dendrite is deleted only if it runs from a neuron that
// stays in the net to one that leaves. Links going out, links inside a bag and links between the
// two leaving bags are kept.
TEST_F(NeuralNetTest, RemoveBagsCutsTheDendritesComingIn)
{
    GCPtr<NeuralNet> net = MakeNet();
    GCPtr<NeuralBag> body = MakeBag(net);
    GCPtr<NeuralBag> leg = MakeBag(net);
    GCPtr<NeuralBag> other = MakeBag(net);
    Neuron* hip = MakeNeuron(body, nullptr, nullptr, true, "hip");
    Neuron* spine = MakeNeuron(body, nullptr, nullptr, true, "spine");
    Neuron* knee = MakeNeuron(leg, nullptr, nullptr, true, "knee");
    Neuron* foot = MakeNeuron(leg, nullptr, nullptr, true, "foot");
    Neuron* tail = MakeNeuron(other, nullptr, nullptr, true, "tail");
    auto* hipToKnee = new Dendrite(hip, knee);   // comes in: deleted
    auto* kneeToHip = new Dendrite(knee, hip);   // goes out: stays
    auto* kneeToFoot = new Dendrite(knee, foot); // inside: stays
    auto* footToFoot = new Dendrite(foot, foot); // inside, listed twice: stays
    auto* hipToSpine = new Dendrite(hip, spine); // elsewhere: stays
    auto* tailToKnee = new Dendrite(tail, knee); // comes in from the other split bag: stays
    EXPECT_EQ(5, net->GetNumNeurons());

    net->RemoveBags({leg, other});
    EXPECT_EQ(2, net->GetNumNeurons());
    EXPECT_EQ((std::vector<GCPtr<NeuralBag>>{body}), net->GetBags());
    EXPECT_FALSE(leg->GetNet().IsValid());
    EXPECT_FALSE(other->GetNet().IsValid());
    // hipToKnee has been deleted by now; it serves only as an address to look for and must not be
    // dereferenced.
    EXPECT_FALSE(hip->HasDendrite(hipToKnee));
    EXPECT_EQ((std::vector<Dendrite*>{kneeToHip, kneeToFoot, tailToKnee}), knee->GetDendrites());
    EXPECT_EQ((std::vector<Dendrite*>{kneeToHip, hipToSpine}), hip->GetDendrites());
    EXPECT_EQ((std::vector<Dendrite*>{kneeToFoot, footToFoot, footToFoot}), foot->GetDendrites());

    // Out of its net and released by its segment, a bag goes, and its neurons' dendrites
    // with it, although its neurons link back to it.
    leg.Reset();
    EXPECT_EQ((std::vector<Dendrite*>{hipToSpine}), hip->GetDendrites());
    // The dendrite from tail to knee went with knee, but tail itself stays, since its bag is still
    // held here.
    EXPECT_EQ(1, other->GetNumNeurons());

    net->RemoveBags({body, other}); // a bag no longer in the net is skipped
    EXPECT_TRUE(net->GetBags().empty());

    GCPtr<NeuralBag> dead = MakeBag(net);
    // The handle now refers to a deleted bag. RemoveBags throws on that, whereas a live bag from
    // elsewhere is merely skipped.
    dead.DeleteObject();
    EXPECT_THROW(net->RemoveBags({dead}), Exception);
}

TEST_F(NeuralNetTest, RemoveBagAndRemoveNeuron)
{
    GCPtr<NeuralNet> net = MakeNet();
    GCPtr<NeuralBag> bag = MakeBag(net);
    GCPtr<NeuralBag> stranger = MakeBag(MakeNet());
    // The bag belongs to another net, so the call changes neither: this net keeps its bag and the
    // stranger keeps its net.
    net->RemoveBag(stranger);
    EXPECT_EQ(1u, net->GetBags().size());
    EXPECT_TRUE(stranger->GetNet().IsValid());

    Neuron* first = MakeNeuron(bag, nullptr, nullptr, true, "first");
    Neuron* second = MakeNeuron(bag, nullptr, nullptr, true, "second");
    // Removing does not delete: the neuron is now in no bag, and the test is responsible for it
    // until SetBag gives it a new owner.
    bag->RemoveNeuron(first);
    EXPECT_EQ((std::vector<Neuron*>{second}), bag->GetNeurons());
    EXPECT_FALSE(first->GetBag().IsValid()) << "a neuron taken out is in no bag";
    first->SetBag(stranger);
    EXPECT_TRUE(stranger->ContainsNeuron(first));
    // A neuron still in a bag can be moved directly; SetBag takes it out of the old one and
    // appends it to the new.
    second->SetBag(stranger);
    EXPECT_EQ(0, bag->GetNumNeurons());
    EXPECT_EQ((std::vector<Neuron*>{first, second}), stranger->GetNeurons());

    net->RemoveBag(bag);
    EXPECT_TRUE(net->GetBags().empty());
    EXPECT_FALSE(bag->GetNet().IsValid());
}

TEST_F(NeuralNetTest, ForcedDeletionTakesEverythingBelow)
{
    GCPtr<NeuralNet> net = MakeNet();
    GCPtr<NeuralNet> survivor = MakeNet();
    GCPtr<NeuralBag> bag = MakeBag(net);
    GCPtr<NeuralBag> otherBag = MakeBag(survivor);
    Neuron* inside = MakeNeuron(bag, nullptr, nullptr);
    Neuron* outside = MakeNeuron(otherBag, nullptr, nullptr);
    new Dendrite(inside, outside);

    // Deletes the net although handles to it and to its bag are still held. Those handles turn
    // invalid instead of dangling, and the dendrite that crossed into the surviving net leaves the
    // list of the neuron there.
    net.DeleteObject(); // as when its agent goes
    EXPECT_FALSE(net.IsValid());
    EXPECT_FALSE(bag.IsValid());
    EXPECT_TRUE(outside->GetDendrites().empty());
    EXPECT_EQ((std::vector<GCPtr<NeuralNet>>{survivor}), myManager->GetNets());
    EXPECT_THROW(MakeBag(net), Exception);

    bag = MakeBag(survivor);
    otherBag.DeleteObject(); // as when its segment goes
    EXPECT_EQ((std::vector<GCPtr<NeuralBag>>{bag}), survivor->GetBags());

    // Dropping the manager's handle deletes its nets and bags even though this test still holds
    // handles to them. The fixture's scope is still open, yet no manager is current any more.
    myManager.Reset(); // the world goes
    EXPECT_FALSE(survivor.IsValid());
    EXPECT_FALSE(bag.IsValid());
    EXPECT_EQ(nullptr, NeuralManager::GetCurrent());
}

// Uses no fixture, because NeuralWorldTest would already have made a manager current. A net joins
// the manager that is current when it is built and stays with it after the scope ends.
TEST(NeuralManagerTest, NetsNeedACurrentManager)
{
    ASSERT_EQ(nullptr, NeuralManager::GetCurrent());
    EXPECT_THROW(new NeuralNet, Exception);

    GCPtr<NeuralManager> first(new NeuralManager);
    GCPtr<NeuralManager> second(new NeuralManager);
    GCPtr<NeuralNet> net;
    {
        NeuralManager::CurrentScope scope(first.Get());
        {
            // Scopes nest: this one puts the second manager on top, so the net joins it, and its
            // end brings the first one back.
            NeuralManager::CurrentScope inner(second.Get());
            net = GCPtr<NeuralNet>(new NeuralNet);
        }
        EXPECT_EQ(first.Get(), NeuralManager::GetCurrent());
    }
    EXPECT_EQ(nullptr, NeuralManager::GetCurrent());
    EXPECT_EQ(second.Get(), net->GetManager());
    EXPECT_TRUE(first->GetNets().empty());
    EXPECT_EQ(1u, second->GetNets().size());
}

TEST(NeuralManagerTest, NetsAndBagsNeedNoHandleOfTheirOwn)
{
    GCPtr<NeuralManager> manager(new NeuralManager);
    NeuralManager::CurrentScope scope(manager.Get());
    // The manager's list keeps the net alive, the net's list keeps the bag, and the bag owns the
    // neuron. The raw pointers therefore stay valid as long as the manager does.
    auto* net = new NeuralNet;
    auto* bag = new NeuralBag(manager->GetNets().front());
    (new Neuron(nullptr, nullptr, true))->SetBag(net->GetBags().front());
    manager->Update();
    EXPECT_EQ(1, net->GetNumNeurons());
    EXPECT_EQ(kNeuronNoTransferOutput, bag->GetNeurons().front()->GetOutput());
}

// Random worlds of many nets and bags, stepped by the manager and by a plain reference
// that recomputes each net from the dendrite lists alone: every output must match to the
// bit, whatever the number of nets and bags the step walks and reads ahead through, and
// with bags of no neurons (a segment without any) between the others.
struct WorldShape
{
    int nets;
    int bagsPerNet;
    int neuronsPerBag;
    // Both ends are drawn at random, so a net may hold several dendrites between the same pair and
    // some from a neuron to itself.
    int dendritesPerNet;
    bool emptyBagsBetween = false;
};

class RandomWorldTest : public NeuralWorldTest, public ::testing::WithParamInterface<WorldShape>
{
protected:
    // The net's outputs after one step, from the outputs before it, in bag and list order.
    static std::vector<double> ReferenceStep(const NeuralNet& net)
    {
        std::vector<const Neuron*> neurons;
        for (const GCPtr<NeuralBag>& bag : net.GetBags())
            neurons.insert(neurons.end(), bag->GetNeurons().begin(), bag->GetNeurons().end());
        // All inputs are taken before any output is worked out, and nothing is written back to the
        // neurons. Each sum therefore reads the outputs of the step before, as the first phase
        // does.
        std::vector<double> inputs;
        for (const Neuron* neuron : neurons)
        {
            // Floating-point addition depends on its order. To match to the bit, the sum has to
            // follow the incoming list and then take threshold and offset in this order.
            double sum = 0.0;
            for (const Dendrite* dendrite : neuron->GetIncomingDendrites())
                sum += dendrite->GetSource()->GetOutput() * dendrite->GetWeight();
            inputs.push_back(sum - neuron->GetThreshold() + neuron->GetOffset());
        }
        std::vector<double> outputs;
        for (std::size_t i = 0; i < neurons.size(); ++i)
        {
            // Calls the neuron's own function, so that function is evaluated twice for each step.
            // This works for sine and offset, which carry nothing from call to call; a latch or
            // spike would be advanced by the reference.
            double output = neurons[i]->GetTransferFunction()->Evaluate(inputs[i]);
            // The clamp applies to every neuron, because the test makes them all bound. NaN fails
            // the first test and is turned into -1 by the second.
            if (output > 1.0)
                output = 1.0;
            if (output < -1.0 || std::isnan(output))
                output = -1.0;
            outputs.push_back(output);
        }
        return outputs;
    }
};

TEST_P(RandomWorldTest, StepMatchesAPlainReference)
{
    const WorldShape shape = GetParam();
    // A fixed seed makes a shape's world the same in each run, so a failure can be repeated.
    SeedRandom(7);
    // The remainder keeps the index below count, which must not be 0; every shape below has at
    // least one neuron in a net.
    const auto pick = [](int count) { return ((NextRandom() << 15) | NextRandom()) % count; };
    for (int n = 0; n < shape.nets; ++n)
    {
        GCPtr<NeuralNet> net = MakeNet();
        std::vector<Neuron*> neurons;
        for (int b = 0; b < shape.bagsPerNet; ++b)
        {
            if (shape.emptyBagsBetween)
                MakeBag(net);
            GCPtr<NeuralBag> bag = MakeBag(net);
            for (int i = 0; i < shape.neuronsPerBag; ++i)
            {
                const int k = static_cast<int>(neurons.size());
                // Neurons alternate between offset and sine. The cast gives the conditional a
                // common type, as the two function classes are related only through their
                // interface.
                TransferFunctionInterface* transfer =
                    k % 2 ? new TransferFunctionSine
                          : static_cast<TransferFunctionInterface*>(new TransferFunctionOffset);
                Neuron* neuron = MakeNeuron(bag, new AccumulatorFunctionSum, transfer);
                // Offsets run through -0.2 to 0.2 in steps of 0.1 and thresholds through 0, 0.01
                // and 0.02, so the pairs repeat only after 15 neurons.
                neuron->SetOffset(0.1 * (k % 5) - 0.2);
                neuron->SetThreshold(0.01 * (k % 3));
                neurons.push_back(neuron);
            }
        }
        for (int d = 0; d < shape.dendritesPerNet; ++d)
        {
            const int source = pick(static_cast<int>(neurons.size()));
            auto* dendrite = new Dendrite(neurons[source], neurons[pick(static_cast<int>(neurons.size()))]);
            // Maps a draw of 0 to a weight of -1 and a draw of kRandomMaximum to 1.
            dendrite->SetWeight(NextRandom() / static_cast<double>(kRandomMaximum) * 2.0 - 1.0);
        }
    }

    // All outputs start at 0, so signals between neurons first count in the second step.
    for (int step = 0; step < 4; ++step)
    {
        // Nets share no neurons, so each net's reference can be taken before the step.
        std::vector<std::vector<double>> expected;
        for (const GCPtr<NeuralNet>& net : myManager->GetNets())
            expected.push_back(ReferenceStep(*net));
        myManager->Update();
        for (std::size_t n = 0; n < expected.size(); ++n)
        {
            // Counts on across the bags of one net, in the same order in which ReferenceStep
            // strung their neurons together.
            std::size_t i = 0;
            for (const GCPtr<NeuralBag>& bag : myManager->GetNets()[n]->GetBags())
                for (const Neuron* neuron : bag->GetNeurons())
                    ASSERT_EQ(neuron->GetOutput(), expected[n][i++])
                        << "step " << step << ", net " << n << ", neuron " << i - 1;
        }
    }
}

// The shapes run from one neuron, whose only dendrite must lead to itself, to 40 nets of 100
// neurons with 1000 dendrites each. One has no dendrites at all, and the last puts an empty bag
// before each filled one.
INSTANTIATE_TEST_SUITE_P(Shapes, RandomWorldTest,
                         ::testing::Values(WorldShape{1, 1, 1, 1}, WorldShape{1, 1, 50, 400},
                                           WorldShape{1, 10, 30, 3000}, WorldShape{2, 3, 4, 30},
                                           WorldShape{40, 10, 10, 1000}, WorldShape{7, 1, 3, 0},
                                           WorldShape{3, 4, 5, 60, true}));
