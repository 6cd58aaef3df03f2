/*
 * Ties a collision model's contact material to the solid and static flags and passes contacts on
 * in two stages. NotifyContact offers a touching pair to the callbacks while the step runs, and
 * DoCallbacks later lets them deliver what they kept. The callback list holds plain pointers, so
 * both sides must keep it true: SetObject joins it, Detach leaves it, and the object's destructor
 * releases whatever is still listed before it destroys the model.
 */
#include "Core/KarmaSimulator/ContactObject.h"

#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <algorithm>

void ContactObject::ContactCallback::Detach()
{
    if (myObject.IsValid())
        myObject->RemoveContactCallback(this);
    myObject.Reset();
}

void ContactObject::ContactCallback::SetObject(const GCPtr<ContactObject>& object)
{
    if (myObject.IsValid())
        myObject->RemoveContactCallback(this);
    myObject = object;
    myObject->AddContactCallback(this);
}

ContactObject::ContactObject(KarmaSimulator* simulator, int type) : PhysicsObject(simulator, type)
{
    mySimulator->AddCallbackObject(mySelf);
}

ContactObject::~ContactObject()
{
    mySimulator->RemoveCallbackObject(mySelf);
    // Each entry leaves the list before its Release runs, so the loop always shrinks the list and
    // a callback that then tries to remove itself finds nothing to erase.
    while (!myContactCallbacks.empty())
    {
        ContactObjectCallback* first = myContactCallbacks.front();
        myContactCallbacks.erase(myContactCallbacks.begin());
        first->Release();
    }
    DestroyModel();
}

void ContactObject::DoCallbacks()
{
    // A script told of a contact may delete this object.
    GCPtr<PhysicsObject> self = mySelf;
    // The loop goes by index and reads the size again on each pass, because a delivery may add
    // callbacks and reallocate the vector, which would invalidate an iterator.
    for (std::size_t i = 0; i < myContactCallbacks.size(); i++)
    {
        if (auto* callback = dynamic_cast<ContactCallback*>(myContactCallbacks[i]))
            callback->DoCallback();
        // This must come before the loop condition is tested again: the list is a member and goes
        // with the object.
        if (!self.IsValid())
            return;
    }
}

int ContactObject::NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact* contacts,
                                 int count)
{
    for (std::size_t i = 0; i < myContactCallbacks.size(); i++)
    {
        if (auto* callback = dynamic_cast<ContactCallback*>(myContactCallbacks[i]))
            callback->NotifyContact(other, contacts, count);
    }
    return static_cast<int>(myContactCallbacks.size());
}

void ContactObject::SetSolidity(bool solid)
{
    mySolid = solid;
    ApplyMaterial();
}

void ContactObject::SetStatic(bool isStatic)
{
    myStatic = isStatic;
    ApplyMaterial();
}

int ContactObject::GetMaterial() const
{
    return myModel ? myModel->GetMaterial() : 0;
}

void ContactObject::SetMaterial(const int& material)
{
    if (myModel)
        myModel->SetMaterial(material);
}

void ContactObject::DisableContactWith(const GCPtr<ContactObject>& other)
{
    ContactObject* object = other.Get();
    if (!object || !myModel || !object->myModel)
        return;
    mySimulator->GetUniverse().DisablePair(myModel, object->myModel);
}

void ContactObject::AddContactCallback(ContactObjectCallback* callback)
{
    myContactCallbacks.push_back(callback);
}

void ContactObject::RemoveContactCallback(ContactObjectCallback* callback)
{
    auto found = std::find(myContactCallbacks.begin(), myContactCallbacks.end(), callback);
    if (found != myContactCallbacks.end())
        myContactCallbacks.erase(found);
}

void ContactObject::ApplyMaterial()
{
    if (!myModel)
        return;
    // Not being solid outranks being static, so an object with both settings gets the intrusion
    // material. Any change of either flag runs this again and overwrites a material set through
    // SetMaterial.
    if (!mySolid)
        myModel->SetMaterial(mySimulator->myIntrusionMaterial);
    else
        myModel->SetMaterial(myStatic ? mySimulator->myStaticMaterial : 0);
}

void ContactObject::SetModel(Physics::Model* model)
{
    myModel = model;
    myModel->SetUserData(static_cast<ContactObject*>(this));
    ApplyMaterial();
}

void ContactObject::DestroyModel()
{
    if (myModel)
        mySimulator->GetUniverse().DestroyModel(myModel);
    // With the pointer cleared, a second call does nothing and the material functions treat the
    // object as having no model.
    myModel = nullptr;
}
