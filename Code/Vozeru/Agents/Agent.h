// A scripted agent: a PublicVM whose script functions come from its class, with properties,
// trace channels and its own time-ordered queue of timers and posted messages. Agents are made
// only by their class (through the manager's NewAgent) and come from the "Agent" pool.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/PublicVM.h"
#include "Vozeru/Agents/ClassifiedObjectInterface.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class AgentClass;
class MemoryManager;

class Agent : public PublicVM, public ClassifiedObjectInterface
{
public:
    // Where the script debugger takes agent error reports.
    class ErrorInterface
    {
    public:
        virtual ~ErrorInterface() = default;
        virtual void ReportAgentError(const std::string& report, GCPtr<Agent> agent,
                                      const std::string& className) = 0;
    };

    struct TimerEntry
    {
        PublicVM::Message* myMessage; // owned by the entry
        double myDue;
    };

    explicit Agent(const GCPtr<AgentClass>& agentClass);
    ~Agent() override;

    bool ExecuteString(const std::string& text) override;
    void ReportError(const std::string& message) override;
    SystemManagerInterface* GetSystemManager() override;
    void OnLeave(bool leaving) override;
    // Looks in the class's handler table, not in the agent's globals.
    bool FindFunction(const char* name, TObject& out, int* parameters) override;
    std::string GetHandlerOwner() const override;

    AttributeCollection GetClassifiers() override;
    AttributeCollection& GetProperties() override { return myProperties; }
    void AddProperties(const std::string& name) override { myProperties.Add(name); }
    void RemoveProperties(const std::string& name) override { myProperties.Remove(name); }

    // The Initialize functions of the chain, root first, with the creating call's arguments.
    // On false, whyNot (when given) receives a sentence that says what did not fit.
    bool RunInitialize(std::string* whyNot = nullptr);
    // The Finalize functions, most derived first; runs once.
    void RunFinalize();

    // Takes the message on success; false when the name is in use (the caller keeps it).
    bool AddTimer(const std::string& name, PublicVM::Message* message, double firstDue);
    // Only the timer's sender or receiver may cancel it.
    bool RemoveTimer(const std::string& name, const GCPtr<VM>& requester);
    // Takes the message; the due time is at least the minimum delay away.
    bool QueueMessage(PublicVM::Message* message, double due);
    // Delivers at most one due entry; the manager calls it while entries are due.
    void FireNextTimer();
    // With thousands of agents every firing waits on memory at each object it reaches. The
    // manager asks for the next firing's memory in two rounds, each while another agent fires:
    // first what the agent object points at (the top of its queue, its globals table), then
    // what those point at (the message, its arguments and its sender's reference block, the
    // globals' slots). Hints only: nothing changes.
    void PrefetchQueueTop() const;
    void PrefetchFiringData() const;

    const GCPtr<AgentClass>& GetClass() const { return myClass; }
    const AttributeCollection& GetTraceChannels() const { return myTraceChannels; }
    // Components that add or remove parts ask for the component hooks to run when the agent
    // next leaves the active-VM stack.
    void SetHooksPending() { myHooksPending = true; }
    bool GetHooksPending() const { return myHooksPending; }
    bool IsFinalized() const { return myFinalized; }
    std::size_t GetTimerCount() const { return myTimers.size(); }
    bool HasTimer(const std::string& name) const { return myTimerNames.count(name) != 0; }

    // "agent <class> <address>", or "agent null 0".
    static std::string GetDescription(const Agent* agent);
    static void SetErrorInterface(ErrorInterface* handler) { ourErrorInterface = handler; }
    static ErrorInterface* GetErrorInterface() { return ourErrorInterface; }

    // Null when the pool has no memory: the new-expression then yields null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // The smallest delay of a posted message and the smallest timer period, in seconds.
    static double ourMinimumDelay;
    static MemoryManager& ourPool;

protected:
    GCPtr<Agent> SelfAgent();

private:
    void PushTimer(PublicVM::Message* message, double due);
    double ManagerTime() const;

    GCPtr<AgentClass> myClass;
    std::vector<TimerEntry> myTimers;
    std::map<std::string, PublicVM::Message*> myTimerNames;
    bool myFiring = false;
    AttributeCollection myProperties;
    bool myHooksPending = false;
    bool myFinalized = false;
    AttributeCollection myTraceChannels;

    static ErrorInterface* ourErrorInterface;
};
