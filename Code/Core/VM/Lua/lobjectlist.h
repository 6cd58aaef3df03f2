// The state's record of every object of one kind (tables, closures): a vector of pointers,
// in two parts. The objects without a count (new ones, temporaries, garbage) come first; the
// owned ones, alive by their counts whatever a collection step finds, follow. A step sweeps
// the first part only, so its cost follows what it can collect rather than everything the
// agents own; with thousands of agents the owned objects lie far apart in memory, and a sweep
// that read every one of their marks would wait on memory at every object.
//
// Each object keeps its place in the vector (listslot), so that a change of count moves it
// between the parts at once: its place is swapped with the object at the border.
#pragma once

#include "Core/VM/Lua/LuaMemoryPatch.h"

#include <cstddef>

template <class T>
struct ObjectList
{
    T** items;
    size_t count;      // objects in the vector
    size_t firstowned; // items[0, firstowned) have no count, items[firstowned, count) are owned
    size_t size;       // room in the vector
};

// A walk down the vector asks for an object this many places before its turn.
inline constexpr size_t kObjectFetchAhead = 16;
inline constexpr size_t kFirstObjectListSize = 64;

template <class T>
void InitObjectList(ObjectList<T>& list)
{
    list.items = nullptr;
    list.count = 0;
    list.firstowned = 0;
    list.size = 0;
}

namespace objectlist_detail
{
template <class T>
void Place(ObjectList<T>& list, size_t slot, T* object)
{
    list.items[slot] = object;
    object->listslot = static_cast<unsigned int>(slot);
}

template <class T>
void Swap(ObjectList<T>& list, size_t a, size_t b)
{
    T* first = list.items[a];
    Place(list, a, list.items[b]);
    Place(list, b, first);
}
} // namespace objectlist_detail

// Room for one more object. Called before the object is made, so that running out of memory
// here leaves no object outside the vector; moves between the parts never need room.
template <class T>
void ReserveObjectListRoom(lua_State* L, ObjectList<T>& list)
{
    if (list.count < list.size)
        return;
    size_t grown = list.size ? 2 * list.size : kFirstObjectListSize;
    list.items = static_cast<T**>(LuaMemoryPatchReallocVector(L, list.items, grown * sizeof(T*)));
    list.size = grown;
}

// A new object, without count; after ReserveObjectListRoom.
template <class T>
void AddToObjectList(ObjectList<T>& list, T* object)
{
    using namespace objectlist_detail;
    size_t slot = list.count++;
    if (list.firstowned < slot)
        Place(list, slot, list.items[list.firstowned]); // the first owned one goes to the end
    Place(list, list.firstowned++, object);
}

// An object's count is now count: it changes part when it has gained its first count or lost
// its last one.
template <class T>
void NoteCountChange(ObjectList<T>& list, T* object, int count)
{
    using namespace objectlist_detail;
    bool inOwnedPart = object->listslot >= list.firstowned;
    if (count > 0 && !inOwnedPart)
        Swap(list, object->listslot, --list.firstowned);
    else if (count <= 0 && inOwnedPart)
        Swap(list, object->listslot, list.firstowned++);
}

// Halves a vector that has become four times larger than its objects. Without a state the
// allocator returns null rather than raising, and the vector then stays as it is.
template <class T>
void ShrinkObjectList(ObjectList<T>& list)
{
    if (list.count >= list.size / 4 || list.size <= kFirstObjectListSize)
        return;
    size_t halved = list.size / 2;
    if (void* smaller = LuaMemoryPatchReallocVector(nullptr, list.items, halved * sizeof(T*)))
    {
        list.items = static_cast<T**>(smaller);
        list.size = halved;
    }
}

// The objects that have no count, [0, first owned): kept ones stay at the front, in order,
// and the vector closes over the freed ones with owned objects taken from its end.
template <class T>
void CloseObjectListGap(ObjectList<T>& list, size_t kept)
{
    using namespace objectlist_detail;
    size_t gap = list.firstowned - kept;
    size_t owned = list.count - list.firstowned;
    size_t moved = gap < owned ? gap : owned;
    for (size_t k = 0; k < moved; k++)
        Place(list, kept + k, list.items[list.count - 1 - k]);
    list.count = kept + owned;
    list.firstowned = kept;
    ShrinkObjectList(list);
}

template <class T>
void FreeObjectList(lua_State* L, ObjectList<T>& list)
{
    if (list.items)
        LuaMemoryPatchReallocVector(L, list.items, 0);
    InitObjectList(list);
}
