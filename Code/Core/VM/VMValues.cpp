// Values between VMs: copies that share no table with their source, deep comparison, and the
// agent monitor's reading of variables.
#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/VM.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{
// The agent monitor does not follow tables nested deeper than this.
constexpr int kMaxMonitorDepth = 64;

bool HasFunction(const std::vector<VM::CloneFunction>& functions, int tag)
{
    return tag >= 0 && static_cast<std::size_t>(tag) < functions.size() && functions[tag] != nullptr;
}

// Pushes a copy of a user datum made by its type's clone function; false (and nothing pushed)
// when the type has none.
bool PushUserDataClone(lua_State* L, const TObject& value)
{
    int tag = CoreTagOf(value);
    void* block = CoreUserDataPointer(value);
    if (!block || !HasFunction(VM::ourCloneFunctions, tag))
    {
        TraceRelease("VM::Could not clone type: %d", tag);
        return false;
    }
    VM::ourCloneFunctions[static_cast<std::size_t>(tag)](L, block);
    return true;
}

bool EqualLeaves(const TObject& a, const TObject& b)
{
    switch (ttype(&a))
    {
    case LUA_TNIL:
    case LUA_TFALSE:
        return true;
    case LUA_TNUMBER:
        return nvalue(&a) == nvalue(&b);
    case LUA_TUSERDATA:
    {
        int tag = CoreTagOf(a);
        void* first = CoreUserDataPointer(a);
        void* second = CoreUserDataPointer(b);
        if (first && second && tag >= 0 && static_cast<std::size_t>(tag) < VM::ourCompareFunctions.size() &&
            VM::ourCompareFunctions[tag])
            return VM::ourCompareFunctions[tag](first, second);
        return CoreIdentity(a) == CoreIdentity(b);
    }
    default:
        // Strings are interned, so identity is equality of content; functions by identity.
        return CoreIdentity(a) == CoreIdentity(b);
    }
}

int CountEntries(const TObject& table)
{
    int count = 0;
    CoreForEachEntry(table,
                     [&count](const TObject&, const TObject&)
                     {
                         count++;
                         return true;
                     });
    return count;
}

bool Collect(lua_State* L, const TObject& value, const std::string& prefix,
             std::map<std::string, double>& out, bool skipNamespaces, std::set<const void*>& path)
{
    switch (ttype(&value))
    {
    case LUA_TNUMBER:
        out[prefix] = nvalue(&value);
        return true;
    case LUA_TFALSE:
        out[prefix] = 0;
        return true;
    case LUA_TUSERDATA:
    {
        int tag = CoreTagOf(value);
        void* block = CoreUserDataPointer(value);
        if (!block || tag < 0 || static_cast<std::size_t>(tag) >= VM::ourExportFunctions.size() ||
            !VM::ourExportFunctions[tag])
            return false;
        return VM::ourExportFunctions[tag](block, prefix, out);
    }
    case LUA_TTABLE:
    {
        const void* identity = CoreIdentity(value);
        if (path.count(identity) || static_cast<int>(path.size()) >= kMaxMonitorDepth)
            return false;
        path.insert(identity);
        bool any = false;
        const std::vector<std::string>& names = VM::GetNamespaceNames();
        CoreForEachEntry(value,
                         [&](const TObject& key, const TObject& entry)
                         {
                             if (ttype(&key) != LUA_TSTRING)
                                 return true;
                             std::string name(svalue(&key), tsvalue(&key)->len);
                             if (skipNamespaces && std::find(names.begin(), names.end(), name) != names.end())
                                 return true;
                             if (Collect(L, entry, prefix + "." + name, out, false, path))
                                 any = true;
                             return true;
                         });
        path.erase(identity);
        return any;
    }
    default:
        return false;
    }
}
} // namespace

void VM::Clone(const ScriptValue& source, ScriptValue& destination, bool lock)
{
    lua_State* L = GetState();
    const TObject& value = source.GetValue();
    if (ttype(&value) == LUA_TTABLE)
    {
        int top = lua_gettop(L);
        lua_getglobals(L);
        CoreSetGlobals(L, ourMasterGlobals);
        TObject copier = CoreRawGetString(L, ourMasterGlobals, "Clone");
        try
        {
            if (ttype(&copier) == LUA_TFUNCTION)
            {
                CorePushValue(L, copier);
                CorePushValue(L, value);
                if (lua_call(L, 1, 1) == 0)
                    destination.Assign(CoreGetValue(L, -1), lock);
            }
        }
        catch (...)
        {
            CoreSetGlobals(L, CoreGetValue(L, top + 1));
            lua_settop(L, top);
            ourErrorFlag = false;
            throw;
        }
        CoreSetGlobals(L, CoreGetValue(L, top + 1));
        lua_settop(L, top);
        ourErrorFlag = false;
        return;
    }
    if (ttype(&value) == LUA_TUSERDATA)
    {
        TObject copy;
        setnilvalue(&copy);
        int top = lua_gettop(L);
        if (PushUserDataClone(L, value))
            copy = CoreGetValue(L, -1);
        destination.Assign(copy, lock);
        lua_settop(L, top);
        return;
    }
    destination.Assign(value, lock);
}

void VM::PushDeepCopy(lua_State* L, const TObject& value, int depth)
{
    // The language stack overflows long before this for the default stack size; the bound
    // keeps a very large stack from taking the native stack with it.
    constexpr int kMaxCopyDepth = 5000;
    if (ttype(&value) == LUA_TUSERDATA)
    {
        if (!PushUserDataClone(L, value))
            lua_pushnil(L);
        return;
    }
    if (ttype(&value) != LUA_TTABLE)
    {
        CorePushValue(L, value);
        return;
    }
    if (depth >= kMaxCopyDepth)
        lua_error(L, "stack overflow");
    // A new empty table filled entry by entry in the source's order: the copy's own order then
    // follows from its keys and that order alone, whatever slots the source once grew. It grows
    // as it fills to the size a table of its entries takes (the power of two above their count),
    // never to the source's.
    lua_newtable(L);
    int copy = lua_gettop(L);
    CoreForEachEntry(value,
                     [&](const TObject& key, const TObject& entry)
                     {
                         CorePushValue(L, key);
                         PushDeepCopy(L, entry, depth + 1);
                         lua_settable(L, copy);
                         return true;
                     });
}

bool VM::DeepEqual(const TObject& a, const TObject& b)
{
    // Pairs of tables already taken as equal: a structure that contains itself is compared
    // once per pair, so the comparison ends. Any unequal pair ends the whole comparison, so
    // the assumption never decides a result wrongly.
    std::set<std::pair<const void*, const void*>> assumed;
    std::vector<std::pair<TObject, TObject>> work{{a, b}};
    lua_State* L = ourState;
    while (!work.empty())
    {
        TObject x = work.back().first;
        TObject y = work.back().second;
        work.pop_back();
        if (TagOf(x) != TagOf(y) || ttype(&x) != ttype(&y))
            return false;
        if (ttype(&x) != LUA_TTABLE)
        {
            if (!EqualLeaves(x, y))
                return false;
            continue;
        }
        if (CoreIdentity(x) == CoreIdentity(y))
            continue;
        if (!assumed.insert({CoreIdentity(x), CoreIdentity(y)}).second)
            continue;
        int count = 0;
        CoreForEachEntry(x,
                         [&](const TObject& key, const TObject& value)
                         {
                             count++;
                             TObject found;
                             setnilvalue(&found);
                             if (L && (ttype(&key) == LUA_TNUMBER || ttype(&key) == LUA_TSTRING))
                                 found = CoreRawGet(L, y, key);
                             work.emplace_back(value, found);
                             return true;
                         });
        if (CountEntries(y) != count)
            return false;
    }
    return true;
}

bool VM::LookupVariable(const std::string& table, const std::string& name, std::map<std::string, double>& out)
{
    lua_State* L = GetState();
    TObject start = myGlobals;
    if (!table.empty())
    {
        start = CoreRawGetString(L, myGlobals, table);
        if (ttype(&start) != LUA_TTABLE)
            return false;
    }
    std::set<const void*> path;
    if (!name.empty())
        return Collect(L, CoreRawGetString(L, start, name), name, out, false, path);
    return Collect(L, start, name, out, true, path);
}
