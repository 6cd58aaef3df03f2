// The agent's own heap of due messages: its timers and the messages posted to it.
#include "Core/VM/CoreAccess.h"
#include "Platform/Host/Prefetch.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>

namespace
{
bool DueLater(const Agent::TimerEntry& a, const Agent::TimerEntry& b)
{
    return a.myDue > b.myDue;
}
} // namespace

double Agent::ManagerTime() const
{
    return myClass->GetManager()->GetCurrentTime();
}

void Agent::PushTimer(PublicVM::Message* message, double due)
{
    myTimers.push_back({message, due});
    std::push_heap(myTimers.begin(), myTimers.end(), DueLater);
    // While firing, the agent enters itself once at the end instead.
    if (!myFiring)
        myClass->GetManager()->AddTimerOwner(due, SelfAgent());
}

bool Agent::AddTimer(const std::string& name, PublicVM::Message* message, double firstDue)
{
    if (myTimerNames.count(name))
        return false;
    PushTimer(message, firstDue);
    myTimerNames[name] = message;
    return true;
}

bool Agent::RemoveTimer(const std::string& name, const GCPtr<VM>& requester)
{
    auto found = myTimerNames.find(name);
    if (found == myTimerNames.end() || !requester.IsValid())
        return false;
    PublicVM::Message* message = found->second;
    if (!(requester == message->mySender) && !(requester == message->myReceiver))
        return false;
    // The heap entry stays and is discarded when it comes to the top.
    message->myReceiver.Reset();
    myTimerNames.erase(found);
    return true;
}

bool Agent::QueueMessage(PublicVM::Message* message, double due)
{
    double now = ManagerTime();
    if (due < now + ourMinimumDelay)
        due = now + ourMinimumDelay;
    PushTimer(message, due);
    return true;
}

void Agent::PrefetchQueueTop() const
{
    if (!myTimers.empty())
        __builtin_prefetch(myTimers.data());
    CorePrefetchTable(GetGlobals());
}

void Agent::PrefetchFiringData() const
{
    // Enough for the globals of a class of a few dozen functions and variables.
    constexpr std::size_t kGlobalSlotBytes = 4096;
    // A few arguments' worth; a longer list waits for the rest as it is pushed.
    constexpr std::size_t kArgumentBytes = 256;
    if (!myTimers.empty())
    {
        // The delivery reads the whole message (its function and count lie past the first line,
        // its first arguments in it), then the block of a list that outgrew the message, and the
        // message's end gives back its hold on the sender: asked for together here rather than
        // met one wait after another.
        const PublicVM::Message* message = myTimers.front().myMessage;
        PrefetchBytes(message, sizeof(PublicVM::Message));
        if (message->myArguments.size() > ArgumentList::kInlineCount)
            PrefetchBytes(message->myArguments.data(),
                          std::min(kArgumentBytes, message->myArguments.size() * sizeof(ScriptValue)));
        __builtin_prefetch(message->mySender.GetRefBlock());
    }
    CorePrefetchTableSlots(GetGlobals(), kGlobalSlotBytes);
}

void Agent::FireNextTimer()
{
    myFiring = true;
    double now;
    try
    {
        now = ManagerTime();
    }
    catch (...)
    {
        myFiring = false;
        throw;
    }
    if (myTimers.empty() || myTimers.front().myDue > now)
    {
        myFiring = false;
        return;
    }
    // The entry leaves the heap before it is delivered, so that whatever the delivery queues
    // (even at this very time) cannot take its place, and so that the destruction of the agent
    // during the delivery leaves this message alone.
    std::pop_heap(myTimers.begin(), myTimers.end(), DueLater);
    PublicVM::Message* message = myTimers.back().myMessage;
    myTimers.pop_back();
    if (!message->myReceiver.IsValid())
        delete message;
    else
    {
        // Deliver reports script errors and exceptions itself.
        GCPtr<Agent> self = SelfAgent();
        message->Deliver(false, ourNoValues);
        if (!self.IsValid())
        {
            delete message;
            return;
        }
        if (message->myPeriod != 0)
        {
            myTimers.push_back({message, now + message->myPeriod});
            std::push_heap(myTimers.begin(), myTimers.end(), DueLater);
        }
        else
            delete message;
    }
    if (!myTimers.empty())
        myClass->GetManager()->AddTimerOwner(myTimers.front().myDue, SelfAgent());
    myFiring = false;
}
