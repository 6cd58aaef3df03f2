// The agent classes of one population of agents (the governor's, or one world's): the classes
// by name, the libraries and components class scripts may use, the component conflicts, the
// queue of agents with messages due, and the one monitored variable. One manager is current at
// any time; the Agent library and other subsystems reach classes and agents through it.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClassDefinition.h"

#include <map>
#include <string>
#include <vector>

class Agent;
class AgentClass;
class AttributeCollection;

class AgentManager : public GCObject
{
public:
    struct TimerEntry
    {
        TimerEntry(const GCPtr<Agent>& owner, double due);
        // The heap moves entries about on every push and pop; moving by swapping leaves the
        // agents' reference counts alone.
        TimerEntry(TimerEntry&& other) noexcept;
        TimerEntry& operator=(TimerEntry&& other) noexcept;
        ~TimerEntry();
        TimerEntry(const TimerEntry&) = delete;
        TimerEntry& operator=(const TimerEntry&) = delete;

        GCPtr<Agent> myOwner;
        double myDue;
        // Only a hint, for fetching the next owner into the cache early; never dereferenced.
        const void* myHint;
    };

    struct MonitorEntry
    {
        GCPtr<Agent> myAgent;
        std::string myVariable;
    };

    static GCPtr<AgentManager> Create();
    ~AgentManager() override;
    AgentManager(const AgentManager&) = delete;
    AgentManager& operator=(const AgentManager&) = delete;

    // Makes the agent object for a class; null when no memory is left for it.
    virtual GCPtr<Agent> NewAgent(const GCPtr<AgentClass>& agentClass);

    // Registration, before the classes are loaded.
    bool RegisterComponent(const GCPtr<ScriptHandlerBase>& component);
    bool RegisterComponentConflict(const GCPtr<ScriptHandlerBase>& a, const GCPtr<ScriptHandlerBase>& b);

    // Every class file in the subfolders of the AGENTS path variable, base classes first.
    void LoadClasses(bool recursive);
    // Reads the named class's file again and rebuilds the class (its descendants are not).
    void LoadClassFile(const std::string& className);
    bool CreateClassFromString(const std::string& text);
    bool CreateClass(const AgentClassDefinition& definition, bool fromFile);
    // The class and every class that specializes it, children first.
    bool DestroyClass(const std::string& className);
    void DestroyAllClasses();
    void CopyClasses(const GCPtr<AgentManager>& source);
    // Takes the libraries, components and component conflicts of another manager, so that
    // classes made here from now on have what that manager's classes have.
    void CopyRegistrations(const AgentManager& source);
    const GCPtr<AgentClass>& GetClass(const std::string& className) const;

    GCPtr<Agent> CreateAgent(const std::string& className);
    bool CallStatic(const std::string& className, PublicVM::Message& message, int firstArgument,
                    bool wantResults, std::vector<ScriptValue>& results, bool checkCount, bool raiseErrors);
    void GetAgents(std::vector<GCPtr<Agent>>& out) const;
    void GetAgentsOfClass(const std::string& className, std::vector<GCPtr<Agent>>& out) const;
    void DestroyAllAgents();
    void GetClassifiedEqual(const AttributeCollection& classifiers, std::vector<GCPtr<Agent>>& out) const;
    void GetClassifiedSuperset(const AttributeCollection& classifiers, std::vector<GCPtr<Agent>>& out) const;
    void GetClassifiedSubset(const AttributeCollection& classifiers, std::vector<GCPtr<Agent>>& out) const;

    // Timers and the monitor.
    void AddTimerOwner(double due, const GCPtr<Agent>& owner);
    // Fires every due entry, each with the current time set to its due time.
    void Update(double now);
    void MonitorVariable(const GCPtr<Agent>& agent, const std::string& variable);
    void StopMonitoringVariable(const GCPtr<Agent>& agent, const std::string& variable);
    void Monitor();

    double GetCurrentTime() const { return myCurrentTime; }
    VM::SystemManagerInterface* GetSystemManager() const { return mySystemManager; }
    void SetSystemManager(VM::SystemManagerInterface* manager) { mySystemManager = manager; }
    // The owner fills the list directly before it loads classes.
    std::vector<GCPtr<ScriptHandlerBase>>& GetLibraries() { return myLibraries; }
    const ComponentMap& GetComponents() const { return myComponents; }
    const std::map<std::string, GCPtr<AgentClass>>& GetClasses() const { return myClasses; }
    const std::vector<MonitorEntry>& GetMonitors() const { return myMonitors; }
    std::size_t GetTimerQueueSize() const { return myTimerQueue.size(); }

    static GCPtr<AgentManager> ourCurrentManager;
    // Every manager made, for the debugger's walks. The list is never destroyed: a manager that
    // a static holds may go at the program's exit after the list's own static would have gone.
    static std::vector<GCPtr<AgentManager>>& ourManagers;
    // The first word of every monitor line; the governor sets it.
    static std::string ourMonitorCommand;

protected:
    AgentManager();
    GCPtr<AgentManager> Self();

private:
    void ScanClassFiles(std::vector<AgentClassDefinition>& list, const std::string& directory, bool recursive,
                        int depth);
    void NewClassObject(const AgentClassDefinition& definition, const GCPtr<AgentClass>& parent,
                        bool fromFile);
    void DestroyEveryClass();

    VM::SystemManagerInterface* mySystemManager = nullptr;
    std::vector<GCPtr<ScriptHandlerBase>> myLibraries;
    ComponentMap myComponents;
    std::multimap<std::string, std::string> myConflicts;
    double myCurrentTime = 0.0;
    std::vector<TimerEntry> myTimerQueue;
    std::map<std::string, GCPtr<AgentClass>> myClasses;
    std::vector<MonitorEntry> myMonitors;
};
