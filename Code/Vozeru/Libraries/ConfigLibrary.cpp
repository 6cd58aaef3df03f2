/*
 * Reads and writes engine settings from scripts, with the Lua tag of the second argument choosing
 * the type. For Get that argument is the default, so it decides both which type is looked up and
 * what comes back when nothing suitable is stored. For Set it is the value itself. The two
 * functions test the same types in the same order, and a new type has to be added to both before
 * scripts can store it and read it back.
 */
#include "Vozeru/Libraries/ConfigLibrary.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptValueHelpers.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
using AgentHandle = GCPtr<Agent>;

// A type that is not registered matches no tag, whatever its ourTag holds.
template <class T>
bool HasTag(int tag)
{
    return UserDataTypeHandler<T>::IsRegistered() && tag == UserDataTypeHandler<T>::ourTag;
}

// The stored value when the variable is exactly a T, else the fallback.
template <class T>
T StoredOr(const std::string& name, const T& fallback)
{
    return Config::GetValue<T>(name, fallback);
}

// Without a current interface the value is dropped silently. The type T matters as much as the
// value, since StoredOr finds a variable only under the exact type it was stored with.
template <class T>
void Store(const std::string& name, const T& value)
{
    if (Config::ourCurrentInterface)
        Config::ourCurrentInterface->SetVariable(name, VariantMap::NonVariant<T>(value));
}
} // namespace

AttributeCollection GetConfigAttributeCollection(const std::string& name, const AttributeCollection& fallback)
{
    return StoredOr<AttributeCollection>(name, fallback);
}

GCPtr<Agent> GetConfigAgent(const std::string& name, const GCPtr<Agent>& fallback)
{
    return StoredOr<AgentHandle>(name, fallback);
}

const std::string& ConfigLibrary::GetName()
{
    static const std::string ourName = "Config";
    return ourName;
}

void ConfigLibrary::Register()
{
    RegisterFunction("Get", Get);
    RegisterFunction("Set", Set);
}

// A number default finds only a stored double: if "width" was stored as an AttributeCollection,
// Config.Get("width", 640) returns 640. An unsupported default raises an error even when the
// setting exists.
int ConfigLibrary::Get(lua_State* L)
{
    // The running VM is held for the length of the call, whatever the stored values hold.
    GCPtr<VM> running = VM::GetCurrentVM();
    CheckArgCount(2);
    std::string name = TextArgument(L, 0);
    // Index 1 counts from zero and is the argument that lua_tonumber reads at position 2.
    int tag = GetArgumentTag(L, 1);
    if (tag == LUA_TNUMBER)
        lua_pushnumber(L, StoredOr<double>(name, lua_tonumber(L, 2)));
    else if (tag == LUA_TSTRING)
    {
        std::string text = GetConfigString(name, TextArgument(L, 1));
        lua_pushlstring(L, text.data(), text.size());
    }
    else if (HasTag<Vector>(tag))
        UserDataTypeHandler<Vector>::Push(L, StoredOr<Vector>(name, ValueArgument<Vector>(L, 1)));
    else if (HasTag<Quatn>(tag))
        UserDataTypeHandler<Quatn>::Push(L, StoredOr<Quatn>(name, ValueArgument<Quatn>(L, 1)));
    else if (HasTag<AttributeCollection>(tag))
        UserDataTypeHandler<AttributeCollection>::Push(
            L, GetConfigAttributeCollection(name, ValueArgument<AttributeCollection>(L, 1)));
    else if (HasTag<AgentHandle>(tag))
        UserDataTypeHandler<AgentHandle>::Push(L, GetConfigAgent(name, ValueArgument<AgentHandle>(L, 1)));
    else if (tag == LUA_TFALSE)
        PushTruth(L, GetConfigBool(name, false));
    else
        ScriptError("Type not yet supported by Config.Get");
    return 1;
}

int ConfigLibrary::Set(lua_State* L)
{
    // A stored agent may be the running one; it stays alive until the call ends.
    GCPtr<VM> running = VM::GetCurrentVM();
    CheckArgCount(2);
    std::string name = TextArgument(L, 0);
    // A script must not open the engine to others, nor change what it trusts.
    if (Config::IsClosedSetting(name))
        ScriptError("Config.Set: \"%s\" is not set by scripts; it comes from the settings files and the "
                    "command line only.",
                    name.c_str());
    // Only the false value is stored as a bool; the number 1 is stored as a double. A type outside
    // this chain raises an error and leaves the setting unchanged.
    int tag = GetArgumentTag(L, 1);
    if (tag == LUA_TNUMBER)
        Store<double>(name, lua_tonumber(L, 2));
    else if (tag == LUA_TSTRING)
        Store<std::string>(name, TextArgument(L, 1));
    else if (HasTag<Vector>(tag))
        Store<Vector>(name, ValueArgument<Vector>(L, 1));
    else if (HasTag<Quatn>(tag))
        Store<Quatn>(name, ValueArgument<Quatn>(L, 1));
    else if (HasTag<AttributeCollection>(tag))
        Store<AttributeCollection>(name, ValueArgument<AttributeCollection>(L, 1));
    else if (HasTag<AgentHandle>(tag))
        Store<AgentHandle>(name, ValueArgument<AgentHandle>(L, 1));
    else if (tag == LUA_TFALSE)
        Store<bool>(name, false);
    else
        ScriptError("Type not yet supported by Config.Set");
    return 0;
}
