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

// A vector of object pointers that the state owns. It is the collector's own record, so its
// memory is not counted among the bytes in use that the collection threshold follows.
template <class T>
struct PointerVector
{
    T** items;
    size_t count;
    size_t size; // room
};

template <class T>
struct ObjectList : PointerVector<T>
{
    size_t firstowned; // items[0, firstowned) have no count, items[firstowned, count) are owned
};

// A walk down the vector asks for an object this many places before its turn.
inline constexpr size_t kObjectFetchAhead = 16;
inline constexpr size_t kFirstVectorSize = 64;

template <class T>
void InitPointerVector(PointerVector<T>& vector)
{
    vector.items = nullptr;
    vector.count = 0;
    vector.size = 0;
}

template <class T>
void InitObjectList(ObjectList<T>& list)
{
    InitPointerVector(list);
    list.firstowned = 0;
}

// Room for one more pointer. Called before the object is made, so that running out of
// memory here leaves no object outside the vector.
template <class T>
void ReserveVectorRoom(lua_State* L, PointerVector<T>& vector)
{
    if (vector.count < vector.size)
        return;
    size_t grown = vector.size ? 2 * vector.size : kFirstVectorSize;
    vector.items = static_cast<T**>(LuaMemoryPatchReallocVector(L, vector.items, grown * sizeof(T*)));
    vector.size = grown;
}

// After ReserveVectorRoom.
template <class T>
void AppendToVector(PointerVector<T>& vector, T* object)
{
    vector.items[vector.count++] = object;
}

// Halves a vector that has become four times larger than what it holds. The sweeps call it
// before they free anything, when the vector holds all that it took since the last step: a
// vector halved after the sweep would grow again by the next one, at every step. Without a
// state the allocator returns null rather than raising, and the vector then stays as it is.
template <class T>
void ShrinkVector(PointerVector<T>& vector)
{
    if (vector.count >= vector.size / 4 || vector.size <= kFirstVectorSize)
        return;
    size_t halved = vector.size / 2;
    if (void* smaller = LuaMemoryPatchReallocVector(nullptr, vector.items, halved * sizeof(T*)))
    {
        vector.items = static_cast<T**>(smaller);
        vector.size = halved;
    }
}

template <class T>
void FreeVector(lua_State* L, PointerVector<T>& vector)
{
    if (vector.items)
        LuaMemoryPatchReallocVector(L, vector.items, 0);
    InitPointerVector(vector);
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

// A new object, without count; after ReserveVectorRoom (moves between the parts never need
// room).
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
}

template <class T>
void FreeObjectList(lua_State* L, ObjectList<T>& list)
{
    FreeVector(L, list);
    list.firstowned = 0;
}
