// The Agent library's questions about agents: validity, class, classifiers and properties,
// lists of agents and their filters, the monitored variable, the running agent and its sender,
// its properties, trace output and class folder.
#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/AttributeArguments.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Agents/AgentManager.h"

namespace
{
using AttributesType = UserDataTypeHandler<AttributeCollection>;

GCPtr<Agent>& GetLiveAgent(lua_State* L, int position, const char* refusal)
{
    GCPtr<Agent>& agent = GetAgentArgument(L, position);
    // The text goes through "%s" so that a percent sign in it could not be read as a format.
    if (!agent.IsValid())
        ScriptError("%s", refusal);
    return agent;
}

// The reference is good for the current library call only; do not store it.
Agent& GetRunningAgent()
{
    GCPtr<Agent> running = VM::GetCurrentAs<Agent>();
    // The running agent is held by the active-VM stack for the length of the call.
    return *running;
}

enum class FilterSource
{
    kClassifiers,
    kProperties,
};

// Each mode is named from the agent's side: what its own attributes are in relation to the wanted
// ones.
enum class FilterMode
{
    kEqual,
    kSuperset,
    kSubset,
    kIntersect,
};

int Filter(lua_State* L, FilterSource source, FilterMode mode)
{
    CheckArgCount(2);
    if (!lua_istable(L, 1))
        ScriptError(kInvalidArgument, 1);
    std::vector<GCPtr<Agent>> agents;
    // The typed handlers count arguments from 0 and the Lua calls from 1, so 0 is the table
    // checked above and the 1 below is the script's second argument.
    UserDataTypeHandler<GCPtr<Agent>>::GetTableArgument(L, 0, agents, true);
    AttributeCollection* wanted = nullptr;
    AttributesType::GetArgument(L, 1, wanted);
    std::vector<GCPtr<Agent>> passed;
    for (const GCPtr<Agent>& agent : agents)
    {
        Agent& each = *agent;
        // A copy with either source, so matching never works on the agent's live properties.
        AttributeCollection own =
            source == FilterSource::kClassifiers ? each.GetClassifiers() : each.GetProperties();
        bool passes = false;
        switch (mode)
        {
        case FilterMode::kEqual:
            passes = own == *wanted;
            break;
        case FilterMode::kSuperset:
            passes = own.Match(*wanted, AttributeCollection::kMatchSuperset);
            break;
        case FilterMode::kSubset:
            // The superset match with its two sides exchanged: the agent's set is a subset exactly
            // when the wanted set is a superset of it.
            passes = wanted->Match(own, AttributeCollection::kMatchSuperset);
            break;
        case FilterMode::kIntersect:
            passes = wanted->Match(own, AttributeCollection::kMatchIntersect);
            break;
        }
        // The result keeps the order of the list that was read, repeats included; when nothing
        // passes, an empty list is pushed.
        if (passes)
            passed.push_back(agent);
    }
    PushAgentTable(L, passed);
    return 1;
}
} // namespace

// Must answer for whatever a script passes, so it looks at the raw value itself instead of using
// GetAgentArgument: nil, a number or userdata of another type gives false, not a script error.
int BasicAgentHandler::IsValid(lua_State* L)
{
    CheckArgCount(1);
    bool valid = false;
    // The tag is compared only once the agent type is registered, and only for userdata.
    if (UserDataTypeHandler<GCPtr<Agent>>::IsRegistered() && lua_type(L, 1) == LUA_TUSERDATA &&
        lua_tag(L, 1) == UserDataTypeHandler<GCPtr<Agent>>::ourTag)
    {
        auto* agent = static_cast<GCPtr<Agent>*>(lua_touserdata(L, 1));
        valid = agent && agent->IsValid();
    }
    if (valid)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int BasicAgentHandler::GetClass(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Invalid agent.");
    const std::string& name = agent->GetClass()->GetName();
    // Pushed with its length, so the name does not have to end at the first zero byte.
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int BasicAgentHandler::GetClassifiers(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Invalid agent.");
    AttributesType::Push(L, agent->GetClassifiers());
    return 1;
}

int BasicAgentHandler::GetProperties(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Invalid agent.");
    AttributesType::Push(L, agent->GetProperties());
    return 1;
}

int BasicAgentHandler::GetAgents(lua_State* L)
{
    CheckArgCount(0);
    std::vector<GCPtr<Agent>> agents;
    // Without a manager in force the script gets an empty list, not an error.
    if (AgentManager::ourCurrentManager.IsValid())
        AgentManager::ourCurrentManager->GetAgents(agents);
    PushAgentTable(L, agents);
    return 1;
}

int BasicAgentHandler::GetAgentsOfClass(lua_State* L)
{
    CheckArgCount(1);
    std::string name = GetStringArgument(L, 1);
    std::vector<GCPtr<Agent>> agents;
    if (AgentManager::ourCurrentManager.IsValid())
        AgentManager::ourCurrentManager->GetAgentsOfClass(name, agents);
    PushAgentTable(L, agents);
    return 1;
}

// Finds the agents that share the given agent's class. It asks the manager of that class, whereas
// GetAgents and GetAgentsOfClass ask the manager in force.
int BasicAgentHandler::GetClassified(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Invalid agent.");
    const GCPtr<AgentClass>& agentClass = agent->GetClass();
    std::vector<GCPtr<Agent>> all;
    agentClass->GetManager()->GetAgents(all);
    std::vector<GCPtr<Agent>> same;
    for (const GCPtr<Agent>& each : all)
    {
        // Compares the class handles, not the names. The agent asked about is not left out, so it
        // appears in the result when its manager lists it.
        if (each.IsValid() && each->GetClass() == agentClass)
            same.push_back(each);
    }
    PushAgentTable(L, same);
    return 1;
}

// This and the next seven functions are the two sources combined with the four modes; all the
// checking and matching is in Filter, so a change there reaches all eight.
int BasicAgentHandler::FilterClassified(lua_State* L)
{
    return Filter(L, FilterSource::kClassifiers, FilterMode::kEqual);
}

int BasicAgentHandler::FilterClassifiedSuperset(lua_State* L)
{
    return Filter(L, FilterSource::kClassifiers, FilterMode::kSuperset);
}

int BasicAgentHandler::FilterClassifiedSubset(lua_State* L)
{
    return Filter(L, FilterSource::kClassifiers, FilterMode::kSubset);
}

int BasicAgentHandler::FilterClassifiedIntersect(lua_State* L)
{
    return Filter(L, FilterSource::kClassifiers, FilterMode::kIntersect);
}

// The property filters read what AddProperties and RemoveProperties change, so the same list and
// the same wanted set can give another result later.
int BasicAgentHandler::FilterProperty(lua_State* L)
{
    return Filter(L, FilterSource::kProperties, FilterMode::kEqual);
}

int BasicAgentHandler::FilterPropertySuperset(lua_State* L)
{
    return Filter(L, FilterSource::kProperties, FilterMode::kSuperset);
}

int BasicAgentHandler::FilterPropertySubset(lua_State* L)
{
    return Filter(L, FilterSource::kProperties, FilterMode::kSubset);
}

int BasicAgentHandler::FilterPropertyIntersect(lua_State* L)
{
    return Filter(L, FilterSource::kProperties, FilterMode::kIntersect);
}

int BasicAgentHandler::MonitorVariable(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Agent is invalid.");
    std::string variable = GetStringArgument(L, 2);
    // The manager holds one monitor at a time: while one stands, a further request is dropped
    // without an error.
    agent->GetClass()->GetManager()->MonitorVariable(agent, variable);
    return 0;
}

int BasicAgentHandler::StopMonitoringVariable(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Agent>& agent = GetLiveAgent(L, 1, "Agent is invalid.");
    std::string variable = GetStringArgument(L, 2);
    // With at most one monitor standing, the manager removes that one without comparing the agent
    // or the variable.
    agent->GetClass()->GetManager()->StopMonitoringVariable(agent, variable);
    return 0;
}

int InternalAgentHandler::Me(lua_State* L)
{
    CheckArgCount(0);
    PushAgent(L, VM::GetCurrentAs<Agent>());
    return 1;
}

int InternalAgentHandler::From(lua_State* L)
{
    CheckArgCount(0);
    PushAgent(L, GetSenderAgent());
    return 1;
}

int InternalAgentHandler::AddProperties(lua_State* L)
{
    CheckArgCountAtLeast(1);
    // Works on the running agent's own collection, not a copy, so a later property filter sees the
    // added names.
    AddAttributeArguments(L, GetRunningAgent().GetProperties(), 1);
    return 0;
}

int InternalAgentHandler::RemoveProperties(lua_State* L)
{
    CheckArgCountAtLeast(1);
    // Taken out of the agent's own collection in place, as AddProperties puts them in.
    RemoveAttributeArguments(L, GetRunningAgent().GetProperties(), 1);
    return 0;
}

int InternalAgentHandler::Trace(lua_State* L)
{
    // Tested before the arguments, so with tracing off a call costs little and even a wrong one
    // passes quietly.
    if (!ConfigFlag("agent_trace"))
        return 0;
    CheckArgCountAtLeast(1);
    Agent& running = GetRunningAgent();
    // A leading string is already part of the text, so tracing starts at argument 1. Otherwise the
    // first argument holds extra channels and the text starts at argument 2.
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        VM::TraceArguments(running.GetTraceChannels(), 1);
        return 0;
    }
    AttributeCollection* extra = nullptr;
    AttributesType::GetArgument(L, 0, extra);
    // A copy, so the extra channels count for this one call and are not added to the agent's own.
    AttributeCollection channels = running.GetTraceChannels();
    channels.AddAll(*extra);
    VM::TraceArguments(channels, 2);
    return 0;
}

int InternalAgentHandler::GetPath(lua_State* L)
{
    CheckArgCount(0);
    // The folder comes from the class definition, so agents of one class get the same answer.
    const std::string& directory = GetRunningAgent().GetClass()->GetDefinition().myDirectory;
    lua_pushlstring(L, directory.data(), directory.size());
    return 1;
}
