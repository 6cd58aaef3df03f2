/*
 * Allocates agents from a shared block pool and tears them down in order, script finalizer before
 * parts.
 */
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"

#include <exception>

// Never destroyed: agents freed while the program exits still find it.
MemoryManager& ContainerAgent::ourPool = *new MemoryManager(sizeof(ContainerAgent), 0, "ContainerAgent");

void* ContainerAgent::operator new(std::size_t size) noexcept
{
    try
    {
        // A derived class larger than one block does not fit the pool.
        if (size > ourPool.GetBlockSize())
            return MemoryManager::AllocUnowned(size);
        return ourPool.Alloc(static_cast<unsigned int>(size));
    }
    catch (...)
    {
        // With a noexcept operator new, null makes the new expression skip the constructor and
        // yield null.
        return nullptr;
    }
}

void ContainerAgent::operator delete(void* block)
{
    ourPool.Free(block);
}

ContainerAgent::ContainerAgent(const GCPtr<AgentClass>& agentClass) : Agent(agentClass) {}

ContainerAgent::~ContainerAgent()
{
    // An exception leaving the destructor would terminate the program and skip the parts below.
    try
    {
        RunFinalize();
    }
    catch (const std::exception& error)
    {
        TraceError("ContainerAgent: error while finalizing %s: %s", GetDescription(this).c_str(),
                   error.what());
    }
    myContainer.DestroyParts();
}
