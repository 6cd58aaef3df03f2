#include "Vozeru/Components/NeuralParts.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"

#include <limits>

namespace
{
using Accessor = SegmentAccessor<NeuralComponent>;

// Truncated as the segment accessor truncates; a number no int can hold names no segment.
int SegmentIdArgument(lua_State* L, int position)
{
    double number = lua_tonumber(L, position);
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(number);
}

// A component built after the first part was added has no fixed slot: adding under it would
// take a new id on every call, and nothing stored there could be found again.
void RequireSlot(int id)
{
    if (id < 0)
        ScriptError("Neural parts have no slot: the component was built after the first part was added.");
}
} // namespace

bool FindAgentNet(const GCPtr<ContainerAgent>& agent, GCPtr<NeuralNet>& out)
{
    return agent->myContainer.GetPart(NeuralComponent::ourAgentPartId, out);
}

GCPtr<NeuralNet> MakeAgentNet(const GCPtr<ContainerAgent>& agent)
{
    GCPtr<NeuralNet> net;
    if (FindAgentNet(agent, net))
        return net;
    RequireSlot(NeuralComponent::ourAgentPartId);
    try
    {
        net = GCPtr<NeuralNet>(new NeuralNet);
    }
    catch (const Exception& error)
    {
        ScriptError("%s", error.what());
    }
    agent->myContainer.AddPart(GCPtr<GCObject>(net), NeuralComponent::ourAgentPartId);
    return net;
}

bool FindSegmentBag(lua_State* L, const GCPtr<ContainerAgent>& agent, int position, GCPtr<NeuralBag>& out)
{
    out.Reset();
    switch (lua_type(L, position))
    {
    case LUA_TSTRING:
        return Accessor::GetPart(Accessor::ourSegmentPartId, agent,
                                 GetSegmentId(agent, NeuralStringArgument(L, position)), out);
    case LUA_TNUMBER:
        return Accessor::GetPart(Accessor::ourSegmentPartId, out, position - 1, false);
    default:
        return false;
    }
}

GCPtr<NeuralBag> MakeSegmentBag(lua_State* L, const GCPtr<ContainerAgent>& agent, int position)
{
    GCPtr<NeuralBag> bag;
    if (FindSegmentBag(L, agent, position, bag))
        return bag;
    std::string segmentName;
    if (lua_type(L, position) == LUA_TSTRING)
        segmentName = NeuralStringArgument(L, position);
    else if (lua_type(L, position) == LUA_TNUMBER)
        segmentName = GetSegmentName(agent, SegmentIdArgument(L, position));
    // The designator found nothing, but the segment it leads to may hold a bag already (the
    // empty-named segment of every unknown id, or the newer of two segments of one name): a new
    // bag there would replace that bag and delete its neurons.
    if (Accessor::GetPart(Accessor::ourSegmentPartId, agent, GetSegmentId(agent, segmentName), bag))
        return bag;
    GCPtr<NeuralNet> net = MakeAgentNet(agent);
    RequireSlot(Accessor::ourSegmentPartId);
    bag = GCPtr<NeuralBag>(new NeuralBag(net));
    Accessor::AddPart(agent, segmentName, GCPtr<GCObject>(bag), true);
    return bag;
}

Neuron* FindSegmentNeuron(lua_State* L, const GCPtr<ContainerAgent>& agent, int position,
                          const std::string& name)
{
    GCPtr<NeuralBag> bag;
    if (!FindSegmentBag(L, agent, position, bag))
        return nullptr;
    return bag->FindNeuron(name);
}

std::string NeuralStringArgument(lua_State* L, int position)
{
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}
