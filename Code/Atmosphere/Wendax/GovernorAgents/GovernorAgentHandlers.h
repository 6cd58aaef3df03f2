// The two "Agent" libraries of the governor level: GovernorInternalAgentHandler inside governor
// agents, GovernorAgentHandler in the governor's own virtual machines (the boot script's). Both
// add removing everything and defining or removing agent classes at run time; the boot library
// also sizes the agent pools.
#pragma once

#include "Vozeru/Agents/AgentHandlers.h"

class GovernorInternalAgentHandler : public InternalAgentHandler
{
public:
    void Register() override;
};

class GovernorAgentHandler : public AgentHandler
{
public:
    void Register() override;
};

namespace GovernorAgentFunctions
{
int Zap(lua_State* L);
int DestroyClass(lua_State* L);
int CreateClassFromString(lua_State* L);
int SetGovernorAgentPoolSize(lua_State* L);
int SetWorldAgentPoolSize(lua_State* L);
} // namespace GovernorAgentFunctions
