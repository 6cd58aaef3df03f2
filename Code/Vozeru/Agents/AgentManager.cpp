/*
 * Keeps agent classes by name and creates, copies, finds and destroys them, passing agent creation
 * and static calls on to the class concerned. CreateClass checks a definition against the
 * conflicts registered so far and needs the parent class to exist already. Destroying a class
 * takes its descendants first, and clearing the whole map first makes this manager the current
 * one, since script library code finds classes through that static. The agent queries append to
 * the caller's vector without clearing it.
 */
#include "Vozeru/Agents/AgentManager.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"

#include <algorithm>

GCPtr<AgentManager> AgentManager::ourCurrentManager;
std::vector<GCPtr<AgentManager>>& AgentManager::ourManagers = *new std::vector<GCPtr<AgentManager>>;
std::string AgentManager::ourMonitorCommand;

namespace
{
// GetClass returns a reference, so a miss needs an object that outlives the call; all misses share
// this null pointer.
const GCPtr<AgentClass>& NullClass()
{
    static const GCPtr<AgentClass> ourNull;
    return ourNull;
}

const char kPrefix[] = "AgentManager::";
} // namespace

AgentManager::AgentManager()
{
    ourManagers.push_back(GCPtr<AgentManager>(this));
}

GCPtr<AgentManager> AgentManager::Create()
{
    return GCPtr<AgentManager>(new AgentManager);
}

AgentManager::~AgentManager()
{
    auto self = std::find_if(ourManagers.begin(), ourManagers.end(),
                             [this](const GCPtr<AgentManager>& manager)
                             { return manager.GetRefBlock() == GetRefBlock(); });
    if (self != ourManagers.end())
    {
        // The block is being deleted, so releasing this last reference deletes nothing.
        GCPtr<AgentManager> entry;
        entry.Swap(*self);
        ourManagers.erase(self);
    }
    // The classes are torn down with this manager current, because code such as Agent.Create goes
    // through ourCurrentManager. Afterwards the static is empty, whichever manager was current
    // before.
    ourCurrentManager = Self();
    DestroyEveryClass();
    ourCurrentManager.Reset();
}

GCPtr<AgentManager> AgentManager::Self()
{
    return GCPtr<AgentManager>(this);
}

GCPtr<Agent> AgentManager::NewAgent(const GCPtr<AgentClass>& agentClass)
{
    Agent* agent = new Agent(agentClass);
    if (!agent)
        return GCPtr<Agent>();
    return GCPtr<Agent>(agent);
}

bool AgentManager::RegisterComponent(const GCPtr<ScriptHandlerBase>& component)
{
    const std::string& name = component->GetName();
    if (myComponents.count(name))
    {
        TraceError("AgentManager::Component %s already registered.", name.c_str());
        return false;
    }
    myComponents.emplace(name, component);
    return true;
}

bool AgentManager::RegisterComponentConflict(const GCPtr<ScriptHandlerBase>& a,
                                             const GCPtr<ScriptHandlerBase>& b)
{
    const std::string& nameA = a->GetName();
    const std::string& nameB = b->GetName();
    bool hasA = myComponents.count(nameA) != 0;
    bool hasB = myComponents.count(nameB) != 0;
    if (!hasA || !hasB)
    {
        TraceError(
            "AgentManager::Can not register component conflict (%s & %s, component %s is not registered.",
            nameA.c_str(), nameB.c_str(), hasA ? nameB.c_str() : nameA.c_str());
        return false;
    }
    // Stored both ways, so CreateClass finds the clash from whichever of the two components it
    // meets first.
    myConflicts.emplace(nameA, nameB);
    myConflicts.emplace(nameB, nameA);
    return true;
}

bool AgentManager::CreateClass(const AgentClassDefinition& definition, bool fromFile)
{
    const std::string& name = definition.myClassName;
    if (name == kRootClassName)
    {
        TraceError("%sClass name Agent is reserved for system use.", kPrefix);
        return false;
    }
    if (myClasses.count(name))
    {
        TraceError("%sAgent class %s already exists.", kPrefix, name.c_str());
        return false;
    }
    for (const auto& [component, handler] : definition.myComponents)
    {
        auto [first, last] = myConflicts.equal_range(component);
        for (auto conflict = first; conflict != last; ++conflict)
        {
            if (definition.myComponents.count(conflict->second))
            {
                TraceError("%sAgent class %s has component conflict between %s and %s.", kPrefix,
                           name.c_str(), component.c_str(), conflict->second.c_str());
                return false;
            }
        }
    }
    // Stays null for a class directly under the root, which has no entry in myClasses.
    GCPtr<AgentClass> parent;
    if (definition.myParentName != kRootClassName)
    {
        // The parent has to be in place by now, which is why LoadClasses hands its definitions
        // over base first.
        parent = GetClass(definition.myParentName);
        if (!parent.IsValid())
        {
            TraceError("Parent of name %s has not been found.", definition.myParentName.c_str());
            return false;
        }
        if (parent->GetDefinition().myQualifier == kQualifierFinal)
        {
            TraceError("Can't override final class. %s%s  %s %s agent class: %s", kPrefix, name.c_str(),
                       "specializes", "final", parent->GetName().c_str());
            return false;
        }
    }
    try
    {
        NewClassObject(definition, parent, fromFile);
    }
    catch (const Exception& error)
    {
        TraceError("AgentManager:%s", error.what());
        return false;
    }
    return true;
}

void AgentManager::NewClassObject(const AgentClassDefinition& definition, const GCPtr<AgentClass>& parent,
                                  bool fromFile)
{
    // The constructor finishes before the entry is made, so when it throws an Exception,
    // CreateClass reports it and nothing is registered here.
    GCPtr<AgentClass> created(new AgentClass(definition, parent, Self(), fromFile));
    myClasses[definition.myClassName] = created;
}

bool AgentManager::DestroyClass(const std::string& className)
{
    auto found = myClasses.find(className);
    if (found == myClasses.end())
        return false;
    // A worklist that grows while it is read: with Cat under Pet and Pet under Animal, destroying
    // Animal gives Animal, Pet, Cat. A class is appended only after its parent, so the reversal
    // below yields Cat, Pet, Animal.
    std::vector<GCPtr<AgentClass>> doomed{found->second};
    for (std::size_t i = 0; i < doomed.size(); i++)
    {
        if (!doomed[i].IsValid())
            continue;
        const std::string& name = doomed[i]->GetName();
        for (const auto& [each, candidate] : myClasses)
        {
            // Skipping classes already listed keeps each one in the list once and lets the loop
            // end.
            if (!candidate.IsValid() || std::find(doomed.begin(), doomed.end(), candidate) != doomed.end())
                continue;
            GCPtr<AgentClass> parent = candidate->GetParent();
            if (parent.IsValid() && parent->GetName() == name)
                doomed.push_back(candidate);
        }
    }
    std::reverse(doomed.begin(), doomed.end());
    for (GCPtr<AgentClass>& victim : doomed)
    {
        // The entry goes before the object is deleted, so a lookup by name during the deletion no
        // longer finds it. The search is by object, so another class entered under the same name
        // meanwhile is left alone.
        auto entry = std::find_if(myClasses.begin(), myClasses.end(),
                                  [&victim](const auto& pair) { return pair.second == victim; });
        if (entry != myClasses.end())
            myClasses.erase(entry);
        victim.DeleteObject();
    }
    return true;
}

void AgentManager::DestroyEveryClass()
{
    while (!myClasses.empty())
    {
        // Each pass starts again from the beginning, because DestroyClass removes descendants too
        // and could invalidate an iterator held here. Running until the map is empty also catches
        // classes made during the destruction.
        std::string first = myClasses.begin()->first;
        if (!DestroyClass(first))
            myClasses.erase(first);
    }
}

void AgentManager::DestroyAllClasses()
{
    ourCurrentManager = Self();
    DestroyEveryClass();
}

// The source has to be a valid manager other than this one: the classes here are destroyed before
// copying starts, so copying from itself would leave nothing. This manager stays current
// afterwards.
void AgentManager::CopyClasses(const GCPtr<AgentManager>& source)
{
    ourCurrentManager = Self();
    DestroyEveryClass();
    AgentManager& original = *source;
    GCPtr<AgentManager> self = Self();
    for (const auto& [name, sourceClass] : original.myClasses)
        myClasses[name] = GCPtr<AgentClass>(new AgentClass(sourceClass, self));
    // Linking waits until all copies exist. The map runs in name order, so a class Ant that
    // specializes Bug is copied before Bug is there.
    for (auto& [name, copied] : myClasses)
        copied->LinkParent();
}

void AgentManager::CopyRegistrations(const AgentManager& source)
{
    // Each container is replaced, not merged. The handler objects are shared by both managers, but
    // later registrations in one do not show up in the other.
    myLibraries = source.myLibraries;
    myComponents = source.myComponents;
    myConflicts = source.myConflicts;
}

const GCPtr<AgentClass>& AgentManager::GetClass(const std::string& className) const
{
    // The reference points into myClasses and goes stale once the entry is erased, so CreateAgent
    // and CallStatic copy it into a GCPtr before they run class code.
    auto found = myClasses.find(className);
    return found == myClasses.end() ? NullClass() : found->second;
}

GCPtr<Agent> AgentManager::CreateAgent(const std::string& className)
{
    GCPtr<AgentClass> agentClass = GetClass(className);
    if (!agentClass.IsValid())
    {
        TraceError("Failed find agent class of type %s.", className.c_str());
        return GCPtr<Agent>();
    }
    return agentClass->CreateAgent();
}

bool AgentManager::CallStatic(const std::string& className, PublicVM::Message& message, int firstArgument,
                              bool wantResults, std::vector<ScriptValue>& results, bool checkCount,
                              bool raiseErrors)
{
    GCPtr<AgentClass> agentClass = GetClass(className);
    if (!agentClass.IsValid())
        return false;
    return agentClass->CallStatic(message, firstArgument, wantResults, results, checkCount, raiseErrors);
}

void AgentManager::GetAgents(std::vector<GCPtr<Agent>>& out) const
{
    for (const auto& [name, agentClass] : myClasses)
    {
        if (agentClass.IsValid())
        {
            std::vector<GCPtr<Agent>> agents = agentClass->GetInstances();
            out.insert(out.end(), agents.begin(), agents.end());
        }
    }
}

void AgentManager::GetAgentsOfClass(const std::string& className, std::vector<GCPtr<Agent>>& out) const
{
    const GCPtr<AgentClass>& agentClass = GetClass(className);
    if (agentClass.IsValid())
    {
        std::vector<GCPtr<Agent>> agents = agentClass->GetInstances();
        out.insert(out.end(), agents.begin(), agents.end());
    }
}

void AgentManager::DestroyAllAgents()
{
    // The loop runs over a copy, so changes to myClasses while agents are destroyed cannot break
    // the iteration; a class that has died by its turn is skipped. This function leaves the
    // classes themselves registered.
    std::vector<GCPtr<AgentClass>> classes;
    for (const auto& [name, agentClass] : myClasses)
        classes.push_back(agentClass);
    for (GCPtr<AgentClass>& agentClass : classes)
    {
        if (agentClass.IsValid())
            agentClass->DestroyAllAgents();
    }
}

namespace
{
// The walk shared by the three classifier queries. The test sees the agent's own classifiers, and
// results come out grouped by class, in class name order.
template <class Test>
void CollectClassified(const std::map<std::string, GCPtr<AgentClass>>& classes,
                       std::vector<GCPtr<Agent>>& out, Test&& test)
{
    for (const auto& [name, agentClass] : classes)
    {
        if (!agentClass.IsValid())
            continue;
        for (const GCPtr<Agent>& agent : agentClass->GetInstances())
        {
            if (agent.IsValid() && test(agent->GetClassifiers()))
                out.push_back(agent);
        }
    }
}
} // namespace

void AgentManager::GetClassifiedEqual(const AttributeCollection& classifiers,
                                      std::vector<GCPtr<Agent>>& out) const
{
    CollectClassified(myClasses, out, [&](const AttributeCollection& own) { return own == classifiers; });
}

void AgentManager::GetClassifiedSuperset(const AttributeCollection& classifiers,
                                         std::vector<GCPtr<Agent>>& out) const
{
    CollectClassified(myClasses, out,
                      [&](const AttributeCollection& own)
                      { return own.Match(classifiers, AttributeCollection::kMatchSuperset); });
}

void AgentManager::GetClassifiedSubset(const AttributeCollection& classifiers,
                                       std::vector<GCPtr<Agent>>& out) const
{
    // The superset test with its sides swapped, as own is a subset of classifiers when classifiers
    // is a superset of own. For a query of Red and Big, an agent with only Red fits here, while
    // one with Red, Big and Old fits GetClassifiedSuperset.
    CollectClassified(myClasses, out,
                      [&](const AttributeCollection& own)
                      { return classifiers.Match(own, AttributeCollection::kMatchSuperset); });
}
