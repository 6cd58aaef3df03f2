// Parts keyed by integer id. Ids below the first dynamic id belong to component types, each
// reserving one at start-up; ids from it upward are handed out in order. Every owner type T
// (ContainerAgent, Segment) has its own reservations.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

#include <map>
#include <string>

template <class T>
class PartContainer
{
public:
    PartContainer() : myNextId(GetFirstUnreservedId()) {}
    virtual ~PartContainer() { DestroyParts(); }
    PartContainer(const PartContainer&) = delete;
    PartContainer& operator=(const PartContainer&) = delete;

    // Gives a component its fixed id, once per component type: false when the id is reserved
    // already. Once the first dynamic id is out, a late component gets -1, no slot.
    static bool ReserveId(int& id);
    static int GetFirstUnreservedId() { return ourFirstDynamicId; }

    // Stores the part under the id (-1: the next dynamic id), deleting a live part already
    // there; returns the id used.
    int AddPart(const GCPtr<GCObject>& part, int id);
    // True when the id holds a live part of type P.
    template <class P>
    bool GetPart(int id, GCPtr<P>& out) const;
    // The first dynamic id in the container, or -1.
    int GetFirstId() const;
    // The next larger id, or -1 when the id is absent or the last.
    int GetNextId(int id) const;
    // Forgets the entry without deleting its part.
    void RemovePart(int id);
    // Smallest id first; with ourDestroyParts cleared the parts are only let go.
    void DestroyParts();

    int GetNextDynamicId() const { return myNextId; }
    const std::map<int, GCPtr<GCObject>>& GetParts() const { return myParts; }

    static inline int ourFirstDynamicId = 0;
    static inline bool ourReservationClosed = false;
    // The physics component clears it for segments while it moves parts between them.
    static inline bool ourDestroyParts = true;

private:
    int myNextId;
    std::map<int, GCPtr<GCObject>> myParts;
};

template <class T>
bool PartContainer<T>::ReserveId(int& id)
{
    if (id < 0)
    {
        id = ourReservationClosed ? -1 : ourFirstDynamicId++;
        return true;
    }
    if (id < ourFirstDynamicId)
        return false;
    std::string expression =
        std::string("PartContainer<") + T::kPartOwnerName + ">::GetFirstUnreservedId() > id";
    ReleaseAssertFailed(__FILE__, __LINE__, expression.c_str());
}

template <class T>
int PartContainer<T>::AddPart(const GCPtr<GCObject>& part, int id)
{
    if (id == -1)
    {
        ourReservationClosed = true;
        id = myNextId++;
        myParts[id] = part;
        return id;
    }
    auto found = myParts.find(id);
    if (found != myParts.end() && found->second.IsValid())
    {
        GCPtr<GCObject> previous = found->second;
        previous.DeleteObject();
    }
    myParts[id] = part;
    return id;
}

template <class T>
template <class P>
bool PartContainer<T>::GetPart(int id, GCPtr<P>& out) const
{
    auto found = myParts.find(id);
    if (found == myParts.end())
    {
        out.Reset();
        return false;
    }
    return out.DynamicCast(found->second);
}

template <class T>
int PartContainer<T>::GetFirstId() const
{
    auto found = myParts.lower_bound(GetFirstUnreservedId());
    return found == myParts.end() ? -1 : found->first;
}

template <class T>
int PartContainer<T>::GetNextId(int id) const
{
    auto found = myParts.find(id);
    if (found == myParts.end() || ++found == myParts.end())
        return -1;
    return found->first;
}

template <class T>
void PartContainer<T>::RemovePart(int id)
{
    auto found = myParts.find(id);
    if (found == myParts.end())
        return;
    // The entry goes before its pointer does, since letting the pointer go may destroy a part
    // that looks in this map again.
    GCPtr<GCObject> held;
    held.Swap(found->second);
    myParts.erase(found);
}

template <class T>
void PartContainer<T>::DestroyParts()
{
    if (!ourDestroyParts)
    {
        std::map<int, GCPtr<GCObject>> dropped;
        dropped.swap(myParts);
        return;
    }
    while (!myParts.empty())
    {
        auto first = myParts.begin();
        int id = first->first;
        // A part already on its way out (it is deleting itself) is only let go.
        if (first->second.IsValid() && !first->second.GetRefBlock()->myDeleting)
        {
            GCPtr<GCObject> part = first->second;
            part.DeleteObject();
            continue; // a segment has taken its own entry out; another part's entry is now dead
        }
        RemovePart(id);
    }
}
