// One agent class, built in the shared language state from its class file and those of its
// ancestors. Building leaves two tables: the class globals, which every agent of the class
// clones for its own globals, and the handler table, where the agents find their message,
// timer, system, static, Initialize and Finalize functions. Functions of ancestors that a
// descendant overrides stay reachable under inheritance names with "__".
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValue.h"
#include "Vozeru/Agents/AgentClassDefinition.h"

#include <cstddef>
#include <string>
#include <vector>

class Agent;
class AgentManager;

// The classifier prefix of an embedded component.
inline constexpr const char* kComponentClassifierPrefix = "_COMPONENT_";

class AgentClass : public GCObject
{
public:
    // Runs the class scripts of the chain; throws Exception when the class cannot be built.
    // With fromFile the scripts run from their files, otherwise from their stored texts.
    AgentClass(const AgentClassDefinition& definition, const GCPtr<AgentClass>& parent,
               const GCPtr<AgentManager>& manager, bool fromFile);
    // The copy of a built class for another manager; no script runs. The parent stays null
    // until LinkParent.
    AgentClass(const GCPtr<AgentClass>& source, const GCPtr<AgentManager>& manager);
    ~AgentClass() override;
    AgentClass(const AgentClass&) = delete;
    AgentClass& operator=(const AgentClass&) = delete;

    // Asks every component of the class's own definition, in name order, whether the current
    // agent may go on; true only when all of them agree.
    virtual bool RunComponentHooks();

    // The class-file reader. Messages are appended to error one after another.
    static bool ReadClassFile(const std::string& path, AgentClassDefinition& definition,
                              const ComponentMap& components, std::string& error);
    static bool ParseDefinition(AgentClassDefinition& definition, const ComponentMap& components,
                                std::string& error);
    // The results of NextDefinitionToken.
    static constexpr int kTokenRead = 0;
    static constexpr int kTokenInvalid = 1;
    static constexpr int kTokenLineEnd = 2;
    static int NextDefinitionToken(const std::string& text, std::size_t& position, std::string& token,
                                   std::string& error);
    static bool CheckToken(const std::string& token, std::string& error);
    // Checks the functions a class script defined in its own table against the naming rules.
    static bool CheckMemberFunctions(const TObject& scriptTable, const TObject& classGlobals,
                                     std::string& error);

    GCPtr<AgentClass> GetParent() const { return myParent; }
    // The parent becomes the manager's class of the definition's parent name (null if none).
    void LinkParent();

    // A new agent of the class with its Initialize run, or null (reported).
    GCPtr<Agent> CreateAgent();
    // Tells the components and libraries that the agent goes, then forgets it.
    void RemoveInstance(const GCPtr<Agent>& agent);
    // A new globals table for an agent, cloned from the class globals and counted once.
    void CloneGlobals(TObject& out);
    // A handler function of the class and its declared parameter count (-1 for a native one).
    bool FindHandler(const char* name, TObject& function, int& parameterCount) const;
    // Calls the static function the message names, without an agent.
    bool CallStatic(PublicVM::Message& message, int firstArgument, bool wantResults,
                    std::vector<ScriptValue>& results, bool checkCount, bool raiseErrors);
    void DestroyAllAgents();

    const std::string& GetName() const { return myDefinition.myClassName; }
    const AgentClassDefinition& GetDefinition() const { return myDefinition; }
    const GCPtr<AgentManager>& GetManager() const { return myManager; }
    // The class's agents in creation order.
    std::vector<GCPtr<Agent>> GetInstances() const;
    const AttributeCollection& GetClassifiers() const { return myClassifiers; }
    const std::vector<GCPtr<ScriptHandlerBase>>& GetLibraries() const { return myLibraries; }
    bool GetHooksWanted() const { return myHooksWanted; }
    const TObject& GetClassGlobals() const { return myClassGlobals; }
    const TObject& GetHandlerTable() const { return myHandlerTable; }

    // The name an ancestor's function moves to when a descendant overrides it.
    static FixedString MakeInheritanceName(const std::string& ancestorName, const std::string& functionName);
    // Moves every function of a chain table that a later table also defines to its
    // inheritance name; names[i] is the class of tables[i].
    static void RenameOverridden(const std::vector<TObject>& tables, const std::vector<std::string>& names);

private:
    struct ChainTable;

    void Build(bool fromFile);
    void InstallLibraries(const std::vector<AgentClass*>& chain, std::size_t upTo);
    void InstallComponents(const AgentClass& owner);
    void InstallHandler(const GCPtr<ScriptHandlerBase>& handler, bool addToLibraries);
    bool BuildHandlerTable(std::vector<ChainTable>& chainTables, const std::vector<AgentClass*>& chain);
    void ReleaseTables();
    void CloseHoles();
    GCPtr<AgentClass> Self();

    std::vector<GCPtr<ScriptHandlerBase>> myLibraries;
    bool myHooksWanted = false;
    GCPtr<AgentManager> myManager;
    AgentClassDefinition myDefinition;
    GCPtr<AgentClass> myParent;
    // Agents that go leave a null entry behind, so that taking thousands of agents out of the
    // list costs no more than walking it; the holes are closed up when they are the majority.
    std::vector<GCPtr<Agent>> myInstances;
    std::size_t myHoles = 0;
    // While the class destroys its agents the holes stay open: the walk over the list keeps its
    // place in it however many agents the Finalize functions take out or add.
    int myDestroyingAll = 0;
    TObject myClassGlobals;
    TObject myHandlerTable;
    AttributeCollection myClassifiers;
};
