// The registration tables of the three Agent libraries.
#include "Vozeru/Agents/AgentHandlers.h"

#include "Core/VM/GuardedFunction.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"

bool BasicAgentHandler::ourSentOK = false;

// Given to the type handler in BasicAgentHandler::Register as the function that describes an agent
// value.
std::string DescribeAgent(const GCPtr<Agent>& agent)
{
    return Agent::GetDescription(agent.Get());
}

const std::string& BasicAgentHandler::GetName()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const std::string ourName = "Agent";
    return ourName;
}

// Every function is registered guarded: what the engine refuses inside one (a destroyed or null
// agent, a composed name past its room) is a script error that the script can catch.
void BasicAgentHandler::Register()
{
    // Ties the agent pointer type to its description function. SetPoolSize, TypeCheck and Null
    // below go through this same handler type, so all of them must keep naming GCPtr<Agent>.
    UserDataTypeHandler<GCPtr<Agent>>::Register(DescribeAgent);
    RegisterFunction("SetPoolSize", Guarded<SetPoolSize>);
    RegisterFunction("TypeCheck", Guarded<TypeCheck>);
    RegisterFunction("Null", Guarded<Null>);
    RegisterFunction("SentOK", Guarded<SentOK>);
    RegisterFunction("SendMessage", Guarded<SendMessage>);
    RegisterFunction("PostMessage", Guarded<PostMessage>);
    RegisterFunction("CallStatic", Guarded<CallStatic>);
    RegisterFunction("IsValid", Guarded<IsValid>);
    RegisterFunction("GetClass", Guarded<GetClass>);
    RegisterFunction("GetClassifiers", Guarded<GetClassifiers>);
    RegisterFunction("GetProperties", Guarded<GetProperties>);
    RegisterFunction("GetAgents", Guarded<GetAgents>);
    RegisterFunction("GetAgentsOfClass", Guarded<GetAgentsOfClass>);
    RegisterFunction("GetClassified", Guarded<GetClassified>);
    RegisterFunction("FilterClassified", Guarded<FilterClassified>);
    RegisterFunction("FilterClassifiedSuperset", Guarded<FilterClassifiedSuperset>);
    RegisterFunction("FilterClassifiedSubset", Guarded<FilterClassifiedSubset>);
    RegisterFunction("FilterClassifiedIntersect", Guarded<FilterClassifiedIntersect>);
    RegisterFunction("FilterProperty", Guarded<FilterProperty>);
    RegisterFunction("FilterPropertySuperset", Guarded<FilterPropertySuperset>);
    RegisterFunction("FilterPropertySubset", Guarded<FilterPropertySubset>);
    RegisterFunction("FilterPropertyIntersect", Guarded<FilterPropertyIntersect>);
    RegisterFunction("MonitorVariable", Guarded<MonitorVariable>);
    RegisterFunction("StopMonitoringVariable", Guarded<StopMonitoringVariable>);
}

// Adds to the basic set what concerns a running agent itself, such as Me, From, timers, properties
// and Trace. A function meant for both this library and AgentHandler belongs in
// BasicAgentHandler::Register, which both call first.
void InternalAgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", Guarded<Create>);
    RegisterFunction("Destroy", Guarded<Destroy>);
    RegisterFunction("Me", Guarded<Me>);
    RegisterFunction("From", Guarded<From>);
    RegisterFunction("SetTimer", Guarded<SetTimer>);
    RegisterFunction("StopTimer", Guarded<StopTimer>);
    RegisterFunction("AddProperties", Guarded<AddProperties>);
    RegisterFunction("RemoveProperties", Guarded<RemoveProperties>);
    RegisterFunction("Trace", Guarded<Trace>);
    RegisterFunction("GetPath", Guarded<GetPath>);
}

// Offers only Create and Destroy beyond the basic set, so scripts using this library find no Me,
// From or SetTimer in it.
void AgentHandler::Register()
{
    BasicAgentHandler::Register();
    RegisterFunction("Create", Guarded<Create>);
    RegisterFunction("Destroy", Guarded<Destroy>);
}

// The return value is the number of results left on the Lua stack, as for every function Lua
// calls; here the type handler decides it.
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
    // Pushes an empty agent pointer through the agent type handler, so script code gets its null
    // agent by the same route as a real one. The 1 tells Lua that this one value is the result.
    UserDataTypeHandler<GCPtr<Agent>>::Push(L, GCPtr<Agent>());
    return 1;
}
