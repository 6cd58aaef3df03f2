// The manager of a world's agents (and of the world template): its agents are container agents.
#pragma once

#include "Vozeru/Agents/AgentManager.h"

class ContainerAgentManager : public AgentManager
{
public:
    static GCPtr<ContainerAgentManager> Create();

    GCPtr<Agent> NewAgent(const GCPtr<AgentClass>& agentClass) override;

protected:
    ContainerAgentManager() = default;
};
