// The callbacks through which the Karma component turns physics events into system messages
// to an agent's script ("SystemCollision", "SystemIntrusion", "SystemArrived",
// "SystemTurned") and keeps visuals on the physics objects of their segments. All of them
// run on the main thread after the physics step, never inside it.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Locatable.h"
#include "Core/RWVisual/Visual.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <vector>

class Segment;

namespace Karma
{
// One touching pair queued for delivery, with a copy of its contacts.
struct ContactEvent
{
    GCPtr<ContainerAgent> myOtherAgent;
    int myOtherSegmentId = -1;
    std::vector<Physics::Contact> myContacts;
};

// Queues the contacts of its object that pass the filter (another agent's part, or one of its
// own when allowed; attributes empty or shared with the other segment or the other agent's
// classifiers) and delivers one message per queued pair after the step.
class ContactCallback : public ContactObject::ContactCallback
{
public:
    ContactCallback(const GCPtr<ContainerAgent>& agent, int segmentId);
    ~ContactCallback() override;

    void Release() override { delete this; }
    void DoCallback() override;
    void NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact* contacts,
                       int count) override;
    bool HasContacts() override { return myDelivered || !myEvents.empty(); }
    void AddContact(const GCPtr<ContainerAgent>& otherAgent, int otherSegmentId,
                    const Physics::Contact* contacts, int count);

    // The object's callback of this kind, or null.
    static ContactCallback* Find(ContactObject& object);
    // The object's callback of this kind, made for the agent and segment when it has none.
    static ContactCallback* FindOrMake(const GCPtr<ContactObject>& object, const GCPtr<ContainerAgent>& agent,
                                       int segmentId);

    AttributeCollection myAttributes;
    bool myAllowSelf = false;
    std::vector<ContactEvent> myEvents;
    GCPtr<ContainerAgent> myAgent;
    int mySegmentId;
    bool myDelivered = false;
};

class ArrivedCallback : public Body::ArrivedCallback
{
public:
    explicit ArrivedCallback(const GCPtr<ContainerAgent>& agent) : myAgent(agent) {}
    void Release() override { delete this; }
    void Fire(const Vector& target) override;

    GCPtr<ContainerAgent> myAgent;
};

class TurnedCallback : public Body::TurnedCallback
{
public:
    explicit TurnedCallback(const GCPtr<ContainerAgent>& agent) : myAgent(agent) {}
    void Release() override { delete this; }
    void Fire(const Quatn& target) override;

    GCPtr<ContainerAgent> myAgent;
};

// Places the visual of a segment where its physics object is. It follows lazily: the visual
// takes the object's last reported placement when it is read, changed or drawn.
// Recorded in its visual, so that a visual replaced in the segment takes its link with it and
// the next set-up pass links the new one.
class LocationCallback : public Locatable::LocationCallback, public VisualLink
{
public:
    explicit LocationCallback(const GCPtr<Visual>& visual);
    ~LocationCallback() override;
    void Release() override { delete this; }
    // The visual takes the placement it missed before it is let go.
    void Detach() override;
    // Leaves the physics object and deletes itself.
    void VisualGone() override;
    void TakePlacement() override { CatchUp(); }
    // A visual that has gone is left alone.
    void LocationChanged(const Vector& position, const Quatn& rotation) override;

    GCPtr<Visual> myVisual;
};

// Keeps a visual at a fixed world offset from a body, turned as the body; it is the Karma part
// of the visual's segment.
class RelativeConnector : public Locatable::LocationCallback, public virtual GCObject
{
public:
    RelativeConnector(const GCPtr<Visual>& visual, const Vector& offset) : myVisual(visual), myOffset(offset)
    {
    }
    ~RelativeConnector() override;
    void Release() override { delete this; }
    void Detach() override;
    // "Bad GCPtr dereference" when the visual has been replaced.
    void LocationChanged(const Vector& position, const Quatn& rotation) override;

    GCPtr<Visual> myVisual;
    Vector myOffset;
};

// Links the segment's locatable Karma part to the segment's visual once: the visual jumps to
// the object at once and follows it from then on.
void LinkSegmentVisual(const GCPtr<Segment>& segment);
} // namespace Karma
