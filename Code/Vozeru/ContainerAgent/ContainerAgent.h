// The agents of a world: an Agent that also holds numbered parts, one agent-level part per
// component it uses (under the component's reserved id) and its named segments (under ids
// handed out in order).
#pragma once

#include "Vozeru/Agents/Agent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

#include <cstddef>

class MemoryManager;

class ContainerAgent : public Agent
{
public:
    static constexpr const char* kPartOwnerName = "ContainerAgent";

    explicit ContainerAgent(const GCPtr<AgentClass>& agentClass);
    // Finalize runs first, while every part still exists; then the parts go, agent-level
    // parts first (their ids are the smallest), then the segments in id order.
    ~ContainerAgent() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    PartContainer<ContainerAgent> myContainer;

    static MemoryManager& ourPool;
};
