#include "Core/VM/CoreAccess.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lapi.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

#include <vector>

namespace
{
// Hash tables never grow past this many buckets when the program sizes them.
constexpr int kLargestHashTable = 1 << 24;

std::vector<CoreUserDataGcFunction>& GcFunctions()
{
    static std::vector<CoreUserDataGcFunction> ourFunctions;
    return ourFunctions;
}

int HashTableSize(int size)
{
    if (size < 1)
        size = 1;
    if (size > kLargestHashTable)
        size = kLargestHashTable;
    return static_cast<int>(luaO_power2(static_cast<lu_hash>(size)));
}
} // namespace

TObject CoreGetValue(lua_State* L, int index)
{
    TObject value;
    setnilvalue(&value);
    if (index > 0 ? index <= lua_gettop(L) : -index <= lua_gettop(L) && index != 0)
        value = *luaA_index(L, index);
    return value;
}

void CorePushValue(lua_State* L, const TObject& value)
{
    luaA_pushobject(L, &value);
}

TObject CoreGetGlobals(lua_State* L)
{
    TObject table;
    ttype(&table) = LUA_TTABLE;
    hvalue(&table) = L->gt;
    return table;
}

void CoreSetGlobals(lua_State* L, const TObject& table)
{
    if (ttype(&table) != LUA_TTABLE)
        ThrowException("VM: globals must be a table");
    L->gt = hvalue(&table);
}

bool CoreInProtectedCall(lua_State* L)
{
    return L->errorJmp != nullptr;
}

TObject CoreRawGetString(lua_State* L, const TObject& table, const std::string& key)
{
    TObject value;
    setnilvalue(&value);
    if (ttype(&table) == LUA_TTABLE)
        value = *luaH_getstr(hvalue(&table), luaS_newlstr(L, key.data(), key.size()));
    return value;
}

TObject CoreRawGet(lua_State* L, const TObject& table, const TObject& key)
{
    TObject value;
    setnilvalue(&value);
    if (ttype(&table) == LUA_TTABLE && ttype(&key) != LUA_TNIL)
        value = *luaH_get(L, hvalue(&table), &key);
    return value;
}

int CoreTagOf(const TObject& value)
{
    if (ttype(&value) == LUA_TUSERDATA)
        return tsvalue(&value)->u.d.tag;
    return ttype(&value) == LUA_TMARK ? LUA_TFUNCTION : ttype(&value);
}

int CoreParameterCount(const TObject& value)
{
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

// The core does not count ownership yet and frees nothing before it closes, so a hold has
// nothing to protect; these become the core's ownership calls once it has them.
void CoreHoldValue(lua_State*, TObject*, bool) {}

void CoreHoldField(lua_State*, const TObject&, const std::string&, bool) {}

void CoreRemoveOwnedField(lua_State* L, const TObject& table, const std::string& key)
{
    if (ttype(&table) != LUA_TTABLE)
        return;
    TString* name = luaS_newlstr(L, key.data(), key.size());
    const TObject* slot = luaH_getstr(hvalue(&table), name);
    if (ttype(slot) == LUA_TNIL)
        return;
    setnilvalue(const_cast<TObject*>(slot));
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
    std::vector<CoreUserDataGcFunction>& functions = GcFunctions();
    if (tag < 0)
        return;
    if (static_cast<size_t>(tag) >= functions.size())
        functions.resize(static_cast<size_t>(tag) + 1, nullptr);
    functions[static_cast<size_t>(tag)] = function;
}

void CoreCollectFully(lua_State* L)
{
    // Until the core finalizes user data itself, every datum with a gc function is finalized
    // here, so that the engine objects its block holds are released; lua_close frees the rest.
    std::vector<CoreUserDataGcFunction>& functions = GcFunctions();
    std::vector<std::pair<int, void*>> blocks;
    for (int i = 0; i < L->udt.size; i++)
    {
        for (TString* datum = L->udt.hash[i]; datum; datum = datum->nexthash)
            blocks.emplace_back(datum->u.d.tag, datum->u.d.value);
    }
    for (int i = 0; i < L->udt.size; i++)
    {
        for (TString* datum = L->udt.hash[i]; datum; datum = datum->nexthash)
            datum->u.d.value = nullptr;
    }
    for (const auto& [tag, block] : blocks)
    {
        if (block && tag >= 0 && static_cast<size_t>(tag) < functions.size() && functions[tag])
            functions[tag](block);
    }
}

void CoreCollectStep(lua_State*, bool)
{
    ThrowException("VM::CollectGarbage is not available yet: the language core has no collection step");
}

void CoreSetGCParameters(int, int, int) {}

void CoreSetHashTableFloors(int, int) {}

bool CoreReserveRecordPools(int)
{
    return true;
}

int CoreReserveStringPool(int n)
{
    return n;
}

bool CoreStringPoolReserved()
{
    return false;
}

void CoreCheckLeaks() {}
