// The registration tables of the three Agent libraries.
#include "Vozeru/Agents/AgentHandlers.h"

#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"

bool BasicAgentHandler::ourSentOK = false;

std::string DescribeAgent(const GCPtr<Agent>& agent)
{
    return Agent::GetDescription(agent.Get());
}

const std::string& BasicAgentHandler::GetName()
{
    static const std::string ourName = "Agent";
    return ourName;
}

void BasicAgentHandler::Register()
{
    UserDataTypeHandler<GCPtr<Agent>>::Register(DescribeAgent);
    RegisterFunction("SetPoolSize", SetPoolSize);
    RegisterFunction("TypeCheck", TypeCheck);
    RegisterFunction("Null", Null);
    RegisterFunction("SentOK", SentOK);
    RegisterFunction("SendMessage", SendMessage);
    RegisterFunction("PostMessage", PostMessage);
    RegisterFunction("CallStatic", CallStatic);
    RegisterFunction("IsValid", IsValid);
    RegisterFunction("GetClass", GetClass);
    RegisterFunction("GetClassifiers", GetClassifiers);
    RegisterFunction("GetProperties", GetProperties);
    RegisterFunction("GetAgents", GetAgents);
    RegisterFunction("GetAgentsOfClass", GetAgentsOfClass);
    RegisterFunction("GetClassified", GetClassified);
    RegisterFunction("FilterClassified", FilterClassified);
    RegisterFunction("FilterClassifiedSuperset", FilterClassifiedSuperset);
    RegisterFunction("FilterClassifiedSubset", FilterClassifiedSubset);
    RegisterFunction("FilterClassifiedIntersect", FilterClassifiedIntersect);
    RegisterFunction("FilterProperty", FilterProperty);
    RegisterFunction("FilterPropertySuperset", FilterPropertySuperset);
    RegisterFunction("FilterPropertySubset", FilterPropertySubset);
    RegisterFunction("FilterPropertyIntersect", FilterPropertyIntersect);
    RegisterFunction("MonitorVariable", MonitorVariable);
    RegisterFunction("StopMonitoringVariable", StopMonitoringVariable);
}

void InternalAgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", Create);
    RegisterFunction("Destroy", Destroy);
    RegisterFunction("Me", Me);
    RegisterFunction("From", From);
    RegisterFunction("SetTimer", SetTimer);
    RegisterFunction("StopTimer", StopTimer);
    RegisterFunction("AddProperties", AddProperties);
    RegisterFunction("RemoveProperties", RemoveProperties);
    RegisterFunction("Trace", Trace);
    RegisterFunction("GetPath", GetPath);
}

void AgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", Create);
    RegisterFunction("Destroy", Destroy);
}

int BasicAgentHandler::SetPoolSize(lua_State* L)
{
    return UserDataTypeHandler<GCPtr<Agent>>::ScriptSetPoolSize(L);
}

int BasicAgentHandler::TypeCheck(lua_State* L)
{
    return UserDataTypeHandler<GCPtr<Agent>>::TypeCheck(L);
}

int BasicAgentHandler::Null(lua_State* L)
{
    UserDataTypeHandler<GCPtr<Agent>>::Push(L, GCPtr<Agent>());
    return 1;
}
