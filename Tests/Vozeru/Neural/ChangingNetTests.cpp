// Nets of every transfer and accumulator kind that change between steps: dendrites and
// neurons made, moved and deleted, bags made, switched and split off, groups, parameters,
// overrides. Each change is made alike in two twin worlds; the manager steps the first, and a
// plain reference steps the second from the definition of a step (every running neuron
// accumulates from the outputs before the step, then every one transfers, net after net). The
// inputs and outputs of the two must agree to the bit after every step.
#include "NeuralTestSupport.h"

#include "Core/Foundation/Random.h"
#include "Core/Geometry/Spot.h"
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionSumMidPoint.h"
#include "Vozeru/Neural/AccumulatorFunctionTarget.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionInvert.h"
#include "Vozeru/Neural/TransferFunctionLatch.h"
#include "Vozeru/Neural/TransferFunctionMap.h"
#include "Vozeru/Neural/TransferFunctionMaxVel.h"
#include "Vozeru/Neural/TransferFunctionOffset.h"
#include "Vozeru/Neural/TransferFunctionScale.h"
#include "Vozeru/Neural/TransferFunctionSine.h"
#include "Vozeru/Neural/TransferFunctionSpike.h"
#include "Vozeru/Neural/TransferFunctionVelocity.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using MakeTransfer = std::function<TransferFunctionInterface*()>;

// Each entry makes a new function for the neuron that asks, and the null entry covers a neuron
// without one. AddNeuron picks by index, k % 14, and some changes cast a neuron's function to the
// kind found there, so moving or inserting entries changes which neuron has which kind.
const MakeTransfer kTransfers[] = {
    [] { return nullptr; },
    [] { return new TransferFunctionBound; },
    [] { return new TransferFunctionBound(-0.5, 0.75); },
    [] { return new TransferFunctionSine; },
    []
    {
        auto* sine = new TransferFunctionSine;
        sine->SetPhase(0.3);
        sine->SetAmplitude(0.9);
        sine->SetParameter("frequency", 2.0);
        return sine;
    },
    [] { return new TransferFunctionInvert; },
    []
    {
        auto* offset = new TransferFunctionOffset;
        offset->SetOffset(0.2);
        return offset;
    },
    []
    {
        auto* scale = new TransferFunctionScale;
        scale->SetScale(1.5);
        scale->SetOffsetIn(0.1);
        scale->SetOffsetOut(0.2);
        scale->SetCutOff(true);
        return scale;
    },
    [] { return new TransferFunctionLatch(false, 2); },
    [] { return new TransferFunctionLatch(true); },
    []
    {
        auto* map = new TransferFunctionMap;
        map->SetPoints({{-1.0, -0.5}, {0.0, 0.2}, {1.0, 1.0}});
        map->SetWrap(true);
        return map;
    },
    []
    {
        auto* maxVel = new TransferFunctionMaxVel;
        maxVel->SetStepSize(-0.1);
        return maxVel;
    },
    []
    {
        auto* velocity = new TransferFunctionVelocity;
        velocity->SetStepSize(0.05);
        return velocity;
    },
    []
    {
        auto* spike = new TransferFunctionSpike(3);
        const double levels[] = {0.1, 0.5, 1.0, 0.3};
        for (int i = 0; i < TransferFunctionSpike::kNumLevels; ++i)
            spike->SetLevel(i, levels[i]);
        return spike;
    },
};

// One of two worlds built alike. The engine's is stepped by its manager; the reference's is
// never stepped by the engine: its neurons hold the outputs the reference gives them, and the
// reference keeps their inputs and the overrides waiting for a step itself.
struct TwinWorld
{
    // Seeds the random numbers first, so worlds built one after the other get the same dendrites
    // and weights. Bags 0 to 2 belong to net 0, bag 3 to net 1. Neurons 0 to 23 are dealt in turn
    // to bags 0 to 2, so neuron 7 goes to bag 7 % 3 = 1, and neurons 24 to 29 go to bag 3.
    // Dendrites 0 to 89 stay within net 0, 90 to 104 within net 1. The changes in kChanges rely on
    // these numbers.
    explicit TwinWorld(std::shared_ptr<FakeBody::State> body, bool reference)
        : myManager(new NeuralManager), myBody(std::move(body)), myIsReference(reference)
    {
        NeuralManager::CurrentScope scope(myManager.Get());
        SeedRandom(3);
        for (int net = 0; net < 2; ++net)
        {
            myNets.emplace_back(new NeuralNet);
            myNets.back()->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
            myNets.back()->GetHighLevelBrain()->SetVariable("drive", 0.25);
            myNets.back()->GetHighLevelBrain()->SetTargetPosition(
                Spot(Vector(1, 1, 1), Vector(3, 0, 4), Quatn()));
        }
        for (int bag = 0; bag < 4; ++bag)
            AddBag(bag < 3 ? 0 : 1);
        for (int i = 0; i < 30; ++i)
            AddNeuron(i < 24 ? i % 3 : 3);
        for (int d = 0; d < 90; ++d)
            AddDendrite(Pick(24), Pick(24));
        for (int d = 0; d < 15; ++d)
            AddDendrite(24 + Pick(6), 24 + Pick(6));
    }
    ~TwinWorld()
    {
        for (Neuron* neuron : myLoose)
            delete neuron;
    }

    static int Pick(int count) { return NextRandom() % count; }
    static double Weight() { return NextRandom() / static_cast<double>(kRandomMaximum) * 2.0 - 1.0; }

    void AddBag(int net)
    {
        NeuralManager::CurrentScope scope(myManager.Get());
        myBags.emplace_back(new NeuralBag(myNets[net]));
    }
    // The k-th neuron made has the k-th transfer kind and the k-th accumulator kind, in turn.
    void AddNeuron(int bag)
    {
        // Deleted neurons keep their place in myNeurons, so k counts every neuron ever made. The
        // 14 transfer and 9 accumulator kinds share no factor, so a pairing returns only after 126
        // neurons. Neuron 17, for example, gets transfer 17 % 14 = 3, the plain sine, and
        // accumulator 17 % 9 = 8, the target; 17 % 4 = 1 makes it bound, its offset is 0.05 * 2 -
        // 0.1 = 0 and its threshold 0.02 * 2 = 0.04.
        const int k = static_cast<int>(myNeurons.size());
        Neuron* neuron = new Neuron(MakeAccumulator(k), kTransfers[k % std::size(kTransfers)](), k % 4 != 3);
        neuron->SetOffset(0.05 * (k % 5) - 0.1);
        neuron->SetThreshold(0.02 * (k % 3));
        neuron->SetBag(myBags[bag]);
        myNeurons.push_back(neuron);
    }
    AccumulatorFunction* MakeAccumulator(int k)
    {
        switch (k % 9)
        {
        case 0:
            return nullptr;
        case 1:
            return new AccumulatorFunctionSum;
        case 2:
            return new AccumulatorFunctionSumMidPoint;
        case 3:
            return new AccumulatorFunctionMultiply;
        case 4:
        {
            auto* timer = new AccumulatorFunctionTimer;
            timer->SetTimeInterval(0.1);
            return timer;
        }
        case 5:
        {
            auto* sawTooth = new AccumulatorFunctionSawTooth;
            sawTooth->SetStepSize(0.2);
            sawTooth->SetPeak(0.9);
            return sawTooth;
        }
        case 6:
        {
            auto* stepper = new AccumulatorFunctionStepper;
            stepper->SetVariableName("drive");
            return stepper;
        }
        case 7:
        {
            auto* vector = new AccumulatorFunctionVector(Vector(0.3f, 0.1f, 1.0f));
            vector->SetType(NeuralAngleType::X_Angle);
            vector->SetBody(std::make_unique<FakeBody>(myBody));
            return vector;
        }
        default:
        {
            auto* target = new AccumulatorFunctionTarget;
            target->SetType(NeuralAngleType::Y_Angle);
            target->SetSensitivity(2.0);
            target->SetBody(std::make_unique<FakeBody>(myBody));
            return target;
        }
        }
    }
    void AddDendrite(int source, int destination)
    {
        myDendrites.push_back(new Dendrite(myNeurons[source], myNeurons[destination]));
        myDendrites.back()->SetWeight(Weight());
    }
    void DeleteNeuron(int k)
    {
        delete myNeurons[k];
        myNeurons[k] = nullptr;
        // Its dendrites went with it.
        myDendrites.clear();
    }
    // Both take effect at once, and hold through the neuron's next step.
    void OverrideInput(int k, double input)
    {
        // The reference stores the input where the comparison reads it, so that it shows at once,
        // and again as waiting, for ReferenceInput to use in the neuron's next step.
        if (myIsReference)
            myInputs[myNeurons[k]] = myInputOverrides[myNeurons[k]] = input;
        else
            myNeurons[k]->OverrideInput(input);
    }
    void OverrideOutput(int k, double output)
    {
        // Both worlds set the neuron's own output, since that is where dendrites read it. Only the
        // reference also notes it as waiting, for ReferenceOutput to hand back once.
        myNeurons[k]->OverrideOutput(output);
        if (myIsReference)
            myOutputOverrides[myNeurons[k]] = output;
    }

    // The reference's step of every net, in the manager's order.
    void ReferenceStep()
    {
        for (const GCPtr<NeuralNet>& net : myManager->GetNets())
        {
            if (!net->IsActive())
                continue;
            // Group 0 runs under any action. A net without a brain counts as action 0, so there
            // only group 0 runs. Neurons left out keep their last input and output.
            const int action = net->GetHighLevelBrain().IsValid() ? net->GetHighLevelBrain()->GetAction() : 0;
            std::vector<Neuron*> running;
            for (const GCPtr<NeuralBag>& bag : net->GetBags())
                for (Neuron* neuron : bag->GetNeurons())
                    if (neuron->GetGroupId() == 0 || neuron->GetGroupId() == action)
                        running.push_back(neuron);
            // The net's inputs are all worked out before any output is written, so a dendrite
            // within the net carries its source's output from before the step, whatever the order
            // of the neurons. In a single loop, later neurons would read new outputs. A dendrite
            // from a net already stepped does carry this step's output.
            for (Neuron* neuron : running)
                myInputs[neuron] = ReferenceInput(neuron);
            for (Neuron* neuron : running)
                neuron->OverrideOutput(ReferenceOutput(neuron));
        }
    }
    double ReferenceInput(Neuron* neuron)
    {
        if (auto overridden = myInputOverrides.find(neuron); overridden != myInputOverrides.end())
        {
            // An overridden input replaces the whole result, threshold and offset included, and
            // the accumulator is not updated, so one that keeps state does not advance. Erasing
            // the entry makes it count once.
            const double input = overridden->second;
            myInputOverrides.erase(overridden);
            return input;
        }
        double accumulated = 0.0;
        AccumulatorFunction* accumulator = neuron->GetAccumulatorFunction();
        // Both kinds of sum are added up here from the dendrites, in list order, instead of by
        // their own Update, so the expected value does not come from the code under test. With no
        // accumulator the sum stays 0.0.
        if (dynamic_cast<AccumulatorFunctionSum*>(accumulator) ||
            dynamic_cast<AccumulatorFunctionSumMidPoint*>(accumulator))
        {
            for (const Dendrite* dendrite : neuron->GetIncomingDendrites())
                accumulated += dendrite->GetSignal();
        }
        else if (accumulator)
            accumulated = accumulator->Update();
        // The order of the operations matters to the last bit: adding (offset - threshold) in one
        // go can round differently. Neuron 0 has no accumulator, so its input is 0 - 0 + -0.1 =
        // -0.1.
        return accumulated - neuron->GetThreshold() + neuron->GetOffset();
    }
    double ReferenceOutput(Neuron* neuron)
    {
        // With an override waiting, the transfer function is not evaluated, so one that keeps
        // state stays as it was. With no function, the output is a float constant widened to
        // double; the same digits as a double literal have other low bits and would fail SameBits.
        double output;
        if (auto overridden = myOutputOverrides.find(neuron); overridden != myOutputOverrides.end())
        {
            output = overridden->second;
            myOutputOverrides.erase(overridden);
        }
        else if (TransferFunctionInterface* transfer = neuron->GetTransferFunction())
            output = transfer->Evaluate(myInputs[neuron]);
        else
            output = static_cast<double>(6.66e-7f);
        if (neuron->IsBound())
        {
            // Overrides are limited too: 7.0 would become 1.0 in a bound neuron. NaN fails both
            // comparisons, so it needs its own test, and becomes -1.0.
            if (output > 1.0)
                output = 1.0;
            if (output < -1.0 || std::isnan(output))
                output = -1.0;
        }
        return output;
    }

    GCPtr<NeuralManager> myManager;
    std::shared_ptr<FakeBody::State> myBody;
    bool myIsReference;
    std::vector<GCPtr<NeuralNet>> myNets;
    std::vector<GCPtr<NeuralBag>> myBags;
    // In the order made; null once deleted.
    std::vector<Neuron*> myNeurons;
    // In the order made, until a neuron is deleted.
    std::vector<Dendrite*> myDendrites;
    // Neurons taken out of their bags, which belong to whoever took them.
    std::vector<Neuron*> myLoose;
    std::map<const Neuron*, double> myInputs;
    std::map<const Neuron*, double> myInputOverrides;
    std::map<const Neuron*, double> myOutputOverrides;
};

bool SameBits(double a, double b)
{
    // Unlike ==, this tells 0.0 from -0.0 and matches a NaN to one with the same bits, which the
    // change that overrides an output with NaN needs.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Change
{
    const char* label;
    std::function<void(TwinWorld&)> make;
};

const Change kChanges[] = {
    {"nothing changes", [](TwinWorld&) {}},
    {"dendrites are made, within a bag, across bags and across nets",
     [](TwinWorld& w)
     {
         w.AddDendrite(0, 3);
         w.AddDendrite(4, 4);
         w.AddDendrite(2, 26);
     }},
    {"dendrites are deleted",
     [](TwinWorld& w)
     {
         delete w.myDendrites[5];
         delete w.myDendrites[40];
         delete w.myDendrites[95];
     }},
    {"weights change",
     [](TwinWorld& w)
     {
         w.myDendrites[7]->SetWeight(2.5);
         w.myDendrites[60]->SetWeight(-0.125);
     }},
    {"ends move: to another source, to no source, to another destination, to its own source",
     [](TwinWorld& w)
     {
         w.myDendrites[1]->SetSource(w.myNeurons[20]);
         w.myDendrites[2]->SetSource(nullptr);
         w.myDendrites[3]->SetDestination(w.myNeurons[9]);
         w.myDendrites[4]->SetDestination(w.myDendrites[4]->GetSource());
     }},
    {"neurons are made into a bag and into a net's last bag",
     [](TwinWorld& w)
     {
         // The constructor made neurons 0 to 29, so these two are 30, in bag 1 of net 0, and 31,
         // in the only bag of net 1. The dendrites below use those numbers.
         w.AddNeuron(1);
         w.AddNeuron(3);
         w.AddDendrite(30, 5);
         w.AddDendrite(6, 30);
         w.AddDendrite(31, 31);
     }},
    {"neurons are deleted",
     [](TwinWorld& w)
     {
         w.DeleteNeuron(10);
         w.DeleteNeuron(25);
     }},
    {"neurons switch bags, within a net and to the other net",
     [](TwinWorld& w)
     {
         w.myNeurons[0]->SetBag(w.myBags[2]);
         w.myNeurons[13]->SetBag(w.myBags[3]);
     }},
    {"a neuron is taken out of its bag",
     [](TwinWorld& w)
     {
         // Neuron 7 is in bag 1, as 7 % 3 = 1. It no longer runs but stays in myNeurons, so each
         // step still checks that its input and output are left alone.
         w.myBags[1]->RemoveNeuron(w.myNeurons[7]);
         w.myLoose.push_back(w.myNeurons[7]);
     }},
    {"a bag is split off, its incoming dendrites cut",
     [](TwinWorld& w) { w.myNets[0]->RemoveBags({w.myBags[1]}); }},
    {"a bag is made with neurons, and its net's neurons move into it",
     [](TwinWorld& w)
     {
         w.AddBag(0);
         w.AddNeuron(4);
         w.myNeurons[3]->SetBag(w.myBags[4]);
         w.AddDendrite(30, 3);
     }},
    {"neurons join groups and the brain's action runs one of them",
     [](TwinWorld& w)
     {
         // The groups come before the action, because an action that names no known group is
         // ignored. In net 0, neurons 1 and 11 go on running and 2 stops. Net 1's brain still has
         // action 0, so neuron 26 stops as well.
         w.myNeurons[1]->SetGroup("walk");
         w.myNeurons[2]->SetGroup("swim");
         w.myNeurons[11]->SetGroup("walk");
         w.myNeurons[26]->SetGroup("walk");
         w.myNets[0]->GetHighLevelBrain()->SetAction("walk");
     }},
    {"parameters change, by name and through the functions",
     [](TwinWorld& w)
     {
         w.myNeurons[4]->SetParameter("phase", 1.25);
         w.myNeurons[4]->SetParameter("frequency", -3.0);
         // These casts are unchecked and rest on the order of kTransfers: neuron 2 has entry 2, a
         // bound, and neuron 17 has entry 17 % 14 = 3, a sine.
         static_cast<TransferFunctionBound*>(w.myNeurons[2]->GetTransferFunction())->SetUpper(0.3);
         static_cast<TransferFunctionSine*>(w.myNeurons[17]->GetTransferFunction())->SetAmplitude(4.0);
         w.myNeurons[22]->SetParameter("time_interval", 0.5);
         w.myNeurons[8]->SetOffset(0.75);
         w.myNeurons[9]->SetThreshold(-0.5);
         w.myNets[0]->GetHighLevelBrain()->SetVariable("drive", -0.5);
         // Both worlds share this body state, so it is written twice with the same values, before
         // either world takes its next step.
         w.myBody->rotation.FromAxisAngle(Vector(0, 1, 0), 0.4f);
     }},
    {"inputs and outputs are overridden",
     [](TwinWorld& w)
     {
         w.OverrideInput(1, 0.5);
         w.OverrideInput(4, 3.0);
         // Neurons 3 and 27 are not bound, as k % 4 is 3 for both, so 7.0 and NaN reach their
         // dendrites unlimited.
         w.OverrideOutput(3, 7.0);
         w.OverrideOutput(5, -0.25);
         w.OverrideOutput(27, std::nan(""));
     }},
    {"a net is switched off for a step with an override waiting",
     [](TwinWorld& w)
     {
         // Step 2 passes net 0 by while neuron 6 already shows the input 2.0. The net is switched
         // on after that step, so step 3 uses the override up and step 4 accumulates again.
         w.myNets[0]->SetActive(false);
         w.OverrideInput(6, 2.0);
     }},
    {"a monitored neuron", [](TwinWorld& w) { w.myNeurons[12]->SetMonitor(true); }},
};

// GoogleTest finds this overload by its name and prints the label for a failing case instead of
// the raw bytes.
void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.label;
}

class ChangingNetTest : public ::testing::TestWithParam<Change>
{
};

TEST_P(ChangingNetTest, EveryStepMatchesAPlainReference)
{
    // The vector accumulators trace every update.
    BuiltinTrace::QuietOnStandardError quiet(true);
    auto body = std::make_shared<FakeBody::State>();
    body->position = Vector(0, 0, 0);
    TwinWorld engine(body, false);
    TwinWorld reference(body, true);
    const auto step = [&](int number)
    {
        engine.myManager->Update();
        reference.ReferenceStep();
        for (std::size_t k = 0; k < engine.myNeurons.size(); ++k)
        {
            const Neuron* ours = engine.myNeurons[k];
            const Neuron* theirs = reference.myNeurons[k];
            ASSERT_EQ(ours == nullptr, theirs == nullptr);
            if (!ours)
                continue;
            ASSERT_TRUE(SameBits(reference.myInputs[theirs], ours->GetInput()))
                << "step " << number << ", neuron " << k << ": input " << ours->GetInput() << ", expected "
                << reference.myInputs[theirs];
            ASSERT_TRUE(SameBits(theirs->GetOutput(), ours->GetOutput()))
                << "step " << number << ", neuron " << k << ": output " << ours->GetOutput() << ", expected "
                << theirs->GetOutput();
        }
        // A net switched off for one step is switched on again before the next.
        for (TwinWorld* world : {&engine, &reference})
            for (const GCPtr<NeuralNet>& net : world->myNets)
                net->SetActive(true);
    };
    // Two steps run first, so that functions that keep state have some when the change arrives.
    // The four after it leave room for an override to be used up and for its effect to travel on
    // through the dendrites.
    for (int number = 0; number < 2; ++number)
        step(number);
    // The same random picks for both.
    for (TwinWorld* world : {&engine, &reference})
    {
        // Seeded again for each world, because the weights of dendrites made by a change are
        // random and would otherwise differ between the two.
        SeedRandom(5);
        GetParam().make(*world);
    }
    for (int number = 2; number < 6; ++number)
        step(number);
}

// Test names may hold only letters, digits and underscores, which the labels do not keep to, so
// the index names the case. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Changes, ChangingNetTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info)
                         { return "Change" + std::to_string(info.index); });
} // namespace
