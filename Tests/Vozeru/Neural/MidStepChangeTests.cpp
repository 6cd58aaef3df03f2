// Functions that change their net while a step runs: the rest of the step sees each change
// as a walk over the bags' lists would, whichever phase the change comes in, and a neuron that
// a function takes out of its net still gets that function's result.
#include "NeuralTestSupport.h"

#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/TransferFunctionOffset.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Logs its neuron's name in the phase it belongs to, and runs its change once, the first
// time it is called.
class ChangingFunction
{
public:
    ChangingFunction(std::vector<std::string>& log, std::string name) : myLog(log), myName(std::move(name)) {}
    void SetChange(std::function<void()> change) { myChange = std::move(change); }

protected:
    void Run()
    {
        myLog.push_back(myName);
        if (myChange)
            std::exchange(myChange, nullptr)();
    }

private:
    std::vector<std::string>& myLog;
    std::string myName;
    std::function<void()> myChange;
};

struct ChangingAccumulator : AccumulatorFunction, ChangingFunction
{
    using ChangingFunction::ChangingFunction;
    double Update() override
    {
        Run();
        return 0.5;
    }
};

struct ChangingTransfer : TransferFunctionInterface, ChangingFunction
{
    using ChangingFunction::ChangingFunction;
    double Evaluate(double input) override
    {
        Run();
        return input;
    }
};
} // namespace

// Bag one holds a, b, c; bag two holds d, e. The change is a's, in the phase given.
class MidStepChangeTest : public NeuralWorldTest
{
public:
    MidStepChangeTest() : myNet(MakeNet()), myFirst(MakeBag(myNet)), mySecond(MakeBag(myNet))
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            Add(name[0] < 'd' ? myFirst : mySecond, name);
    }

    Neuron* Add(const GCPtr<NeuralBag>& bag, const std::string& name)
    {
        auto* accumulator = new ChangingAccumulator(myAccumulated, name);
        auto* transfer = new ChangingTransfer(myTransferred, name);
        Neuron* neuron = MakeNeuron(bag, accumulator, transfer, false, name);
        myAccumulators[name] = accumulator;
        myTransfers[name] = transfer;
        myNeurons[name] = neuron;
        return neuron;
    }
    GCPtr<NeuralBag> AddBag() { return MakeBag(myNet); }
    void Delete(const std::string& name)
    {
        delete myNeurons[name];
        myNeurons.erase(name);
    }

    GCPtr<NeuralNet> myNet;
    GCPtr<NeuralBag> myFirst;
    GCPtr<NeuralBag> mySecond;
    std::map<std::string, ChangingAccumulator*> myAccumulators;
    std::map<std::string, ChangingTransfer*> myTransfers;
    std::map<std::string, Neuron*> myNeurons;
    std::vector<std::string> myAccumulated;
    std::vector<std::string> myTransferred;
};

TEST_F(MidStepChangeTest, TheRestOfTheStepFollowsTheBagsLists)
{
    using Logs = std::vector<std::string>;
    struct Row
    {
        const char* label;
        bool inAccumulate;
        std::function<void(MidStepChangeTest&)> change;
        Logs accumulated;
        Logs transferred;
    };
    const Row table[] = {
        {"a later neuron of the bag leaves it",
         false,
         [](MidStepChangeTest& t) { t.myFirst->RemoveNeuron(t.myNeurons["c"]); },
         {"a", "b", "c", "d", "e"},
         {"a", "b", "d", "e"}},
        {"the next neuron is deleted",
         false,
         [](MidStepChangeTest& t) { t.Delete("b"); },
         {"a", "b", "c", "d", "e"},
         {"a", "c", "d", "e"}},
        {"a neuron of the next bag moves to the end of this one",
         false,
         [](MidStepChangeTest& t) { t.myNeurons["d"]->SetBag(t.myFirst); },
         {"a", "b", "c", "d", "e"},
         {"a", "b", "c", "d", "e"}},
        {"a neuron of the next bag moves to this one",
         true,
         [](MidStepChangeTest& t) { t.myNeurons["e"]->SetBag(t.myFirst); },
         {"a", "b", "c", "e", "d"},
         {"a", "b", "c", "e", "d"}},
        {"a neuron joins the next bag",
         true,
         [](MidStepChangeTest& t) { t.Add(t.mySecond, "f"); },
         {"a", "b", "c", "d", "e", "f"},
         {"a", "b", "c", "d", "e", "f"}},
        {"a neuron of the next bag is deleted",
         true,
         [](MidStepChangeTest& t) { t.Delete("d"); },
         {"a", "b", "c", "e"},
         {"a", "b", "c", "e"}},
        {"a bag joins the net",
         false,
         [](MidStepChangeTest& t) { t.Add(t.AddBag(), "f"); },
         {"a", "b", "c", "d", "e"},
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (const Row& row : table)
    {
        SCOPED_TRACE(row.label);
        myManager->Update(); // the net packed, as it is between structural changes
        myAccumulated.clear();
        myTransferred.clear();
        auto change = [this, &row] { row.change(*this); };
        if (row.inAccumulate)
            myAccumulators["a"]->SetChange(change);
        else
            myTransfers["a"]->SetChange(change);
        myManager->Update();
        EXPECT_EQ(row.accumulated, myAccumulated);
        EXPECT_EQ(row.transferred, myTransferred);
        // The step after runs the changed net whole, from its repacked lists.
        myAccumulated.clear();
        myManager->Update();
        std::vector<std::string> live;
        for (const GCPtr<NeuralBag>& bag : myNet->GetBags())
            for (const Neuron* neuron : bag->GetNeurons())
                live.push_back(neuron->GetName());
        EXPECT_EQ(live, myAccumulated);

        for (auto& [name, neuron] : myNeurons)
            if (!neuron->GetBag().IsValid())
                delete neuron;
        myNet.DeleteObject();
        myNeurons.clear();
        myNet = MakeNet();
        myFirst = MakeBag(myNet);
        mySecond = MakeBag(myNet);
        for (const char* name : {"a", "b", "c", "d", "e"})
            Add(name[0] < 'd' ? myFirst : mySecond, name);
    }
}

TEST_F(MidStepChangeTest, ANeuronTakenOutOfItsNetKeepsItsFunctionsResult)
{
    Neuron* a = myNeurons["a"];
    a->SetOffset(0.25);
    a->SetThreshold(0.5);
    myManager->Update();
    // In the accumulate phase a leaves, so its input lands in its own state, not the net's copy.
    myAccumulators["a"]->SetChange([&] { myFirst->RemoveNeuron(a); });
    myManager->Update();
    EXPECT_FALSE(myFirst->ContainsNeuron(a));
    EXPECT_EQ(0.5 - 0.5 + 0.25, a->GetInput());
    EXPECT_EQ(0.25, a->GetOffset());
    a->SetOffset(1.0);
    a->Accumulate();
    EXPECT_EQ(0.5 - 0.5 + 1.0, a->GetInput());
    delete a;

    myNeurons.erase("a");

    // The same in the transfer phase; a function that overrides the input of a neuron still to
    // run sets it for that neuron's next step.
    Neuron* b = myNeurons["b"];
    Neuron* d = myNeurons["d"];
    myTransfers["b"]->SetChange([&] { myFirst->RemoveNeuron(b); });
    myTransfers["d"]->SetChange([&] { d->OverrideInput(2.0); });
    myManager->Update();
    EXPECT_FALSE(myFirst->ContainsNeuron(b));
    EXPECT_EQ(0.5, b->GetOutput());
    EXPECT_TRUE(d->IsInputOverridden());
    EXPECT_EQ(2.0, d->GetInput());
    myManager->Update();
    EXPECT_FALSE(d->IsInputOverridden());
    EXPECT_EQ(2.0, d->GetOutput());
    delete b;
}

TEST_F(MidStepChangeTest, AWeightChangedMidStepReachesTheNeuronsStillToAccumulate)
{
    auto* sum = MakeNeuron(mySecond, new AccumulatorFunctionSum, new TransferFunctionOffset, false, "sum");
    auto* dendrite = new Dendrite(myNeurons["d"], sum);
    dendrite->SetWeight(2.0);
    myManager->Update(); // d's output: its input, 0.5
    myAccumulators["a"]->SetChange([&] { dendrite->SetWeight(3.0); });
    myManager->Update();
    EXPECT_EQ(0.5 * 3.0, sum->GetInput());
}
