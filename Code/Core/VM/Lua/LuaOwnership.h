// Ownership accounting: every string, user datum, table, closure and prototype carries a
// count of the counted references that hold it, kept in its mark field. Held tables (the
// globals of each VM) pass their count on to everything they contain; a collection step
// needs to trace only what is not owned.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

#include <string>

// t[key] = value on top (the caller pops); a store into anything but a table fails.
void AccountedSetTable(lua_State* L, TObject* table, TObject* key);
// global name = value on top (the caller pops); the old value's "setglobal" method runs.
void AccountedSetGlobal(lua_State* L, TString* name);
// OP_SETLIST and OP_SETMAP; they move the interpreter's top below the stored values.
void AccountedSetList(lua_State* L, StkId* top, Instruction i);
void AccountedSetMap(lua_State* L, StkId* top, Instruction i);
// Raw store of value into t[key] with the counts moved (lua_rawset, lua_rawseti and friends).
void AccountedRawSet(lua_State* L, Hash* t, const TObject* key, const TObject* value);

// Adds or removes weight counts on a value and on everything a table holds.
void AdjustOwnership(lua_State* L, const TObject* value, bool add, int weight);
void AdjustStringOwnership(TString* s, bool add, int weight);
void AdjustProtoOwnership(Proto* p, bool add, int weight);
bool IsOwned(const TObject* value);
int GetOwnership(const TObject* value);
// One count more or less on a value (the VM holds its globals tables this way).
void HoldValue(lua_State* L, const TObject* value, bool add);
// One count more or less on the key and the value of a string-keyed entry.
void HoldField(lua_State* L, Hash* table, const std::string& key, bool add);
// Clears a string-keyed entry and takes away the value's whole count.
void RemoveOwnedField(lua_State* L, Hash* table, TString* key);
// A dead node of a table is being dropped by a rehash: its key loses the table's counts.
void ReleaseDroppedKey(lua_State* L, Hash* table, const TObject* key);

// The counts in the mark fields: tables and closures keep their count as their mark
// pointer's distance from their own address, so no object grows. A count of 0 means the
// mark points at the object itself.
inline int GetTableCount(const Hash* t)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(t->mark) - reinterpret_cast<intptr_t>(t));
}
inline int GetClosureCount(const Closure* c)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(c->mark) - reinterpret_cast<intptr_t>(c));
}
inline void SetTableCount(Hash* t, int count)
{
    t->mark = reinterpret_cast<Hash*>(reinterpret_cast<intptr_t>(t) + count);
}
inline void SetClosureCount(Closure* c, int count)
{
    c->mark = reinterpret_cast<Closure*>(reinterpret_cast<intptr_t>(c) + count);
}
// A table or closure marked by a collection step.
inline constexpr int kMarkedCount = -1;

// The stores the interpreter makes most: into an entry that exists already, where neither
// the old nor the new value can hold a table, so that no walk, no cycle and no undo can
// come of it. Each does what the full store does then, or returns false and does nothing.
inline bool IsStringLike(const TObject* value)
{
    return ttype(value) == LUA_TSTRING || ttype(value) == LUA_TUSERDATA;
}
inline bool IsLeafValue(const TObject* value)
{
    return ttype(value) <= LUA_TNUMBER || IsStringLike(value);
}
static_assert(LUA_TNIL < LUA_TNUMBER && LUA_TFALSE < LUA_TNUMBER && LUA_TTABLE > LUA_TNUMBER &&
                  LUA_TFUNCTION > LUA_TNUMBER && LUA_TMARK > LUA_TNUMBER,
              "user data, nil, false and numbers are the tags up to the number tag");
// True while a store logs the counts it changes, so that a refused one can be put back.
extern bool ourOwnershipLogging;

// A string's mark after it takes or loses weight counts: the count is the mark's negative,
// and a positive mark (a collection step's) gives way to the count.
inline int StringCountAfter(int m, bool add, int weight)
{
    if (add)
        return m <= 0 ? m - weight : m == 1 ? -weight : m;
    if (m < 0)
        return m + weight > 0 ? 0 : m + weight;
    return m;
}

// AdjustStringOwnership in place for the stores the interpreter makes, none of which logs.
inline void MoveStringCount(TString* s, bool add, int weight)
{
    if (ourOwnershipLogging) [[unlikely]]
        AdjustStringOwnership(s, add, weight);
    else
        s->marked = StringCountAfter(s->marked, add, weight);
}

// The old leaf in slot gives way to a new one; their strings take or lose w counts.
inline void ReplaceLeafValue(TObject* slot, const TObject* value, int w)
{
    if (IsStringLike(slot))
        MoveStringCount(tsvalue(slot), false, w);
    setobj(slot, value);
    if (IsStringLike(value))
        MoveStringCount(tsvalue(value), true, w);
}

// t[key] = value, as AccountedSetTable stores it.
inline bool TrySetExistingLeaf(Hash* t, const TObject* key, const TObject* value)
{
    const TObject* found;
    if (ttype(key) == LUA_TSTRING)
        found = luaH_getstr(t, tsvalue(key));
    else if (ttype(key) == LUA_TNUMBER)
        found = luaH_getnum(t, nvalue(key));
    else
        return false;
    if (found == &luaO_nilobject)
        return false;
    TObject* slot = const_cast<TObject*>(found);
    int count = GetTableCount(t);
    if (count <= 0) [[likely]]
        setobj(slot, value); // a table without count moves nothing
    else if (IsLeafValue(slot) && IsLeafValue(value))
        ReplaceLeafValue(slot, value, count);
    else
        return false;
    return true;
}

// t[key] = value for a new whole number key whose own place in the slot form is free, the
// store that fills an array in order, as AccountedSetTable makes it into a table without a
// count, where any value goes in without a walk: the place takes the key as luaH_set gives
// it. Where the free pointer would move, or a small table may still share the empty
// vector, luaH_set does it.
inline bool TrySetNewSlot(Hash* t, const TObject* key, const TObject* value)
{
    if (ttype(key) != LUA_TNUMBER || !isslotform(t) || GetTableCount(t) > 0 ||
        t->size <= luaH_largestsharedempty)
        return false;
    lu_hash h = luaH_ownslot(t, nvalue(key));
    if (h == 0)
        return false;
    TObject* slot = &t->slots[h];
    if (ttype(slot) != LUA_TNIL || slotholdskey(t, h) || t->freeslot == static_cast<int>(h))
        return false;
    slotkeybits(t)[h >> 5] |= 1u << (h & 31);
    setobj(slot, value);
    return true;
}

// t[key] = value for a whole number key with its own place in the slot form of a table
// without a count, whether the key is there or new: TrySetExistingLeaf and TrySetNewSlot in
// one look at the place, the store of an array's elements by index.
inline bool TrySetOwnSlot(Hash* t, const TObject* key, const TObject* value)
{
    if (ttype(key) != LUA_TNUMBER || !isslotform(t) || GetTableCount(t) > 0)
        return false;
    lu_hash h = luaH_ownslot(t, nvalue(key));
    if (h == 0)
        return false;
    TObject* slot = &t->slots[h];
    if (ttype(slot) == LUA_TNIL && !slotholdskey(t, h))
    {
        if (t->size <= luaH_largestsharedempty || t->freeslot == static_cast<int>(h))
            return false;
        slotkeybits(t)[h >> 5] |= 1u << (h & 31);
    }
    setobj(slot, value);
    return true;
}

// global name = value, as AccountedSetGlobal stores it.
inline bool TrySetExistingGlobalLeaf(lua_State* L, TString* name, const TObject* value)
{
    const TObject* found = luaH_getstr(L->gt, name);
    if (found == &luaO_nilobject || !IsLeafValue(found) || !IsLeafValue(value) ||
        luaT_gettmbyObj(L, found, TM_SETGLOBAL) != nullptr)
        return false;
    int count = GetTableCount(L->gt);
    ReplaceLeafValue(const_cast<TObject*>(found), value, count > 0 ? count : 0);
    return true;
}
