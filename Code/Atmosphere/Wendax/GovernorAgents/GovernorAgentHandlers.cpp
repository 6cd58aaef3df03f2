/*
 * Puts the governor's script functions on top of the base agent libraries: each handler registers
 * its base set first and then its additions. The functions check their Lua arguments, make their
 * call on a manager, a pool or the world owner, and push the result. Both class functions go
 * through ClassTarget for the text and the manager to act on, and both pool functions go through
 * ReservePool. A wrong argument raises a script error before anything is changed.
 */
#include "Atmosphere/Wendax/GovernorAgents/GovernorAgentHandlers.h"

#include "Atmosphere/Wendax/GovernorAgents/GovernorAgent.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <cmath>
#include <string>

namespace
{
void RegisterClassFunctions(ScriptHandlerBase& handler)
{
    handler.RegisterFunction("DestroyClass", GovernorAgentFunctions::DestroyClass);
    handler.RegisterFunction("CreateClassFromString", GovernorAgentFunctions::CreateClassFromString);
}

// Truth reaches the script as the number 1, not as a boolean. The return value is the number of
// results on the Lua stack.
int PushTruth(lua_State* L, bool truth)
{
    if (truth)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

// The manager that a class function acts on, and the text of its first argument. A second
// argument chooses: false names the world agent-class template (so worlds made from now on have
// the change), any other value the current manager.
AgentManager& ClassTarget(lua_State* L, std::string& text)
{
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    // The explicit length keeps text whole even when it holds zero bytes.
    text.assign(lua_tostring(L, 1), lua_strlen(L, 1));
    if (count == 2 && lua_type(L, 2) == LUA_TFALSE)
        return *World::ourAgentClassTemplate;
    return *AgentManager::ourCurrentManager;
}

unsigned int PoolCount(lua_State* L)
{
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 1);
    // Fractions are dropped before the range test, so 10.9 asks for 10 and -0.5 counts as 0. The
    // negated test also refuses a value that is not a number, for which both comparisons are
    // false.
    double count = std::trunc(lua_tonumber(L, 1));
    if (!(count >= 0 && count <= 1048576.0))
        ScriptError(kInvalidArgument, 1);
    return static_cast<unsigned int>(count);
}

int ReservePool(lua_State* L, MemoryManager& pool)
{
    unsigned int count = PoolCount(L);
    lua_pushnumber(L, pool.Reserve(count, 0, ""));
    return 1;
}
} // namespace

void GovernorInternalAgentHandler::Register()
{
    InternalAgentHandler::Register();
    RegisterFunction("Zap", GovernorAgentFunctions::Zap);
    RegisterClassFunctions(*this);
}

void GovernorAgentHandler::Register()
{
    AgentHandler::Register();
    RegisterFunction("Zap", GovernorAgentFunctions::Zap);
    RegisterFunction("SetGovernorAgentPoolSize", GovernorAgentFunctions::SetGovernorAgentPoolSize);
    RegisterFunction("SetWorldAgentPoolSize", GovernorAgentFunctions::SetWorldAgentPoolSize);
    RegisterClassFunctions(*this);
}

int GovernorAgentFunctions::Zap(lua_State*)
{
    WorldOwnerInterface* owner = World::GetOwner();
    if (!owner)
        ThrowException("Bad GCPtr dereference");
    owner->Zap();
    return 0;
}

int GovernorAgentFunctions::DestroyClass(lua_State* L)
{
    std::string name;
    AgentManager& manager = ClassTarget(L, name);
    return PushTruth(L, manager.DestroyClass(name));
}

int GovernorAgentFunctions::CreateClassFromString(lua_State* L)
{
    std::string text;
    AgentManager& manager = ClassTarget(L, text);
    bool made = manager.CreateClassFromString(text);
    // A definition whose header parses but whose script fails leaves no class behind.
    AgentClassDefinition definition;
    definition.myScriptText = text;
    std::string error;
    // The text is parsed a second time only to learn the class name, because CreateClassFromString
    // returns no more than a truth value. The class is then looked up under that name; if this
    // parse fails, the first answer stands.
    if (made && AgentClass::ParseDefinition(definition, manager.GetComponents(), error))
        made = manager.GetClass(definition.myClassName).IsValid();
    return PushTruth(L, made);
}

int GovernorAgentFunctions::SetGovernorAgentPoolSize(lua_State* L)
{
    return ReservePool(L, GovernorAgent::ourPool);
}

int GovernorAgentFunctions::SetWorldAgentPoolSize(lua_State* L)
{
    return ReservePool(L, ContainerAgent::ourPool);
}
