/*
 * Serves the script functions of the Agent library: reads typed arguments from the Lua stack,
 * pushes agents back, and works out who sent or runs the current call. The readers raise a script
 * error where Lua itself would convert. Nothing here keeps state; the sender and the running VM
 * are looked up afresh on each call.
 */
#include "Vozeru/Agents/AgentLibrarySupport.h"

#include "Core/Foundation/Config.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"

void StripPathAndExtension(std::string& text)
{
    std::size_t backslash = text.rfind('\\');
    if (backslash != std::string::npos)
        text.erase(0, backslash + 1);
    // The path goes first so that a dot in a folder name cannot cut the text: "a.b\c" gives "c",
    // whereas the other order would give "a".
    std::size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.erase(dot);
}

std::string GetStringArgument(lua_State* L, int position)
{
    // Lua would convert a number to a string in place, so the type is tested before lua_tostring.
    // The explicit length keeps embedded zeros.
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

double GetNumberArgumentStrict(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

GCPtr<Agent>& GetAgentArgument(lua_State* L, int position)
{
    GCPtr<Agent>* agent = nullptr;
    UserDataTypeHandler<GCPtr<Agent>>::GetArgument(L, position - 1, agent);
    return *agent;
}

void PushAgent(lua_State* L, const GCPtr<Agent>& agent)
{
    UserDataTypeHandler<GCPtr<Agent>>::Push(L, agent);
}

void PushAgentTable(lua_State* L, const std::vector<GCPtr<Agent>>& agents)
{
    lua_newtable(L);
    int index = 1;
    for (const GCPtr<Agent>& agent : agents)
    {
        PushAgent(L, agent);
        lua_rawseti(L, -2, index++);
    }
}

GCPtr<Agent> GetSenderAgent()
{
    GCPtr<VM> sender;
    PublicVM::Message* message = PublicVM::ourCurrentMessage;
    // A sender that has died counts as none, and the VM one level below the active one is taken
    // instead.
    if (message && message->mySender.IsValid())
        sender = message->mySender;
    else
        sender = VM::GetActiveVM(VM::GetActiveLevel() - 1);
    GCPtr<Agent> agent;
    agent.DynamicCast(sender);
    return agent;
}

unsigned int GetMessengerAddress()
{
    GCPtr<VM> running = VM::GetCurrentVM();
    return running.IsValid() ? LowAddress(running.Get()) : 0u;
}

bool ConfigFlag(const char* name)
{
    return GetConfigBool(name, false);
}
