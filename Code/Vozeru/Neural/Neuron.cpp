#include "Vozeru/Neural/Neuron.h"

#include "Core/Foundation/Trace.h"
#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace
{
const char* const kGeneralGroupName = "General";

// The brain of the net of a live bag, or null; "Bad GCPtr dereference" without a bag.
HLBInterface* FindBrain(NeuralBag* bag)
{
    if (!bag)
        ThrowException("Bad GCPtr dereference");
    const GCPtr<NeuralNet>& net = bag->GetNet();
    if (!net.IsValid())
        return nullptr;
    return net->GetHighLevelBrain().Get();
}

// Where neurons keep their outputs: slots in blocks of many, handed out in order and reused
// last freed first. Main thread only, like the neurons.
class OutputStore
{
public:
    double* Take()
    {
        if (!myFree.empty())
        {
            double* slot = myFree.back();
            myFree.pop_back();
            return slot;
        }
        if (myBlocks.empty() || myUsedInLast == kSlotsPerBlock)
        {
            myBlocks.push_back(std::make_unique<double[]>(kSlotsPerBlock));
            myUsedInLast = 0;
        }
        return &myBlocks.back()[myUsedInLast++];
    }
    void Give(double* slot) { myFree.push_back(slot); }

private:
    static constexpr std::size_t kSlotsPerBlock = 4096;
    std::vector<std::unique_ptr<double[]>> myBlocks;
    std::size_t myUsedInLast = 0;
    std::vector<double*> myFree;
};

// Never destroyed, so that a neuron that outlives the other statics can still give its slot.
OutputStore& Outputs()
{
    static OutputStore* ourStore = new OutputStore;
    return *ourStore;
}

// What a dendrite without a source carries.
const double kNoSignal = 0.0;
} // namespace

Neuron::Neuron(AccumulatorFunction* accumulator, TransferFunctionInterface* transfer, bool bound)
    : myCore(&myOwnCore), myOwnCore{.myTransferFunction = transfer,
                                    .mySignals = nullptr,
                                    .myOutput = Outputs().Take(),
                                    .myInput = 0.0,
                                    .myOffset = 0.0,
                                    .myThreshold = 0.0,
                                    .mySignalCount = 0,
                                    .myGroup = 0,
                                    .myInputOverridden = false,
                                    .myOutputOverridden = false,
                                    .myBound = bound,
                                    .myMonitor = false,
                                    .mySumsSignals = accumulator && accumulator->IsPlainSum()},
      myAccumulatorFunction(accumulator)
{
    *myCore->myOutput = 0.0;
    if (accumulator)
        accumulator->SetNeuron(this);
}

Neuron::~Neuron()
{
    delete myCore->myTransferFunction;
    delete myAccumulatorFunction;
    while (!myDendrites.empty())
    {
        Dendrite* dendrite = myDendrites.front();
        delete dendrite; // takes itself out of both neurons' lists
        if (!myDendrites.empty() && myDendrites.front() == dendrite)
            myDendrites.erase(myDendrites.begin());
    }
    if (myBag)
    {
        MarkNetUnpacked();
        myBag->EraseNeuron(this);
    }
    myBag = nullptr;
    Outputs().Give(myCore->myOutput);
}

void Neuron::TraceMonitor(double output) const
{
    Trace(GetMonitorChannels(), "vanescope neural_monitor%s \"%s\" %s %f\n", "%x", "%s", GetName().c_str(),
          output);
}

void Neuron::OverrideInput(double input)
{
    myCore->myInput = input;
    myCore->myInputOverridden = true;
}

void Neuron::OverrideOutput(double output)
{
    *myCore->myOutput = output;
    myCore->myOutputOverridden = true;
}

std::string Neuron::GetName() const
{
    if (!myName.empty())
        return myName;
    if (myHasNumber)
        return std::to_string(myNumber);
    return std::string();
}

bool Neuron::SetNumber(int number)
{
    if (myHasNumber)
        return false;
    myNumber = number;
    myHasNumber = true;
    return true;
}

bool Neuron::GetNumber(int& number) const
{
    if (myHasNumber)
        number = myNumber;
    return myHasNumber;
}

void Neuron::SetGroupId(int group)
{
    // Its net's packed walk skips the group tests while every neuron is in group 0.
    if (group != myCore->myGroup)
        MarkNetUnpacked();
    myCore->myGroup = group;
}

void Neuron::SetGroup(const std::string& groupName)
{
    HLBInterface* brain = FindBrain(myBag);
    SetGroupId(brain ? brain->GetGroupId(groupName) : 0);
}

std::string Neuron::GetGroupName() const
{
    const HLBInterface* brain = FindBrain(myBag);
    return brain ? brain->GetGroupName(myCore->myGroup) : std::string(kGeneralGroupName);
}

void Neuron::SetBag(const GCPtr<NeuralBag>& bag)
{
    if (myBag)
    {
        MarkNetUnpacked();
        myBag->EraseNeuron(this);
    }
    UseOwnCore();
    myBag = bag.Get();
    if (myBag)
    {
        myBag->myNeurons.push_back(this);
        MarkNetUnpacked();
    }
}

GCPtr<NeuralBag> Neuron::GetBag() const
{
    // The bag is alive whenever the link is set (it deletes its neurons before it goes), so
    // this shares its existing count block.
    return myBag ? GCPtr<NeuralBag>(myBag) : GCPtr<NeuralBag>();
}

void Neuron::SetParameter(const std::string& name, double value)
{
    if (myAccumulatorFunction)
        myAccumulatorFunction->SetParameter(name, value);
    if (myCore->myTransferFunction)
        myCore->myTransferFunction->SetParameter(name, value);
}

void Neuron::AttachDendrite(Dendrite* dendrite)
{
    myDendrites.push_back(dendrite);
    RefreshIncoming();
}

void Neuron::DetachDendrite(const Dendrite* dendrite)
{
    auto found = std::find(myDendrites.begin(), myDendrites.end(), dendrite);
    if (found == myDendrites.end())
        return;
    myDendrites.erase(found);
    RefreshIncoming();
}

void Neuron::RefreshIncoming()
{
    myIncoming.clear();
    for (Dendrite* dendrite : myDendrites)
    {
        if (dendrite->GetDestination() != this)
            continue;
        const Neuron* source = dendrite->GetSource();
        if (source)
            myIncoming.push_back({source->myCore->myOutput, dendrite->GetWeight()});
        else
            myIncoming.push_back({&kNoSignal, 0.0});
    }
    UseOwnSignals();
    MarkNetUnpacked();
}

void Neuron::UseOwnSignals()
{
    myCore->mySignals = myIncoming.data();
    myCore->mySignalCount = static_cast<std::uint32_t>(myIncoming.size());
}

void Neuron::UseOwnCore()
{
    if (myCore != &myOwnCore)
        myOwnCore = *myCore;
    myCore = &myOwnCore;
    UseOwnSignals();
}

void Neuron::MarkNetUnpacked() const
{
    if (myBag && myBag->GetNet().IsValid())
        myBag->GetNet()->myPacked = false;
}

std::vector<Dendrite*> Neuron::GetIncomingDendrites() const
{
    std::vector<Dendrite*> incoming;
    for (Dendrite* dendrite : myDendrites)
        if (dendrite->GetDestination() == this)
            incoming.push_back(dendrite);
    return incoming;
}

std::vector<Dendrite*> Neuron::GetOutgoingDendrites() const
{
    std::vector<Dendrite*> outgoing;
    for (Dendrite* dendrite : myDendrites)
    {
        // A dendrite to itself is listed twice; it goes out once.
        if (dendrite->GetSource() != this)
            continue;
        if (dendrite->GetDestination() == this &&
            std::find(outgoing.begin(), outgoing.end(), dendrite) != outgoing.end())
            continue;
        outgoing.push_back(dendrite);
    }
    return outgoing;
}

bool Neuron::HasDendrite(const Dendrite* dendrite) const
{
    return std::find(myDendrites.begin(), myDendrites.end(), dendrite) != myDendrites.end();
}

void Neuron::RemoveDendrite(const Dendrite* dendrite)
{
    DetachDendrite(dendrite);
}

const AttributeCollection& Neuron::GetMonitorChannels()
{
    static const AttributeCollection ourChannels = []
    {
        AttributeCollection channels;
        channels.Add("unknownAgentMonitor");
        return channels;
    }();
    return ourChannels;
}
