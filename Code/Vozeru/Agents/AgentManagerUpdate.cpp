// The manager's queue of agents with something due, its update, and the agent monitor lines.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Platform/Host/Prefetch.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>
#include <map>

namespace
{
constexpr std::size_t kQueuePrefetchBytes = 16384;

// Asks for the agent object of a queue entry and its reference block.
void PrefetchOwner(const AgentManager::TimerEntry& entry)
{
    __builtin_prefetch(entry.myOwner.GetRefBlock());
    PrefetchBytes(entry.myHint, sizeof(Agent));
}

// The top of the heap is the entry with the smallest due time.
bool DueLater(const AgentManager::TimerEntry& a, const AgentManager::TimerEntry& b)
{
    return a.myDue > b.myDue;
}

const AttributeCollection& MonitorChannels()
{
    static const AttributeCollection ourChannels = []
    {
        AttributeCollection channels;
        channels.Add("agent_monitor");
        return channels;
    }();
    return ourChannels;
}
} // namespace

AgentManager::TimerEntry::TimerEntry(const GCPtr<Agent>& owner, double due)
    : myOwner(owner), myDue(due), myHint(owner.Get())
{
}

AgentManager::TimerEntry::TimerEntry(TimerEntry&& other) noexcept : myDue(other.myDue), myHint(other.myHint)
{
    myOwner.Swap(other.myOwner);
}

AgentManager::TimerEntry& AgentManager::TimerEntry::operator=(TimerEntry&& other) noexcept
{
    myOwner.Swap(other.myOwner);
    myDue = other.myDue;
    myHint = other.myHint;
    return *this;
}

AgentManager::TimerEntry::~TimerEntry() = default;

void AgentManager::AddTimerOwner(double due, const GCPtr<Agent>& owner)
{
    myTimerQueue.emplace_back(owner, due);
    std::push_heap(myTimerQueue.begin(), myTimerQueue.end(), DueLater);
}

void AgentManager::Update(double now)
{
    bool monitor = GetConfigBool("agent_monitor", false);
    // When all of a world's agents are due together, every pop walks the heap from its top to
    // its bottom; one request for the whole queue beats a wait at every level of every pop.
    if (!myTimerQueue.empty() && myTimerQueue.front().myDue <= now)
    {
        PrefetchBytes(myTimerQueue.data(),
                      std::min(myTimerQueue.size() * sizeof(TimerEntry), kQueuePrefetchBytes));
    }
    while (!myTimerQueue.empty() && myTimerQueue.front().myDue <= now)
    {
        myCurrentTime = myTimerQueue.front().myDue;
        std::pop_heap(myTimerQueue.begin(), myTimerQueue.end(), DueLater);
        GCPtr<Agent> owner;
        owner.Swap(myTimerQueue.back().myOwner);
        myTimerQueue.pop_back();
        // With many agents every firing misses the cache, so the memory of the firings to come
        // is asked for while this one runs: the objects of the next owner and of the two that
        // may follow it (the top's children, one of which becomes the top after the next pop),
        // and what the next owner's object points at (its object was asked for a round ago).
        std::size_t candidates = std::min<std::size_t>(myTimerQueue.size(), 3);
        for (std::size_t i = 0; i < candidates; i++)
            PrefetchOwner(myTimerQueue[i]);
        if (!myTimerQueue.empty())
            if (const Agent* next = myTimerQueue.front().myOwner.Get())
                next->PrefetchQueueTop();
        if (Agent* agent = owner.Get())
        {
            agent->PrefetchFiringData();
            agent->FireNextTimer();
        }
    }
    if (monitor)
        Monitor();
    myCurrentTime = now;
}

void AgentManager::MonitorVariable(const GCPtr<Agent>& agent, const std::string& variable)
{
    if (myMonitors.empty())
        myMonitors.push_back({agent, variable});
}

void AgentManager::StopMonitoringVariable(const GCPtr<Agent>&, const std::string&)
{
    if (!myMonitors.empty())
        myMonitors.erase(myMonitors.begin());
}

void AgentManager::Monitor()
{
    for (std::size_t i = 0; i < myMonitors.size();)
    {
        GCPtr<Agent> agent = myMonitors[i].myAgent;
        std::map<std::string, double> values;
        if (!agent.IsValid() || !agent->LookupVariable("", myMonitors[i].myVariable, values))
        {
            myMonitors.erase(myMonitors.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        std::string description = Agent::GetDescription(agent.Get());
        for (const auto& [name, value] : values)
            Trace(MonitorChannels(), "%s agent_monitor%x \"%s\" %s %f\n", ourMonitorCommand.c_str(),
                  LowAddress(agent.Get()), description.c_str(), name.c_str(), value);
        i++;
    }
}
