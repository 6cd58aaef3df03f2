/*
 * Takes governor agents from a pool of their own; a failed allocation travels as null from
 * operator new to the empty handle that NewAgent returns.
 */
#include "Atmosphere/Wendax/GovernorAgents/GovernorAgent.h"

#include "Core/Foundation/MemoryManager.h"

MemoryManager& GovernorAgent::ourPool = *new MemoryManager(sizeof(GovernorAgent), 0, "GovernorAgent");

void* GovernorAgent::operator new(std::size_t size) noexcept
{
    try
    {
        // A derived class larger than one pool block cannot come from the pool.
        if (size > ourPool.GetBlockSize())
            return MemoryManager::AllocUnowned(size);
        return ourPool.Alloc(static_cast<unsigned int>(size));
    }
    catch (...)
    {
        return nullptr;
    }
}

void GovernorAgent::operator delete(void* block)
{
    ourPool.Free(block);
}

GCPtr<AgentManager> GovernorAgentManager::Create()
{
    return GCPtr<AgentManager>(new GovernorAgentManager);
}

GCPtr<Agent> GovernorAgentManager::NewAgent(const GCPtr<AgentClass>& agentClass)
{
    GovernorAgent* agent = new GovernorAgent(agentClass);
    // operator new is noexcept, so a null from it skips the constructor.
    if (!agent)
        return GCPtr<Agent>();
    return GCPtr<Agent>(agent);
}
