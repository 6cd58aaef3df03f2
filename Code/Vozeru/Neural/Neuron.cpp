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
} // namespace

Neuron::Neuron(AccumulatorFunction* accumulator, TransferFunctionInterface* transfer, bool bound)
    : myTransferFunction(transfer), myAccumulatorFunction(accumulator), myBound(bound)
{
    if (myAccumulatorFunction)
        myAccumulatorFunction->SetNeuron(this);
}

Neuron::~Neuron()
{
    delete myTransferFunction;
    delete myAccumulatorFunction;
    while (!myDendrites.empty())
    {
        Dendrite* dendrite = myDendrites.front();
        delete dendrite; // takes itself out of both neurons' lists
        if (!myDendrites.empty() && myDendrites.front() == dendrite)
            myDendrites.erase(myDendrites.begin());
    }
    if (myBag)
        myBag->EraseNeuron(this);
    myBag = nullptr;
}

void Neuron::Accumulate()
{
    if (!myInputOverridden)
    {
        const double accumulated = myAccumulatorFunction ? myAccumulatorFunction->Update() : 0.0;
        myInput = accumulated - myThreshold + myOffset;
    }
    myInputOverridden = false;
}

void Neuron::Transfer()
{
    if (!myOutputOverridden)
        myOutput = myTransferFunction ? myTransferFunction->Evaluate(myInput) : kNeuronNoTransferOutput;
    if (myBound)
    {
        if (myOutput > 1.0)
            myOutput = 1.0;
        if (myOutput < -1.0 || std::isnan(myOutput))
            myOutput = -1.0;
    }
    myOutputOverridden = false;
    if (myMonitor)
        Trace(GetMonitorChannels(), "vanescope neural_monitor%s \"%s\" %s %f\n", "%x", "%s",
              GetName().c_str(), myOutput);
}

void Neuron::OverrideInput(double input)
{
    myInput = input;
    myInputOverridden = true;
}

void Neuron::OverrideOutput(double output)
{
    myOutput = output;
    myOutputOverridden = true;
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

void Neuron::SetGroup(const std::string& groupName)
{
    HLBInterface* brain = FindBrain(myBag);
    myGroup = brain ? brain->GetGroupId(groupName) : 0;
}

std::string Neuron::GetGroupName() const
{
    const HLBInterface* brain = FindBrain(myBag);
    return brain ? brain->GetGroupName(myGroup) : std::string(kGeneralGroupName);
}

void Neuron::SetBag(const GCPtr<NeuralBag>& bag)
{
    if (myBag)
        myBag->EraseNeuron(this);
    myBag = bag.Get();
    if (myBag)
        myBag->myNeurons.push_back(this);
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
    if (myTransferFunction)
        myTransferFunction->SetParameter(name, value);
}

void Neuron::AttachDendrite(Dendrite* dendrite, bool asDestination)
{
    myDendrites.push_back(dendrite);
    if (asDestination)
        myIncoming.push_back(dendrite);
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
    DetachDendrite(dendrite, !HasDendriteAfterFirst(dendrite));
}

bool Neuron::HasDendriteAfterFirst(const Dendrite* dendrite) const
{
    auto first = std::find(myDendrites.begin(), myDendrites.end(), dendrite);
    return first != myDendrites.end() &&
           std::find(first + 1, myDendrites.end(), dendrite) != myDendrites.end();
}

void Neuron::DetachDendrite(const Dendrite* dendrite, bool asDestination)
{
    auto found = std::find(myDendrites.begin(), myDendrites.end(), dendrite);
    if (found == myDendrites.end())
        return;
    myDendrites.erase(found);
    if (!asDestination)
        return;
    auto incoming = std::find(myIncoming.begin(), myIncoming.end(), dendrite);
    if (incoming != myIncoming.end())
        myIncoming.erase(incoming);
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
