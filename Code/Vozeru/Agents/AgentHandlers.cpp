// The registration tables of the three Agent libraries.
#include "Vozeru/Agents/AgentHandlers.h"

#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"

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
    RegisterFunction("SetPoolSize", WithScriptErrors<SetPoolSize>);
    RegisterFunction("TypeCheck", WithScriptErrors<TypeCheck>);
    RegisterFunction("Null", WithScriptErrors<Null>);
    RegisterFunction("SentOK", WithScriptErrors<SentOK>);
    RegisterFunction("SendMessage", WithScriptErrors<SendMessage>);
    RegisterFunction("PostMessage", WithScriptErrors<PostMessage>);
    RegisterFunction("CallStatic", WithScriptErrors<CallStatic>);
    RegisterFunction("IsValid", WithScriptErrors<IsValid>);
    RegisterFunction("GetClass", WithScriptErrors<GetClass>);
    RegisterFunction("GetClassifiers", WithScriptErrors<GetClassifiers>);
    RegisterFunction("GetProperties", WithScriptErrors<GetProperties>);
    RegisterFunction("GetAgents", WithScriptErrors<GetAgents>);
    RegisterFunction("GetAgentsOfClass", WithScriptErrors<GetAgentsOfClass>);
    RegisterFunction("GetClassified", WithScriptErrors<GetClassified>);
    RegisterFunction("FilterClassified", WithScriptErrors<FilterClassified>);
    RegisterFunction("FilterClassifiedSuperset", WithScriptErrors<FilterClassifiedSuperset>);
    RegisterFunction("FilterClassifiedSubset", WithScriptErrors<FilterClassifiedSubset>);
    RegisterFunction("FilterClassifiedIntersect", WithScriptErrors<FilterClassifiedIntersect>);
    RegisterFunction("FilterProperty", WithScriptErrors<FilterProperty>);
    RegisterFunction("FilterPropertySuperset", WithScriptErrors<FilterPropertySuperset>);
    RegisterFunction("FilterPropertySubset", WithScriptErrors<FilterPropertySubset>);
    RegisterFunction("FilterPropertyIntersect", WithScriptErrors<FilterPropertyIntersect>);
    RegisterFunction("MonitorVariable", WithScriptErrors<MonitorVariable>);
    RegisterFunction("StopMonitoringVariable", WithScriptErrors<StopMonitoringVariable>);
}

void InternalAgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", WithScriptErrors<Create>);
    RegisterFunction("Destroy", WithScriptErrors<Destroy>);
    RegisterFunction("Me", WithScriptErrors<Me>);
    RegisterFunction("From", WithScriptErrors<From>);
    RegisterFunction("SetTimer", WithScriptErrors<SetTimer>);
    RegisterFunction("StopTimer", WithScriptErrors<StopTimer>);
    RegisterFunction("AddProperties", WithScriptErrors<AddProperties>);
    RegisterFunction("RemoveProperties", WithScriptErrors<RemoveProperties>);
    RegisterFunction("Trace", WithScriptErrors<Trace>);
    RegisterFunction("GetPath", WithScriptErrors<GetPath>);
}

void AgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", WithScriptErrors<Create>);
    RegisterFunction("Destroy", WithScriptErrors<Destroy>);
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
