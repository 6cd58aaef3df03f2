// A physics object with a collision model of its own: it chooses the model's contact
// material from its solid and static flags and hands the contacts that the step finds to
// its contact callbacks, which record them for delivery after the step.
#pragma once

#include "Core/KarmaSimulator/PhysicsObject.h"
#include "Platform/Physics/Physics.h"

#include <vector>

class ContactObject : public PhysicsObject
{
public:
    class ContactObjectCallback : public CallbackInterface
    {
    public:
        void Release() override {}
        ~ContactObjectCallback() override { myObject.Reset(); }
        virtual void Detach() { myObject.Reset(); }

        GCPtr<ContactObject> myObject;
    };

    class ContactCallback : public ContactObjectCallback
    {
    public:
        // A callback that goes while its object lives leaves the object's list, so that the
        // object never calls a callback that is no more.
        ~ContactCallback() override { ContactCallback::Detach(); }
        void Release() override {}
        void Detach() override;
        // Delivers what was recorded; runs after the step.
        virtual void DoCallback() {}
        // Records one touching pair; runs inside the step and must not run scripts. The
        // contacts are valid only during the call.
        virtual void NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact* contacts,
                                   int count)
        {
        }
        virtual bool HasContacts() { return false; }
        // Leaves the current object (when it is alive) and joins the new one.
        void SetObject(const GCPtr<ContactObject>& object);
    };

    ContactObject(KarmaSimulator* simulator, int type);
    ~ContactObject() override;

    void DoCallbacks() override;
    virtual bool IsSolid() { return mySolid; }
    // Passes the pair to every callback; returns how many there are.
    virtual int NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact* contacts, int count);

    void SetSolidity(bool solid);
    void SetStatic(bool isStatic);
    bool IsStatic() const { return myStatic; }
    int GetMaterial() const;
    void SetMaterial(const int& material);
    // The collision space never tests this pair again.
    void DisableContactWith(const GCPtr<ContactObject>& other);

    void AddContactCallback(ContactObjectCallback* callback);
    void RemoveContactCallback(ContactObjectCallback* callback);

    // Material from the flags: not solid, intrusion; solid, 0 or static.
    void ApplyMaterial();
    // Takes the model (user data set to this object) and applies the material.
    void SetModel(Physics::Model* model);
    // Removes and destroys the model.
    void DestroyModel();

    Physics::Model* myModel = nullptr;
    std::vector<ContactObjectCallback*> myContactCallbacks;
    bool myStatic = false;
    bool mySolid = true;
};
