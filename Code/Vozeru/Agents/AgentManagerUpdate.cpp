// The manager's queue of agents with something due, its update, and the agent monitor lines.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Prefetch.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>
#include <map>

namespace
{
constexpr std::size_t kQueuePrefetchBytes = 16384;

// The agent object of a queue entry and its reference block, from the entry alone.
void PrefetchOwner(const AgentManager::TimerEntry& entry)
{
    __builtin_prefetch(entry.myOwner.GetRefBlock());
    PrefetchBytes(entry.myHint, sizeof(Agent));
}

// The heap's positions that the next pop lifts one level, from the top down: the path its
// hole takes. This follows the standard library's pop (the hole goes to the later-due child
// only when the earlier one is strictly earlier: ties go right), read before the pop; a
// library that pops otherwise only makes the hints land elsewhere.
std::size_t PathOfNextPop(const std::vector<AgentManager::TimerEntry>& queue, std::size_t* path,
                          std::size_t most)
{
    std::size_t length = queue.size() - 1; // the last entry fills the hole and is not on it
    std::size_t count = 0;
    std::size_t hole = 0;
    path[count++] = hole;
    while (count < most && 2 * hole + 1 < length)
    {
        std::size_t right = 2 * hole + 2;
        hole = right < length && !(queue[right].myDue > queue[right - 1].myDue) ? right : right - 1;
        path[count++] = hole;
    }
    return count;
}

// A pop lifts entries at most one level of the heap, so an entry at level k fires k pops from
// now at the earliest. The entries a pop lifts get the stage of their new level, and so each
// passes through the stages in order, at least one firing apart; one that comes to the level
// below the staged ones gets its agent object asked for.
void PrefetchLifted(const std::vector<AgentManager::TimerEntry>& queue, const std::size_t* path,
                    std::size_t count)
{
    for (std::size_t level = 0; level < count; level++)
    {
        const AgentManager::TimerEntry& entry = queue[path[level]];
        if (level == Agent::kPrefetchStages)
            PrefetchOwner(entry);
        else if (const Agent* agent = entry.myOwner.Get())
            agent->Prefetch(static_cast<int>(level));
    }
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
        // The agents near the top have not come up through the levels this update.
        std::size_t staged = std::min(myTimerQueue.size(), std::size_t{2} << Agent::kPrefetchStages);
        for (std::size_t i = 0; i < staged; i++)
            PrefetchOwner(myTimerQueue[i]);
    }
    while (!myTimerQueue.empty() && myTimerQueue.front().myDue <= now)
    {
        myCurrentTime = myTimerQueue.front().myDue;
        std::size_t path[Agent::kPrefetchStages + 1];
        std::size_t lifted = PathOfNextPop(myTimerQueue, path, Agent::kPrefetchStages + 1);
        std::pop_heap(myTimerQueue.begin(), myTimerQueue.end(), DueLater);
        GCPtr<Agent> owner;
        owner.Swap(myTimerQueue.back().myOwner);
        myTimerQueue.pop_back();
        PrefetchLifted(myTimerQueue, path, std::min(lifted, myTimerQueue.size()));
        if (Agent* agent = owner.Get())
        {
            agent->Prefetch(Agent::kFiringStage);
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
