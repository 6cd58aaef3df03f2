// The Karma functions that choose which contacts an agent's script hears of, drop contact
// events not yet delivered, test whether the agent's parts touch others, and keep a visual at
// an offset from a body.
#include "Core/KarmaSimulator/Body.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/Components/KarmaCallbacks.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <vector>

namespace Karma
{
namespace
{
// Argument 1 is read twice: as the Body itself, which raises the error if the part is not one, and
// as the plain segment id that the callback is made with. FindOrMake gives a part without a
// callback a new one, so even passing false leaves the part with a callback.
int AllowContactWithSelf(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    bool allow = FlagArgument(L, 2);
    ContactCallback::FindOrMake(GCPtr<ContactObject>(body), CallingAgent(), IntegerArgument(L, 1))
        ->myAllowSelf = allow;
    return 0;
}

// Asks for any ContactObject, where AllowContactWithSelf insists on a Body. The callback is made
// on first use, so a script may add attributes and set the self flag in either order.
int AddContactAttribute(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<ContactObject> part = Part<ContactObject>(1);
    std::string name = StringArgument(L, 2);
    ContactCallback::FindOrMake(part, CallingAgent(), IntegerArgument(L, 1))->myAttributes.Add(name);
    return 0;
}

int RemoveContactAttribute(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<ContactObject> part = Part<ContactObject>(1);
    std::string name = StringArgument(L, 2);
    // Find rather than FindOrMake: a part without a callback has no attributes to lose, and
    // removing one must not create a callback as a side effect.
    if (ContactCallback* callback = ContactCallback::Find(*part))
        callback->myAttributes.Remove(name);
    return 0;
}

// Drops the whole callback, so the self-contact flag and the undelivered events kept in it go
// along with the attributes. A script that clears attributes must call AllowContactWithSelf again
// if it wants that setting back.
void ClearCallback(ContactObject& part)
{
    // For a part without a callback this deletes a null pointer, which does nothing.
    delete ContactCallback::Find(part);
}

int ClearContactAttributes(lua_State*)
{
    CheckArgCount(1);
    ClearCallback(*Part<ContactObject>(1));
    return 0;
}

// Selector 0 every contact part, 1 the solid ones, 2 the others; any other value none.
bool Selected(ContactObject& part, int selector)
{
    switch (selector)
    {
    case 0:
        return true;
    case 1:
        return part.IsSolid();
    case 2:
        return !part.IsSolid();
    default:
        return false;
    }
}

// Shared walk behind the three "All" functions. It always works on the parts of the calling agent
// and hands the visitor the id with the part, because making a callback needs both. An unknown
// selector visits nothing and raises no error.
void ForEachSelected(int selector, const std::function<void(int, const GCPtr<ContactObject>&)>& visit)
{
    ForEachPart<ContactObject>(CallingAgent(),
                               [&](int id, const GCPtr<ContactObject>& part)
                               {
                                   if (Selected(*part, selector))
                                       visit(id, part);
                               });
}

// The name comes first and the selector second, unlike AddContactAttribute, where the part id
// leads. Both arguments are read before the walk, so a bad one raises its error before any part
// has been changed.
int AddContactAttributeToAll(lua_State* L)
{
    CheckArgCount(2);
    std::string name = StringArgument(L, 1);
    int selector = IntegerArgument(L, 2);
    // Fetched once and captured, since each callback made in the walk is given the agent it
    // belongs to.
    GCPtr<ContainerAgent> agent = CallingAgent();
    ForEachSelected(selector, [&](int id, const GCPtr<ContactObject>& part)
                    { ContactCallback::FindOrMake(part, agent, id)->myAttributes.Add(name); });
    return 0;
}

int RemoveContactAttributeFromAll(lua_State* L)
{
    CheckArgCount(2);
    std::string name = StringArgument(L, 1);
    int selector = IntegerArgument(L, 2);
    ForEachSelected(selector,
                    [&](int, const GCPtr<ContactObject>& part)
                    {
                        // Parts that have no callback are passed over, so removing from all does
                        // not give callbacks to parts that never had one.
                        if (ContactCallback* callback = ContactCallback::Find(*part))
                            callback->myAttributes.Remove(name);
                    });
    return 0;
}

int ClearContactAttributesFromAll(lua_State* L)
{
    CheckArgCount(1);
    int selector = IntegerArgument(L, 1);
    // Through ClearCallback this too drops whole callbacks. With selector 1, for example, the
    // solid parts lose attributes, self flag and pending events, while the others keep theirs.
    ForEachSelected(selector, [&](int, const GCPtr<ContactObject>& part) { ClearCallback(*part); });
    return 0;
}

// Empties only the queue of events: the callback stays, with its attributes and self flag, so
// later contacts are still gathered under the same settings.
int FlushContactEvents(lua_State*)
{
    CheckArgCount(0);
    ForEachPart<ContactObject>(CallingAgent(),
                               [](int, const GCPtr<ContactObject>& part)
                               {
                                   if (ContactCallback* callback = ContactCallback::Find(*part))
                                       callback->myEvents.clear();
                               });
    return 0;
}

// Appends to the list and does not clear it, which lets AgentModels gather several agents into
// one. The pointers are borrowed from the parts, so the list is good only while those parts live,
// and it should not outlast the script call.
void CollectModels(const GCPtr<Agent>& agent, std::vector<Physics::Model*>& models)
{
    agent.operator->(); // an agent that has gone is "Bad GCPtr dereference"
    GCPtr<ContainerAgent> container;
    // An agent that is no container has no parts to walk and adds nothing; that is not an error.
    if (!container.DynamicCast(agent))
        return;
    ForEachPart<ContactObject>(container,
                               [&](int, const GCPtr<ContactObject>& part)
                               {
                                   if (part->myModel)
                                       models.push_back(part->myModel);
                               });
}

// Reads the script's table of agents at the given Lua position and flattens it to models. The
// extra agent is appended only when valid, so an empty pointer means "none".
std::vector<Physics::Model*> AgentModels(lua_State* L, int position, const GCPtr<Agent>& extra)
{
    std::vector<GCPtr<Agent>> agents;
    UserDataTypeHandler<GCPtr<Agent>>::GetTableArgument(L, position - 1, agents, true);
    if (extra.IsValid())
        agents.push_back(extra);
    std::vector<Physics::Model*> models;
    for (const GCPtr<Agent>& agent : agents)
        CollectModels(agent, models);
    return models;
}

// Takes two tables of agents, the ones to test against and the ones to leave out, then two flags.
// Each model of the calling agent is tested in turn, and the first result other than 0 ends the
// search and is returned; 0 means that no part gave one.
int TestIntersect(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::vector<Physics::Model*> only = AgentModels(L, 1, GCPtr<Agent>());
    if (!lua_istable(L, 2))
        ScriptError(kInvalidArgument, 2);
    // Read ahead of the second table, because it decides whether the calling agent joins the
    // agents left out.
    bool excludeSelf = FlagArgument(L, 3);
    std::vector<Physics::Model*> except =
        AgentModels(L, 2, excludeSelf ? GCPtr<Agent>(agent) : GCPtr<Agent>());
    std::vector<Physics::Model*> own;
    CollectModels(GCPtr<Agent>(agent), own);
    bool ignoreIntrusion = FlagArgument(L, 4);
    KarmaSimulator* simulator = Simulator();
    for (Physics::Model* model : own)
    {
        int result = simulator->TestIntersect(model, only, except, ignoreIntrusion);
        if (result != 0)
        {
            lua_pushnumber(L, result);
            return 1;
        }
    }
    lua_pushnumber(L, 0);
    return 1;
}

int CreateRelative(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<ContainerAgent> agent = CallingAgent();
    int visualSegment = IntegerArgument(L, 1);
    GCPtr<Body> placed;
    // A segment with a Body of its own is refused, since its visual already follows that body and
    // an offset connector would be a second thing placing it.
    if (Accessor::GetPart(Accessor::ourSegmentPartId, agent, visualSegment, placed) && placed.IsValid())
        ScriptError("Segment %d dynamic object already exists, visual is auto located to this",
                    visualSegment);
    GCPtr<Visual> visual;
    GCPtr<Segment> segment;
    int visualSlot = RWVisualComponent::ourPartId;
    // The tests run in this order for a reason: a negative slot means the visual component has no
    // part id to look up, and the segment must be found before it can be asked for its visual.
    if (visualSlot < 0 || !GetSegmentById(agent, visualSegment, segment) ||
        !segment->GetPart(visualSlot, visual) || !visual.IsValid())
        ScriptError("Segment part %d is of wrong type or part does not exist.", visualSegment);
    GCPtr<Body> body = Part<Body>(2);
    Vector offset = VectorArgument(L, 3);
    GCPtr<RelativeConnector> connector(new RelativeConnector(visual, offset));
    // SetLocatable takes the body through its Locatable side, so the connector needs only
    // something with a location and not a Body as such.
    GCPtr<Locatable> locatable(body);
    connector->SetLocatable(locatable);
    StorePart(agent, segment->myName, GCPtr<GCObject>(connector));
    lua_pushnumber(L, KarmaComponent::ourPartId);
    return 1;
}
} // namespace

// The keys are the names scripts call. Guarded takes the function as a template argument, so each
// entry is a distinct wrapper, and a new function has to be added here to be reachable.
void AddContactFunctions(FunctionTable& table)
{
    table["AllowContactWithSelf"] = Guarded<AllowContactWithSelf>;
    table["AddContactAttribute"] = Guarded<AddContactAttribute>;
    table["RemoveContactAttribute"] = Guarded<RemoveContactAttribute>;
    table["ClearContactAttributes"] = Guarded<ClearContactAttributes>;
    table["AddContactAttributeToAll"] = Guarded<AddContactAttributeToAll>;
    table["RemoveContactAttributeFromAll"] = Guarded<RemoveContactAttributeFromAll>;
    table["ClearContactAttributesFromAll"] = Guarded<ClearContactAttributesFromAll>;
    table["FlushContactEvents"] = Guarded<FlushContactEvents>;
    table["TestIntersect"] = Guarded<TestIntersect>;
    table["CreateRelative"] = Guarded<CreateRelative>;
}
} // namespace Karma
