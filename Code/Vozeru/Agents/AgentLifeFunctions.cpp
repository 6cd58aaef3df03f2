// Agent.Create and the two forms of Agent.Destroy.
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Agents/AgentManager.h"

namespace
{
// Both Create functions share this body. A failure is traced, not raised: for an unknown class the
// script still gets one result, a null agent, and has to test it.
int CreateAgentOfClass(lua_State* L)
{
    // At least one, not exactly one: whatever follows the class name is for Initialize.
    CheckArgCountAtLeast(1);
    std::string className = GetStringArgument(L, 1);
    // Initialize takes its arguments from this call's frame, after the class name.
    GCPtr<Agent> agent = AgentManager::ourCurrentManager->CreateAgent(className);
    unsigned int messenger = GetMessengerAddress();
    if (agent.IsValid())
        TraceRelease("Messenger: %x has created agent of class: %s.\n", messenger, className.c_str());
    else
        TraceError("Messenger: %x failed to create agent of class: %s.\n", messenger, className.c_str());
    PushAgent(L, agent);
    return 1;
}
} // namespace

int InternalAgentHandler::Create(lua_State* L)
{
    return CreateAgentOfClass(L);
}

int AgentHandler::Create(lua_State* L)
{
    return CreateAgentOfClass(L);
}

int InternalAgentHandler::Destroy(lua_State* L)
{
    // The target is the running agent and never comes from the stack, hence no arguments.
    CheckArgCount(0);
    GCPtr<Agent> running = VM::GetCurrentAs<Agent>();
    if (!running.IsValid())
        ScriptError("Invalid agent.");
    running.DeleteObject();
    return 0;
}

int AgentHandler::Destroy(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Agent> agent = GetAgentArgument(L, 1);
    // GetAgentArgument lets null and destroyed agents through, so validity is tested here before
    // the agent is dereferenced.
    if (!agent.IsValid())
        ScriptError("Invalid agent.");
    // Traced before the deletion, because the class name is read through the agent.
    TraceRelease("Messenger: %x is destroying agent %x of class: %s.\n", GetMessengerAddress(),
                 LowAddress(agent.Get()), agent->GetClass()->GetName().c_str());
    agent.DeleteObject();
    return 0;
}
