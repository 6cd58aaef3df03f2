/*
 * Turns script calls into operations on the calling agent's neural net. A call checks its argument
 * count, finds the net, brain or neuron through the lookup helpers, and then reads or changes it.
 * CreateHighLevelBrain and CreateNeuron make a missing net on the way; SetActive and GetNumNeurons
 * accept an absent one, and the other script functions raise an error. The lookups use the two
 * part ids reserved by the constructor, which therefore has to run before parts are stored.
 */
#include "Vozeru/Components/NeuralComponent.h"

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Spot.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/NeuralParts.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <memory>

namespace
{
using Accessor = SegmentAccessor<NeuralComponent>;

const char* const kNeuronMissing = "Neuron does not exist";
const char* const kNetMissing = "NeuralNet does not exist.";
const char* const kBrainMissing = "High level brain does not exist.";

// A new brain steers towards this point until the script gives a target of its own.
const Vector kBrainTargetPosition(0.0f, 0.0f, 10.0f);

void RequireString(lua_State* L, int position)
{
    // The type itself is tested, so a number is refused even though Lua could convert it to a
    // string. NeuralStringArgument reads the text without a null check and depends on this test
    // having run first.
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
}

void RequireNumber(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
}

// Not a number is outside the range too: it would pass both comparisons and then poison every
// neuron downstream.
bool IsUnitInterval(double value)
{
    return value >= 0.0 && value <= 1.0;
}

// The neuron named by the string at namePosition in the segment the argument at segmentPosition
// designates; "Neuron does not exist" when the segment, its bag or the neuron is missing.
Neuron& RequireNeuron(lua_State* L, int segmentPosition, int namePosition)
{
    Neuron* neuron =
        FindSegmentNeuron(L, CallingAgent(), segmentPosition, NeuralStringArgument(L, namePosition));
    // The dereference below relies on ScriptError leaving the function, as do the other checks in
    // this component.
    if (!neuron)
        ScriptError("%s", kNeuronMissing);
    return *neuron;
}

// For the functions that need a net and then its brain, each missing one with its own message.
HLBInterface& RequireNetBrain(const GCPtr<ContainerAgent>& agent)
{
    GCPtr<NeuralNet> net;
    if (!FindAgentNet(agent, net))
        ScriptError("%s", kNetMissing);
    HLBInterface* brain = net->GetHighLevelBrain().Get();
    if (!brain)
        ScriptError("%s", kBrainMissing);
    // The local net pointer ends with this function. The reference stays usable because the agent
    // still holds the net and the net holds the brain, so use it before anything replaces either
    // of them.
    return *brain;
}

// Only the two kinds the scripts know; a name of neither kind fails the call rather than
// leaving the neuron with no function and a constant output no script asked for.
std::unique_ptr<AccumulatorFunction> MakeAccumulator(const std::string& type)
{
    if (type == AccumulatorFunctionSum::ourTypeName)
        return std::make_unique<AccumulatorFunctionSum>();
    if (type == AccumulatorFunctionTimer::ourTypeName)
        return std::make_unique<AccumulatorFunctionTimer>();
    return nullptr;
}

std::unique_ptr<TransferFunctionInterface> MakeTransfer(const std::string& type)
{
    // The bounds 0.0 and 1.0 are the same range that SetNeuronOutput accepts for an overridden
    // output.
    if (type == TransferFunctionBound::ourTypeName)
        return std::make_unique<TransferFunctionBound>(0.0, 1.0);
    if (type == TransferFunctionSine::ourTypeName)
        return std::make_unique<TransferFunctionSine>();
    return nullptr;
}
} // namespace

NeuralComponent::NeuralComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourAgentPartId);
    PartContainer<Segment>::ReserveId(Accessor::ourSegmentPartId);
}

const std::string& NeuralComponent::GetComponentName()
{
    // A local static is built on the first call, whatever the start-up order, and the returned
    // reference stays valid afterwards.
    static const std::string ourName = "Neural";
    return ourName;
}

const std::string& NeuralComponent::GetName()
{
    return GetComponentName();
}

void NeuralComponent::Register()
{
    RegisterFunction("CreateHighLevelBrain", CreateHighLevelBrain);
    RegisterFunction("SetHighLevelBrainAction", SetHighLevelBrainAction);
    RegisterFunction("SetHighLevelBrainTargetPosition", SetHighLevelBrainTargetPosition);
    RegisterFunction("CreateNeuron", CreateNeuron);
    RegisterFunction("CreateDendrite", CreateDendrite);
    RegisterFunction("GetNeuralGroup", GetNeuralGroup);
    RegisterFunction("SetNeuralGroup", SetNeuralGroup);
    RegisterFunction("GetNeuronUnboundedInput", GetNeuronUnboundedInput);
    RegisterFunction("SetNeuronUnboundedInput", SetNeuronUnboundedInput);
    RegisterFunction("SetNeuronOutput", SetNeuronOutput);
    RegisterFunction("GetNeuronOutput", GetNeuronOutput);
    RegisterFunction("SetVariable", SetVariable);
    RegisterFunction("SetNeuronProperty", SetNeuronProperty);
    RegisterFunction("SetActive", SetActive);
    RegisterFunction("GetNumNeurons", GetNumNeurons);
}

void NeuralComponent::SegmentsChanged(int code, std::vector<int>& segmentIds)
{
    if (code != 0)
        return;
    GCPtr<ContainerAgent> agent = CallingAgent();
    // Segments without a bag are left out, so ids 3 and 5 with a bag only in 5 give a list of one.
    // The bags are looked up now, while the segments are still in the agent, and handed to the net
    // in a single call.
    std::vector<GCPtr<NeuralBag>> leaving;
    for (int id : segmentIds)
    {
        GCPtr<NeuralBag> bag;
        if (Accessor::GetPart(Accessor::ourSegmentPartId, agent, id, bag))
            leaving.push_back(bag);
    }
    GCPtr<NeuralNet> net;
    if (FindAgentNet(agent, net))
        net->RemoveBags(leaving);
}

int NeuralComponent::CreateHighLevelBrain(lua_State*)
{
    CheckArgCount(0);
    // The net is made here when the agent has none, so a script can create the brain before its
    // first neuron. Calling again installs a fresh brain with the default target, and a target set
    // earlier does not carry over.
    GCPtr<NeuralNet> net = MakeAgentNet(CallingAgent());
    GCPtr<HLBInterface> brain(new HLBInterface);
    brain->SetTargetPosition(Spot(Vector(1.0f, 1.0f, 1.0f), kBrainTargetPosition, Quatn()));
    net->SetHighLevelBrain(brain);
    return 0;
}

int NeuralComponent::SetHighLevelBrainAction(lua_State* L)
{
    CheckArgCount(1);
    // The brain is looked up before the argument type is checked, so an agent without one gets the
    // missing net or brain message even when the argument is wrong too.
    HLBInterface& brain = RequireNetBrain(CallingAgent());
    RequireString(L, 1);
    brain.SetAction(NeuralStringArgument(L, 1));
    return 0;
}

int NeuralComponent::SetHighLevelBrainTargetPosition(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<NeuralNet> net;
    // A missing net and a missing brain share one message here, unlike in RequireNetBrain.
    if (!FindAgentNet(CallingAgent(), net) || !net->GetHighLevelBrain().IsValid())
        ScriptError("%s", kBrainMissing);
    Vector* position = nullptr;
    // These positions count from 0: the position vector is script argument 1 and the rotation is
    // argument 2.
    UserDataTypeHandler<Vector>::GetArgument(L, 0, position);
    Quatn* rotation = nullptr;
    UserDataTypeHandler<Quatn>::GetArgument(L, 1, rotation);
    net->GetHighLevelBrain()->SetTargetPosition(Spot(Vector(1.0f, 1.0f, 1.0f), *position, *rotation));
    return 0;
}

int NeuralComponent::CreateNeuron(lua_State* L)
{
    CheckArgCount(6);
    // Making the bag comes before the remaining checks, so a call that fails further down can
    // already have created the net, the segment and its bag. The bag is needed only at SetBag.
    GCPtr<NeuralBag> bag = MakeSegmentBag(L, CallingAgent(), 1);
    RequireString(L, 2);
    RequireNumber(L, 3);
    RequireNumber(L, 4);
    RequireString(L, 5);
    RequireString(L, 6);
    std::string accumulatorType = NeuralStringArgument(L, 5);
    std::unique_ptr<AccumulatorFunction> accumulator = MakeAccumulator(accumulatorType);
    // An unknown type is reported before the neuron is built, and the unique_ptrs free whatever
    // function was already made.
    if (!accumulator)
        ScriptError("Unknown accumulator function type \"%s\".", accumulatorType.c_str());
    std::string transferType = NeuralStringArgument(L, 6);
    std::unique_ptr<TransferFunctionInterface> transfer = MakeTransfer(transferType);
    if (!transfer)
        ScriptError("Unknown transfer function type \"%s\".", transferType.c_str());

    // The neuron takes over both function objects, and the two unique_ptrs are empty from here on.
    auto neuron = std::make_unique<Neuron>(accumulator.release(), transfer.release(), true);
    neuron->SetName(NeuralStringArgument(L, 2));
    neuron->SetThreshold(lua_tonumber(L, 3));
    neuron->SetOffset(lua_tonumber(L, 4));
    // Joining the bag comes last, while the unique_ptr still owns the neuron: an exception in any
    // setter above frees it instead of leaving a half-configured neuron in the bag.
    neuron->SetBag(bag);
    neuron.release(); // the bag owns it now
    return 0;
}

int NeuralComponent::CreateDendrite(lua_State* L)
{
    CheckArgCount(5);
    GCPtr<ContainerAgent> agent = CallingAgent();
    RequireString(L, 2);
    // Arguments pair up as segment and name, 1 with 2 for the source and 3 with 4 for the
    // destination, so a dendrite can join neurons in two different segments of the same agent.
    Neuron* source = FindSegmentNeuron(L, agent, 1, NeuralStringArgument(L, 2));
    if (!source)
        ScriptError("Source neuron does not exist");
    RequireString(L, 4);
    Neuron* destination = FindSegmentNeuron(L, agent, 3, NeuralStringArgument(L, 4));
    if (!destination)
        ScriptError("Destination neuron does not exist");
    RequireNumber(L, 5);
    double weight = lua_tonumber(L, 5);
    // Checked before the dendrite is allocated, so a weight of 1.5 fails with neither neuron
    // changed. Both ends of the range, 0.0 and 1.0, are accepted.
    if (!IsUnitInterval(weight))
        ScriptError("Invalid dendrite weight");
    // Listed by both neurons, which own it from here on.
    (new Dendrite(source, destination))->SetWeight(weight);
    return 0;
}

int NeuralComponent::GetNeuralGroup(lua_State* L)
{
    CheckArgCount(1);
    RequireString(L, 1);
    // The single argument serves as both segment and neuron name: "head" finds the neuron "head"
    // in the segment "head". Since it must be a string, a segment id cannot be used here.
    std::string group = RequireNeuron(L, 1, 1).GetGroupName();
    lua_pushlstring(L, group.data(), group.size());
    return 1;
}

int NeuralComponent::SetNeuralGroup(lua_State* L)
{
    CheckArgCount(2);
    RequireString(L, 1);
    // The same double use of argument 1 as in GetNeuralGroup; argument 2 is the new group.
    Neuron& neuron = RequireNeuron(L, 1, 1);
    RequireString(L, 2);
    neuron.SetGroup(NeuralStringArgument(L, 2));
    return 0;
}

int NeuralComponent::GetNeuronUnboundedInput(lua_State* L)
{
    CheckArgCount(2);
    RequireString(L, 2);
    lua_pushnumber(L, RequireNeuron(L, 1, 2).GetInput());
    return 1;
}

int NeuralComponent::SetNeuronUnboundedInput(lua_State* L)
{
    CheckArgCount(3);
    RequireString(L, 2);
    Neuron& neuron = RequireNeuron(L, 1, 2);
    RequireNumber(L, 3);
    // No range is applied to an input, whereas SetNeuronOutput limits its value to 0.0 to 1.0.
    neuron.OverrideInput(lua_tonumber(L, 3));
    return 0;
}

int NeuralComponent::SetNeuronOutput(lua_State* L)
{
    CheckArgCount(3);
    RequireString(L, 2);
    Neuron& neuron = RequireNeuron(L, 1, 2);
    RequireNumber(L, 3);
    double output = lua_tonumber(L, 3);
    // A value such as 1.2 stops the call here, before the neuron's output is overridden.
    if (!IsUnitInterval(output))
        ScriptError("Invalid output value (must range 0.0 - 1.0)");
    neuron.OverrideOutput(output);
    return 0;
}

int NeuralComponent::GetNeuronOutput(lua_State* L)
{
    CheckArgCount(2);
    RequireString(L, 2);
    lua_pushnumber(L, RequireNeuron(L, 1, 2).GetOutput());
    return 1;
}

int NeuralComponent::SetVariable(lua_State* L)
{
    CheckArgCount(2);
    HLBInterface& brain = RequireNetBrain(CallingAgent());
    RequireString(L, 1);
    RequireNumber(L, 2);
    brain.SetVariable(NeuralStringArgument(L, 1), lua_tonumber(L, 2));
    return 0;
}

int NeuralComponent::SetNeuronProperty(lua_State* L)
{
    CheckArgCount(4);
    RequireString(L, 2);
    RequireString(L, 3);
    RequireNumber(L, 4);
    RequireNeuron(L, 1, 2).SetParameter(NeuralStringArgument(L, 3), lua_tonumber(L, 4));
    return 0;
}

int NeuralComponent::SetActive(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<NeuralNet> net;
    // Without a net there is nothing to switch, so the call succeeds without effect, and even a
    // nil argument goes unreported.
    if (!FindAgentNet(CallingAgent(), net))
        return 0;
    int type = lua_type(L, 1);
    if (type == LUA_TNIL)
        ScriptError(kInvalidArgument, 1);
    // Only false switches the net off. Any other value that is not nil switches it on, so
    // SetActive(0) activates it.
    net->SetActive(type != LUA_TFALSE);
    return 0;
}

int NeuralComponent::GetNumNeurons(lua_State* L)
{
    CheckArgCount(0);
    GCPtr<NeuralNet> net;
    // FindAgentNet fills the pointer before the chosen branch reads it, and an agent without a net
    // counts as 0 neurons.
    lua_pushnumber(L, FindAgentNet(CallingAgent(), net) ? net->GetNumNeurons() : 0);
    return 1;
}
