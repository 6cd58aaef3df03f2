/*
 * Wraps the internals of the Lua core in plain functions, so that callers can read values, tables,
 * tags and collector settings without including the core's own headers. Functions taking a TObject
 * check its type tag before following its pointer, and most answer nil, null or nothing for the
 * wrong type. Values come back as bare copies that the collector does not see: they stay good only
 * while something else keeps the object reachable. Collector and pool settings are statics, shared
 * by all states.
 */
#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/Lua/LuaMemoryPatch.h"
#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lapi.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"
#include "Platform/Host/Prefetch.h"

#include <algorithm>

namespace
{
// Hash tables never grow past this many buckets when the program sizes them.
constexpr int kLargestHashTable = 1 << 24;

int HashTableSize(int size)
{
    // The floor comes before the cast to the unsigned lu_hash, where a negative size would become
    // huge; -5 is treated as 1. Lua picks a bucket by masking the hash with size - 1, hence the
    // power of two.
    if (size < 1)
        size = 1;
    if (size > kLargestHashTable)
        size = kLargestHashTable;
    return static_cast<int>(luaO_power2(static_cast<lu_hash>(size)));
}
} // namespace

// These are references, not copies: a write through VM changes the collector's own variable.
int& VM::ourUserDataPoolSize = LuaCollectorControls::ourUserDataPoolSize;
int& VM::ourStringPoolSize = LuaCollectorControls::ourStringPoolSize;
double& VM::ourGCTime = LuaCollectorControls::ourGCTime;

TObject CoreGetValue(lua_State* L, int index)
{
    TObject value;
    setnilvalue(&value);
    // With three values on the stack, 1 to 3 and -1 to -3 are read, while 0, 4 and -4 give nil
    // instead of reaching past the stack.
    if (index > 0 ? index <= lua_gettop(L) : -index <= lua_gettop(L) && index != 0)
        value = *luaA_index(L, index);
    return value;
}

void CorePushValue(lua_State* L, const TObject& value)
{
    luaA_pushobject(L, &value);
}

void CorePrefetchTable(const TObject& table)
{
    if (ttype(&table) == LUA_TTABLE)
        __builtin_prefetch(hvalue(&table));
}

// Has to read the table's header to find its storage, so it gains most when CorePrefetchTable has
// already brought that header in.
void CorePrefetchTableSlots(const TObject& table, std::size_t maxBytes)
{
    if (ttype(&table) != LUA_TTABLE)
        return;
    const Hash* hash = hvalue(&table);
    // A table stores either bare values in slots or key and value nodes. The element size differs,
    // so the byte length is worked out for each form, and maxBytes caps it.
    if (isslotform(hash))
        PrefetchBytes(hash->slots,
                      std::min(maxBytes, static_cast<std::size_t>(hash->size) * sizeof(TObject)));
    else
        PrefetchBytes(hash->node, std::min(maxBytes, static_cast<std::size_t>(hash->size) * sizeof(Node)));
}

TObject CoreGetGlobals(lua_State* L)
{
    TObject table;
    ttype(&table) = LUA_TTABLE;
    // Points at the live globals table, so changes made through the result are seen by the state.
    hvalue(&table) = L->gt;
    return table;
}

void CoreSetGlobals(lua_State* L, const TObject& table)
{
    // Any other value's payload would be taken for a table pointer, so this throws instead of
    // ignoring it.
    if (ttype(&table) != LUA_TTABLE)
        ThrowException("VM: globals must be a table");
    L->gt = hvalue(&table);
}

CoreFreshArgumentBase::CoreFreshArgumentBase(lua_State* L) : myState(L), myBase(L ? L->Cbase : nullptr)
{
    // Stack index 1 is counted from Cbase. Moving it to the top hides the present arguments: with
    // three of them, lua_gettop falls from 3 to 0, and the next value pushed becomes argument 1. A
    // null state makes the object do nothing.
    if (myState)
        myState->Cbase = myState->top;
}

CoreFreshArgumentBase::~CoreFreshArgumentBase()
{
    // Only the base goes back, not the top, so values left on the stack join the earlier
    // arguments. Nested objects must end in reverse order.
    if (myState)
        myState->Cbase = myBase;
}

bool CoreInProtectedCall(lua_State* L)
{
    // Lua sets errorJmp while a protected call is running; without one, an error has nowhere to
    // jump to.
    return L->errorJmp != nullptr;
}

TObject CoreRawGetString(lua_State* L, const TObject& table, const std::string& key)
{
    TObject value;
    setnilvalue(&value);
    // A raw read: no tag method runs. The key is interned first, so even a lookup that finds
    // nothing may create a string.
    if (ttype(&table) == LUA_TTABLE)
        value = *luaH_getstr(hvalue(&table), luaS_newlstr(L, key.data(), key.size()));
    return value;
}

TObject CoreRawGet(lua_State* L, const TObject& table, const TObject& key)
{
    TObject value;
    setnilvalue(&value);
    // A nil key gives nil without asking the table.
    if (ttype(&table) == LUA_TTABLE && ttype(&key) != LUA_TNIL)
        value = *luaH_get(L, hvalue(&table), &key);
    return value;
}

int CoreTagOf(const TObject& value)
{
    // For user data the tag lives in the object, not in the value. LUA_TMARK is the core's own
    // stack mark for a function being called, so it is reported as a function.
    if (ttype(&value) == LUA_TUSERDATA)
        return tsvalue(&value)->u.d.tag;
    return ttype(&value) == LUA_TMARK ? LUA_TFUNCTION : ttype(&value);
}

int CoreParameterCount(const TObject& value)
{
    // Only a Lua function has a prototype to ask; in a C function the same union holds a C
    // pointer, so -1 is returned.
    if (ttype(&value) != LUA_TFUNCTION || clvalue(&value)->isC)
        return -1;
    return clvalue(&value)->f.l->numparams;
}

void* CoreUserDataPointer(const TObject& value)
{
    return ttype(&value) == LUA_TUSERDATA ? tsvalue(&value)->u.d.value : nullptr;
}

const void* CoreIdentity(const TObject& value)
{
    switch (ttype(&value))
    {
    case LUA_TSTRING:
    // Strings and user data share one object type, and strings are interned, so equal strings give
    // the same pointer. Nil and numbers have no object: two null results do not mean equal values.
    case LUA_TUSERDATA:
        return tsvalue(&value);
    case LUA_TTABLE:
        return hvalue(&value);
    case LUA_TFUNCTION:
        return clvalue(&value);
    default:
        return nullptr;
    }
}

void CoreHoldValue(lua_State* L, TObject* value, bool add)
{
    HoldValue(L, value, add);
}

void CoreHoldField(lua_State* L, const TObject& table, const std::string& key, bool add)
{
    if (ttype(&table) == LUA_TTABLE)
        HoldField(L, hvalue(&table), key, add);
}

void CoreRemoveOwnedField(lua_State* L, const TObject& table, const std::string& key)
{
    if (ttype(&table) == LUA_TTABLE)
        RemoveOwnedField(L, hvalue(&table), luaS_newlstr(L, key.data(), key.size()));
}

long long CoreBytesInUse(lua_State* L)
{
    return static_cast<long long>(L->nblocks);
}

void CoreResizeUserDataTable(lua_State* L, int size)
{
    luaS_resize(L, &L->udt, HashTableSize(size));
}

void CoreResizeStringTable(lua_State* L, int size)
{
    luaS_resize(L, &L->strt, HashTableSize(size));
}

void CoreSetUserDataGcFunction(int tag, CoreUserDataGcFunction function)
{
    SetUserDataGC(tag, function);
}

void CoreCollectFully(lua_State* L)
{
    CollectFully(L);
}

void CoreCollectStep(lua_State* L, bool fromClass)
{
    CollectStep(L, fromClass);
}

void CoreSetGCParameters(int userDataSlices, int sweepPeriod, int stringSlices)
{
    // No state is passed, as these settings hold for every Lua state at once.
    LuaCollectorControls::ourGCUserDataSlices = userDataSlices;
    LuaCollectorControls::ourGCSweepPeriod = sweepPeriod;
    LuaCollectorControls::ourGCStringSlices = stringSlices;
}

double& CoreCollectionTime()
{
    return LuaCollectorControls::ourGCTime;
}

int& CoreStringPoolSize()
{
    return LuaCollectorControls::ourStringPoolSize;
}

int& CoreUserDataPoolSize()
{
    return LuaCollectorControls::ourUserDataPoolSize;
}

int CoreSetStringPoolSize(lua_State* L, int n)
{
    return SetStringPoolSize(L, n);
}

int CoreUpdatePools()
{
    return UpdatePools();
}

void CoreResizeUserDataTableToPools(lua_State* L)
{
    ResizeUserDataTable(L);
}

bool CoreReserveRecordPools(int n)
{
    int (*const reserve[])(int) = {
        ProtoMemoryManagement::Reserve,  InstructionMemoryManagement::Reserve,
        LocVarMemoryManagement::Reserve, TStringPointerMemoryManagement::Reserve,
        NumberMemoryManagement::Reserve, ProtoPointerMemoryManagement::Reserve,
        IntMemoryManagement::Reserve,
    };
    bool all = true;
    for (int (*pool)(int) : reserve)
    {
        // A pool that falls short does not stop the loop, so false means at least one lacks its n
        // records while others may have theirs.
        if (pool(n) != n)
            all = false;
    }
    return all;
}

int CoreReserveStringPool(int n)
{
    return TStringMemoryManagement::Reserve(n);
}

bool CoreStringPoolReserved()
{
    MemoryManager* pool = LuaMemoryPoolFor(kTStringRequestSize);
    // False both when no pool serves strings of this size and when the pool has nothing reserved.
    return pool && pool->GetReserveCount() > 0;
}

void CoreCheckLeaks()
{
    LuaMemoryPatchCheckLeaks();
}
