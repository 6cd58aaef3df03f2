// The agents of the governor level: container agents that belong to no world, from a pool of
// their own ("GovernorAgent"), made by the one GovernorAgentManager.
#pragma once

#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"

#include <cstddef>

class MemoryManager;

class GovernorAgent : public ContainerAgent
{
public:
    explicit GovernorAgent(const GCPtr<AgentClass>& agentClass) : ContainerAgent(agentClass) {}

    // Null when the pool has no memory.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    static MemoryManager& ourPool;
};

class GovernorAgentManager : public ContainerAgentManager
{
public:
    static GCPtr<AgentManager> Create();

    GCPtr<Agent> NewAgent(const GCPtr<AgentClass>& agentClass) override;

protected:
    GovernorAgentManager() = default;
};
