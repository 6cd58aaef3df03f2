// The virtual machines' one door into the language core beyond its native API: raw script
// values, the globals pointer, ownership holds, the hash tables and the collector. Kept in one
// place so that a change inside the core touches one file here.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/ltable.h"

#include <cstddef>
#include <string>

struct lua_State;

// A copy of the value at a stack index (nil when the index holds nothing).
TObject CoreGetValue(lua_State* L, int index);
void CorePushValue(lua_State* L, const TObject& value);

TObject CoreGetGlobals(lua_State* L);

// Asks the cache for a table's header ahead of a lookup (a hint only: nothing is read, and a
// value that is not a table is ignored).
void CorePrefetchTable(const TObject& table);
// Asks for a table's slots, at most maxBytes of them; the header is read, so it should have
// been asked for a while before.
void CorePrefetchTableSlots(const TObject& table, std::size_t maxBytes);
// The value must be a table.
void CoreSetGlobals(lua_State* L, const TObject& table);

// For its lifetime the running native function's arguments end at the top of the stack, so
// that a script call made from native code sees no arguments of the call that runs it.
class CoreFreshArgumentBase
{
public:
    explicit CoreFreshArgumentBase(lua_State* L);
    ~CoreFreshArgumentBase();
    CoreFreshArgumentBase(const CoreFreshArgumentBase&) = delete;
    CoreFreshArgumentBase& operator=(const CoreFreshArgumentBase&) = delete;

private:
    lua_State* myState;
    TObject* myBase;
};

// Whether a script error raised now has a protected call to unwind to.
bool CoreInProtectedCall(lua_State* L);

// Raw lookups that run no tag method and push nothing; nil when absent.
TObject CoreRawGetString(lua_State* L, const TObject& table, const std::string& key);
TObject CoreRawGet(lua_State* L, const TObject& table, const TObject& key);

// Visits every entry whose value is not nil, in slot order. The visitor returns false to stop.
template <class Visitor>
bool CoreForEachEntry(const TObject& table, Visitor&& visitor);

// The user tag of a user datum, the type tag of anything else.
int CoreTagOf(const TObject& value);
// Declared parameters of a script function; -1 for a native function or any other value.
int CoreParameterCount(const TObject& value);
// The pointer a user datum carries (null for other values).
void* CoreUserDataPointer(const TObject& value);
// Identity of a collectable value, for visited sets (null for numbers, nil and false).
const void* CoreIdentity(const TObject& value);

// One ownership count more or less on a value and what it holds.
void CoreHoldValue(lua_State* L, TObject* value, bool add);
void CoreHoldField(lua_State* L, const TObject& table, const std::string& key, bool add);
// Clears a string-keyed entry, taking the removed value's whole count with it.
void CoreRemoveOwnedField(lua_State* L, const TObject& table, const std::string& key);

long long CoreBytesInUse(lua_State* L);

// Resizes the state's hash tables; sizes are rounded up to a power of two.
void CoreResizeUserDataTable(lua_State* L, int size);
void CoreResizeStringTable(lua_State* L, int size);

using CoreUserDataGcFunction = void (*)(void* block);
// The native function that finalizes user data of a tag when they are collected.
void CoreSetUserDataGcFunction(int tag, CoreUserDataGcFunction function);
// Frees every object of the state, finalizing every user datum; the state is closed next.
void CoreCollectFully(lua_State* L);
void CoreCollectStep(lua_State* L, bool fromClass);
void CoreSetGCParameters(int userDataSlices, int sweepPeriod, int stringSlices);
// The collector's controls, which the core keeps across a close and reopen of the state.
double& CoreCollectionTime();
int& CoreStringPoolSize();
int& CoreUserDataPoolSize();
// The string pool and its hash table; keeps and returns the old size when the pool falls short.
int CoreSetStringPoolSize(lua_State* L, int n);
// Reserves the user-data and string pool sizes in the pool of strings and user-data headers.
int CoreUpdatePools();
void CoreResizeUserDataTableToPools(lua_State* L);

// Reserves n blocks in each of the seven record pools of the core; true when all took n.
bool CoreReserveRecordPools(int n);
// Reserves n blocks in the pool of strings and user-data headers; returns the count it holds.
int CoreReserveStringPool(int n);
bool CoreStringPoolReserved();
void CoreCheckLeaks();

template <class Visitor>
bool CoreForEachEntry(const TObject& table, Visitor&& visitor)
{
    if (ttype(&table) != LUA_TTABLE)
        return true;
    const Hash* t = hvalue(&table);
    for (int i = 0; i < t->size; i++)
    {
        const TObject* value = luaH_valat(t, i);
        if (ttype(value) == LUA_TNIL)
            continue;
        TObject key;
        luaH_keyat(t, i, &key);
        if (!visitor(static_cast<const TObject&>(key), *value))
            return false;
    }
    return true;
}
