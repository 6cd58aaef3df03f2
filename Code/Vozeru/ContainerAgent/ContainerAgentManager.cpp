/*
 * Makes container agents wherever the base manager asks for a new agent.
 */
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"

#include "Vozeru/ContainerAgent/ContainerAgent.h"

GCPtr<ContainerAgentManager> ContainerAgentManager::Create()
{
    return GCPtr<ContainerAgentManager>(new ContainerAgentManager);
}

GCPtr<Agent> ContainerAgentManager::NewAgent(const GCPtr<AgentClass>& agentClass)
{
    ContainerAgent* agent = new ContainerAgent(agentClass);
    // ContainerAgent's operator new reports failure by null, not by throwing.
    if (!agent)
        return GCPtr<Agent>();
    return GCPtr<Agent>(agent);
}
