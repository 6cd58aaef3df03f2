// The "Agent" script library in its three forms. BasicAgentHandler: the Agent value type and
// the functions every VM may use. InternalAgentHandler: those of agent VMs (timers, the agent
// itself, creation and self-destruction). AgentHandler: the base of the governor's library,
// whose Destroy takes the agent to destroy.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class Agent;

class BasicAgentHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    // One flag for the whole process, written by SendMessage, read by SentOK.
    static bool ourSentOK;

    static int SetPoolSize(lua_State* L);
    static int TypeCheck(lua_State* L);
    static int Null(lua_State* L);
    static int SentOK(lua_State* L);
    static int SendMessage(lua_State* L);
    static int PostMessage(lua_State* L);
    static int CallStatic(lua_State* L);
    static int IsValid(lua_State* L);
    static int GetClass(lua_State* L);
    static int GetClassifiers(lua_State* L);
    static int GetProperties(lua_State* L);
    static int GetAgents(lua_State* L);
    static int GetAgentsOfClass(lua_State* L);
    static int GetClassified(lua_State* L);
    static int FilterClassified(lua_State* L);
    static int FilterClassifiedSuperset(lua_State* L);
    static int FilterClassifiedSubset(lua_State* L);
    static int FilterClassifiedIntersect(lua_State* L);
    static int FilterProperty(lua_State* L);
    static int FilterPropertySuperset(lua_State* L);
    static int FilterPropertySubset(lua_State* L);
    static int FilterPropertyIntersect(lua_State* L);
    static int MonitorVariable(lua_State* L);
    static int StopMonitoringVariable(lua_State* L);
};

class InternalAgentHandler : public BasicAgentHandler
{
public:
    void Register() override;

    static int Create(lua_State* L);
    // Destroys the running agent itself.
    static int Destroy(lua_State* L);
    static int Me(lua_State* L);
    static int From(lua_State* L);
    static int SetTimer(lua_State* L);
    static int StopTimer(lua_State* L);
    static int AddProperties(lua_State* L);
    static int RemoveProperties(lua_State* L);
    static int Trace(lua_State* L);
    static int GetPath(lua_State* L);
};

class AgentHandler : public BasicAgentHandler
{
public:
    void Register() override;

    static int Create(lua_State* L);
    // Destroys the agent it is given.
    static int Destroy(lua_State* L);
};

// The text form of Agent values.
std::string DescribeAgent(const GCPtr<Agent>& agent);
