/*
 * Queues touching pairs as the physics step reports them, later turns them into script messages,
 * and moves visuals along with physics objects. NotifyContact filters a pair and AddContact copies
 * it into myEvents; DoCallback then works through that queue, building its messages from values
 * taken off the Lua stack of VM::ourState. Because a script handler can delete the object or
 * change the queue, delivery uses local copies and checks after each send that the callback still
 * exists. A location callback is tied to both an object and a visual, and either can go first, so
 * teardown clears each side separately.
 */
#include "Vozeru/Components/KarmaCallbacks.h"

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

#include <algorithm>

namespace
{
Vector FromKit(const Physics::Vec3& v)
{
    return Vector(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Takes the value on top of the shared state's stack into a held script value.
ScriptValue TakeTop(lua_State* L)
{
    ScriptValue value;
    // The value is taken before the pop, while its stack slot is still valid; settop with -2 then
    // removes exactly one entry, so a push followed by TakeTop leaves the stack as it was.
    value.Assign(CoreGetValue(L, -1), true);
    lua_settop(L, -2);
    return value;
}

ScriptValue NumberValue(lua_State* L, double number)
{
    lua_pushnumber(L, number);
    return TakeTop(L);
}

// Keys 0 to count - 1, each a table of "position", "normal" and "separation".
ScriptValue ContactTable(lua_State* L, const std::vector<Physics::Contact>& contacts)
{
    // Each settable with -3 finds its table beneath a key and a value and pops both. The last one
    // in the loop stores the finished inner table under j, so two contacts give keys 0 and 1, and
    // no contacts give an empty table.
    lua_newtable(L);
    for (std::size_t j = 0; j < contacts.size(); j++)
    {
        lua_pushnumber(L, static_cast<double>(j));
        lua_newtable(L);
        lua_pushstring(L, "position");
        UserDataTypeHandler<Vector>::Push(L, FromKit(contacts[j].position));
        lua_settable(L, -3);
        lua_pushstring(L, "normal");
        UserDataTypeHandler<Vector>::Push(L, FromKit(contacts[j].normal));
        lua_settable(L, -3);
        lua_pushstring(L, "separation");
        lua_pushnumber(L, static_cast<float>(contacts[j].separation));
        lua_settable(L, -3);
        lua_settable(L, -3);
    }
    return TakeTop(L);
}

// A system message from the agent to itself with one pushed value.
template <class T>
void SendToSelf(const GCPtr<ContainerAgent>& agent, const char* name, const T& value)
{
    if (!agent.IsValid())
        return;
    GCPtr<VM> receiver = agent;
    PublicVM::Message message(receiver, FixedString(name));
    message.SetSender(receiver);
    lua_State* L = VM::ourState;
    // When T has no registered handler, the message is still sent, without an argument.
    if (L && UserDataTypeHandler<T>::IsRegistered())
    {
        UserDataTypeHandler<T>::Push(L, value);
        message.myArguments.push_back(TakeTop(L));
    }
    PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
}
} // namespace

namespace Karma
{
ContactCallback::ContactCallback(const GCPtr<ContainerAgent>& agent, int segmentId)
    : myAgent(agent), mySegmentId(segmentId)
{
}

ContactCallback::~ContactCallback()
{
    ContactObject::ContactCallback::Detach();
    myAgent.Reset();
}

ContactCallback* ContactCallback::Find(ContactObject& object)
{
    for (ContactObject::ContactObjectCallback* callback : object.myContactCallbacks)
    {
        if (auto* found = dynamic_cast<ContactCallback*>(callback))
            return found;
    }
    return nullptr;
}

ContactCallback* ContactCallback::FindOrMake(const GCPtr<ContactObject>& object,
                                             const GCPtr<ContainerAgent>& agent, int segmentId)
{
    // A callback found here keeps the agent and segment it was made with; the two arguments count
    // only when a new one is made.
    if (ContactCallback* found = Find(*object))
        return found;
    auto* made = new ContactCallback(agent, segmentId);
    made->SetObject(object);
    return made;
}

void ContactCallback::NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact* contacts,
                                    int count)
{
    // Runs inside the step: nothing here may raise. A part that lives in no segment (the
    // terrain, a subsystem's own object) belongs to no agent and is not reported.
    GCPtr<Segment> segment;
    // The segment is reached through the object's user data, so user data that is null or of
    // another type ends the report here.
    if (!other.IsValid() || !segment.DynamicCast(other->myUserData) || !segment.IsValid())
        return;
    const GCPtr<ContainerAgent>& owner = segment->myOwner;
    if (!owner.IsValid())
        return;
    if (owner.Get() == myAgent.Get() && !myAllowSelf)
        return;
    // One match is enough: an attribute shared with the other agent's classifiers lets the contact
    // through even when the touched segment itself lacks it.
    bool matched = segment->myAttributes.Match(myAttributes, AttributeCollection::kMatchIntersect) ||
                   owner->GetClassifiers().Match(myAttributes, AttributeCollection::kMatchIntersect);
    if (matched)
        AddContact(owner, segment->myId, contacts, count);
}

void ContactCallback::AddContact(const GCPtr<ContainerAgent>& otherAgent, int otherSegmentId,
                                 const Physics::Contact* contacts, int count)
{
    ContactEvent event;
    event.myOtherAgent = otherAgent;
    event.myOtherSegmentId = otherSegmentId;
    // The contacts are copied because delivery happens after the step, when the caller's array may
    // no longer hold them. A negative count is taken as 0 and queues the pair with no contacts.
    event.myContacts.assign(contacts, contacts + std::max(count, 0));
    myEvents.push_back(std::move(event));
}

void ContactCallback::DoCallback()
{
    // HasContacts reads this flag together with the queue, so after a delivery it stays true until
    // the next DoCallback, which starts from false.
    myDelivered = false;
    if (myEvents.empty())
        return;
    // A handler may delete the object, and with it this callback.
    GCPtr<ContactObject> object = myObject;
    const char* name = object->IsSolid() ? "SystemCollision" : "SystemIntrusion";
    // A local copy, because myAgent goes with this callback if a handler deletes it.
    GCPtr<ContainerAgent> agent = myAgent;
    TObject function;
    lua_State* L = VM::ourState;
    if (!agent.IsValid() || !L || !agent->FindFunction(name, function, nullptr))
    {
        // With no handler to call, the queue is dropped, but the contact still counts for
        // HasContacts if at least one other agent is still alive.
        myDelivered = std::any_of(myEvents.begin(), myEvents.end(),
                                  [](const ContactEvent& event) { return event.myOtherAgent.IsValid(); });
        myEvents.clear();
        return;
    }
    // A handler can add to or clear myEvents during the send. The loop therefore goes by index and
    // rereads the size, and it copies the event, since a reference into the vector could be left
    // dangling.
    for (std::size_t i = 0; i < myEvents.size(); i++)
    {
        ContactEvent event = myEvents[i];
        if (event.myOtherAgent.IsValid())
        {
            GCPtr<VM> receiver = agent;
            PublicVM::Message message(receiver, FixedString(name));
            message.SetSender(GCPtr<VM>(event.myOtherAgent));
            UserDataTypeHandler<GCPtr<Agent>>::Push(L, GCPtr<Agent>(event.myOtherAgent));
            message.myArguments.push_back(TakeTop(L));
            message.myArguments.push_back(NumberValue(L, mySegmentId));
            message.myArguments.push_back(NumberValue(L, event.myOtherSegmentId));
            message.myArguments.push_back(ContactTable(L, event.myContacts));
            PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
            // Find only compares addresses with this, so no member is read until the callback is
            // known to be still attached. If it is not, returning at once avoids touching a
            // deleted object.
            if (!object.IsValid() || Find(*object) != this)
                return;
            myDelivered = true;
        }
        if (myEvents.empty())
            break;
    }
    myEvents.clear();
}

void ArrivedCallback::Fire(const Vector& target)
{
    SendToSelf(myAgent, "SystemArrived", target);
}

void TurnedCallback::Fire(const Quatn& target)
{
    SendToSelf(myAgent, "SystemTurned", target);
}

LocationCallback::LocationCallback(const GCPtr<Visual>& visual) : myVisual(visual)
{
    myLazy = true;
    // The visual is told of the link so that it can ask for its placement through TakePlacement
    // and report its end through VisualGone.
    if (Visual* target = myVisual.Get())
        target->AttachLink(this);
}

LocationCallback::~LocationCallback()
{
    LocationCallback::Detach();
}

void LocationCallback::Detach()
{
    // This has to come before myVisual is reset, because LocationChanged does nothing without a
    // visual. On a second call, as from the destructor after an explicit Detach, the visual's part
    // is skipped.
    CatchUp();
    if (Visual* visual = myVisual.Get())
        visual->DetachLink(this);
    myVisual.Reset();
    Locatable::LocationCallback::Detach();
}

void LocationCallback::VisualGone()
{
    // The visual is inside its destructor: it has already forgotten this link.
    myVisual.Reset();
    // The base version is called, since this class's own Detach works on the visual. Release
    // deletes the callback, so it must stay the last statement; the destructor then finds myVisual
    // already empty.
    Locatable::LocationCallback::Detach();
    Release();
}

void LocationCallback::LocationChanged(const Vector& position, const Quatn& rotation)
{
    if (Visual* visual = myVisual.Get())
        visual->SetLocation(position, rotation);
}

RelativeConnector::~RelativeConnector()
{
    RelativeConnector::Detach();
}

void RelativeConnector::Detach()
{
    myVisual.Reset();
    Locatable::LocationCallback::Detach();
}

void RelativeConnector::LocationChanged(const Vector& position, const Quatn& rotation)
{
    // The offset is added along the world axes and does not turn with the body: with offset (0, 0,
    // 2), a body at (10, 0, 5) puts the visual at (10, 0, 7) at any rotation.
    myVisual->SetLocation(position + myOffset, rotation);
}

void LinkSegmentVisual(const GCPtr<Segment>& segment)
{
    GCPtr<Locatable> locatable;
    if (!segment->GetPart(KarmaComponent::ourPartId, locatable) || !locatable.IsValid())
        return;
    GCPtr<Visual> visual;
    int visualSlot = RWVisualComponent::ourPartId;
    if (visualSlot < 0 || !segment->GetPart(visualSlot, visual) || !visual.IsValid())
        return;
    // The set-up pass comes here repeatedly for the same segment, so an existing link ends the
    // call. A RelativeConnector on the same object is a different type and does not count as one.
    for (Locatable::LocationCallback* callback : locatable->myLocationCallbacks)
    {
        if (dynamic_cast<LocationCallback*>(callback))
            return;
    }
    auto* link = new LocationCallback(visual);
    link->SetLocatable(locatable);
}
} // namespace Karma
