/*
 * Builds and tears down neurons, links them to bags and dendrites, and keeps the state their net
 * steps over consistent. A neuron's numbers sit in a core reached through myCore, which is either
 * its own or an entry in its net's packed block; its output sits in the shared output store.
 * Changes to its signals, group or bag clear the net's packed flag, so the next step copies
 * everything afresh. Dendrite changes pass through RefreshIncoming, which turns the dendrite list
 * into the places and weights a step reads.
 */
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
#include <cstdint>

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

std::uint8_t FlagsAtStart(const AccumulatorFunction* accumulator, bool bound)
{
    std::uint8_t flags = bound ? NeuronCore::kBound : 0;
    // Without this flag the packed walk cannot sum the neuron in line and hands it to
    // AccumulatePackedCore.
    if (accumulator && accumulator->IsPlainSum())
        flags |= NeuronCore::kSumsSignals;
    return flags;
}
} // namespace

Neuron::Neuron(AccumulatorFunction* accumulator, TransferFunctionInterface* transfer, bool bound)
    : myCore(&myOwnCore), myOwnCore{.myInput = 0.0,
                                    .myOffset = 0.0,
                                    .myThreshold = 0.0,
                                    .myTransfer = {},
                                    .mySignalCount = 0,
                                    .myOutput = NeuronOutputStore::Take(),
                                    .myGroup = 0,
                                    .myTransferKind = transfer ? TransferKind::Other : TransferKind::None,
                                    .myFlags = FlagsAtStart(accumulator, bound)},
      myTransferFunction(transfer), myAccumulatorFunction(accumulator)
{
    // The parameters move into the core, where the in-line transfer can reach them. The function
    // is told their address, and MoveCoreTo must tell it again whenever the core moves.
    if (auto* inlined = dynamic_cast<InlineTransferFunction*>(transfer))
    {
        myOwnCore.myTransferKind = inlined->GetKind();
        myOwnCore.myTransfer = inlined->GetParameters();
        inlined->KeepParametersAt(&myOwnCore.myTransfer);
    }
    if (accumulator)
        accumulator->SetNeuron(this);
}

Neuron::~Neuron()
{
    delete myTransferFunction;
    // MoveCoreTo follows this pointer whenever it is set, so it must not outlast the function.
    myTransferFunction = nullptr;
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
    // Comes after the dendrites are gone: until then other neurons' incoming lists may still name
    // this output's place.
    NeuronOutputStore::Give(myCore->myOutput);
}

void Neuron::TraceMonitor(double output) const
{
    // The "%x" and "%s" go in as arguments so that printf-style formatting leaves them as text:
    // name 7 and output 0.5 give: vanescope neural_monitor%x "%s" 7 0.500000
    Trace(GetMonitorChannels(), "vanescope neural_monitor%s \"%s\" %s %f\n", "%x", "%s", GetName().c_str(),
          output);
}

void Neuron::OverrideInput(double input)
{
    myCore->myInput = input;
    // Makes the packed walk's in-line test fail; its plain sum would otherwise overwrite the input
    // just stored.
    myCore->myFlags |= NeuronCore::kInputOverridden;
}

void Neuron::OverrideOutput(double output)
{
    NeuronOutputStore::Outputs()[myCore->myOutput] = output;
    myCore->myFlags |= NeuronCore::kOutputOverridden;
}

std::string Neuron::GetName() const
{
    if (!myName.empty())
        return myName;
    if (myHasNumber)
        return std::to_string(myNumber);
    return std::string();
}

// The first number stays: a later call changes nothing and returns false.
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
    // Without a brain the answer is "General" even if the neuron still holds a nonzero group id.
    return brain ? brain->GetGroupName(myCore->myGroup) : std::string(kGeneralGroupName);
}

void Neuron::SetBag(const GCPtr<NeuralBag>& bag)
{
    if (myBag)
    {
        MarkNetUnpacked();
        myBag->EraseNeuron(this);
    }
    // The old net no longer lists this neuron, and its next packing frees the block the core may
    // lie in, so the values are brought home first.
    UseOwnCore();
    myBag = bag.Get();
    if (myBag)
    {
        myBag->myNeurons.push_back(this);
        // Works through myBag, so it must follow the assignment to reach the new net.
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
    if (myTransferFunction)
        myTransferFunction->SetParameter(name, value);
}

void Neuron::AttachDendrite(Dendrite* dendrite)
{
    // List order is also the order in which signals are added, which can affect the rounding of
    // the sum.
    myDendrites.push_back(dendrite);
    RefreshIncoming();
}

void Neuron::DetachDendrite(const Dendrite* dendrite)
{
    auto found = std::find(myDendrites.begin(), myDendrites.end(), dendrite);
    if (found == myDendrites.end())
        return;
    // Removes one entry; a dendrite from a neuron to itself has two.
    myDendrites.erase(found);
    RefreshIncoming();
}

void Neuron::RefreshIncoming()
{
    myIncoming.clear();
    // A dendrite to itself gives two signals, one per entry: output 0.5 with weight 2 adds 2.0 in
    // all.
    for (Dendrite* dendrite : myDendrites)
    {
        if (dendrite->GetDestination() != this)
            continue;
        const Neuron* source = dendrite->GetSource();
        if (source)
            myIncoming.push_back({source->myCore->myOutput, dendrite->GetWeight()});
        else
            myIncoming.push_back({NeuronOutputStore::kNoSource, 0.0});
    }
    MarkNetUnpacked();
}

void Neuron::UseOwnCore()
{
    if (myCore == &myOwnCore)
        return;
    // The packed core holds the current values, so it is copied before myCore lets go of it.
    myOwnCore = *myCore;
    MoveCoreTo(&myOwnCore);
}

// Only redirects the pointers; the caller must already have filled the new core.
void Neuron::MoveCoreTo(NeuronCore* core)
{
    myCore = core;
    if (myTransferFunction &&
        (core->myTransferKind == TransferKind::Bound || core->myTransferKind == TransferKind::Sine))
        static_cast<InlineTransferFunction*>(myTransferFunction)->KeepParametersAt(&core->myTransfer);
}

void Neuron::MarkNetUnpacked() const
{
    // Clears the flag but leaves the block allocated, so cores in it stay readable until the next
    // packing. A packed walk under way sees the flag after the calling function returns and goes
    // on over the live lists.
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
