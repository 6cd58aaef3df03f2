/*
 * Turns a class definition and its parents into two script tables: the globals that agents copy,
 * and the handlers in which their messages, timers and Initialize and Finalize functions are
 * looked up. Build runs the scripts of the whole chain, root first, each in a table of its own,
 * then renames overridden functions and merges the tables, so that the plain name belongs to the
 * most derived version. It swaps the globals of the one shared script state while it works and
 * must put them back on every way out. The class also creates its agents, lists them and destroys
 * them with itself; a departing agent leaves an empty slot in the list, so that walks by index
 * keep their place.
 */
#include "Vozeru/Agents/AgentClass.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/BasicVMHandler.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Agents/ScriptTables.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace
{
const char kFinalizeArguments[] = "Agent class Finalize handlers can not accept any arguments.";

bool IsHandlerName(const std::string& name)
{
    // Message, Timer, System and Static count as prefixes, so MessageHit and TimerTick are
    // handlers, while Initialize and Finalize must match as a whole.
    auto startsWith = [&name](const char* prefix)
    { return name.compare(0, std::strlen(prefix), prefix) == 0; };
    return startsWith("Message") || startsWith("Timer") || startsWith("System") || startsWith("Static") ||
           name == "Initialize" || name == "Finalize";
}
} // namespace

// A table of one class of the chain: held by one ownership count and a locked reference for as
// long as the build needs it.
struct AgentClass::ChainTable
{
    ScriptValue myTable;

    ChainTable() = default;
    ChainTable(ChainTable&&) = default;
    ChainTable& operator=(ChainTable&&) = default;
    ~ChainTable() { Free(); }

    void Make()
    {
        TObject table = NewScriptTable();
        VM::HoldValue(&table, true);
        myTable.Assign(table, true);
        myHeld = true;
    }

    void Free()
    {
        if (!myHeld)
            return;
        myHeld = false;
        // The value is read before Release gives up the reference, since the hold must be returned
        // on that same table.
        TObject table = myTable.GetValue();
        VM::HoldValue(&table, false);
        myTable.Release();
    }

    const TObject& Get() const { return myTable.GetValue(); }

private:
    bool myHeld = false;
};

AgentClass::AgentClass(const AgentClassDefinition& definition, const GCPtr<AgentClass>& parent,
                       const GCPtr<AgentManager>& manager, bool fromFile)
    : myManager(manager), myDefinition(definition), myParent(parent)
{
    // ReleaseTables can run before both tables exist, when Build fails early, so they must not
    // start out with an undefined type.
    setnilvalue(&myClassGlobals);
    setnilvalue(&myHandlerTable);
    myClassifiers.Add(kRootClassName);
    myClassifiers.Add(myDefinition.myClassName);
    Build(fromFile);
}

// Copies a class for another manager without running its scripts again. No instances are taken
// over and the parent stays unset, because it must be looked up by name in the new manager.
// LinkParent does that and has to run before agents are created: with no parent, RunInitialize and
// RunFinalize see no ancestors and leave out their functions.
AgentClass::AgentClass(const GCPtr<AgentClass>& source, const GCPtr<AgentManager>& manager)
    : myLibraries(source->myLibraries), myHooksWanted(source->myHooksWanted), myManager(manager),
      myDefinition(source->myDefinition), myClassifiers(source->myClassifiers)
{
    setnilvalue(&myClassGlobals);
    setnilvalue(&myHandlerTable);
    VM::InitialiseMasterState();
    VM::NewGlobalsTable(myClassGlobals);
    ScriptValue original;
    original.Assign(source->myClassGlobals, false);
    ScriptValue copy;
    VM::Clone(original, copy, true);
    // The entries move into the table that NewGlobalsTable made, because ReleaseGlobalsTable is
    // what later gives that table up.
    CopyTableEntries(copy.GetValue(), myClassGlobals);

    original.Assign(source->myHandlerTable, false);
    ScriptValue handlers;
    VM::Clone(original, handlers, true);
    myHandlerTable = handlers.GetValue();
    // This hold outlives the local reference above; ReleaseTables returns it.
    VM::HoldValue(&myHandlerTable, true);
}

AgentClass::~AgentClass()
{
    // Agents go before the tables, since finalizing them looks functions up in the handler table.
    DestroyAllAgents();
    ReleaseTables();
}

void AgentClass::ReleaseTables()
{
    if (ttype(&myHandlerTable) == LUA_TTABLE)
    {
        VM::HoldValue(&myHandlerTable, false);
        setnilvalue(&myHandlerTable);
    }
    VM::ReleaseGlobalsTable(myClassGlobals);
}

GCPtr<AgentClass> AgentClass::Self()
{
    return GCPtr<AgentClass>(this);
}

void AgentClass::Build(bool fromFile)
{
    VM::InitialiseMasterState();
    lua_State* L = VM::ourState;
    // Kept so that both the normal end and the catch block can put the caller's globals back; a
    // class may be built while other script code is using the state.
    TObject previousGlobals = CoreGetGlobals(L);
    VM::NewGlobalsTable(myClassGlobals);
    CoreSetGlobals(L, myClassGlobals);

    // Root first, with this class last: A, B, C for C under B under A. RenameOverridden depends on
    // this order, as it looks for overriding functions only in later tables.
    std::vector<AgentClass*> chain;
    for (GCPtr<AgentClass> ancestor = myParent; ancestor.IsValid(); ancestor = ancestor->myParent)
    {
        chain.insert(chain.begin(), ancestor.Get());
        myClassifiers.Add(ancestor->GetName());
    }
    chain.push_back(this);

    std::vector<ChainTable> chainTables(chain.size());
    try
    {
        // Ancestor scripts run afresh for each class built. Giving each a table of its own keeps
        // track of which class defined a function, which is lost once the tables are merged.
        for (std::size_t i = 0; i < chain.size(); i++)
        {
            AgentClass& member = *chain[i];
            chainTables[i].Make();
            CoreSetGlobals(L, chainTables[i].Get());
            lua_pushcfunction(L, BasicVMHandler::ErrorMessage);
            lua_setglobal(L, "_ERRORMESSAGE");
            InstallLibraries(chain, i);

            std::string exception;
            // Only the text variant fills in the exception string, so a failing file always ends
            // in the second, shorter error below.
            bool ran = fromFile ? VM::DoFile(member.myDefinition.myFilePath)
                                : VM::DoString(member.myDefinition.myScriptText, &exception);
            CollectAfterClassScript();
            if (!ran && !exception.empty())
                ThrowException("VM Error building class: %s. Error in class file: %s: %s", GetName().c_str(),
                               member.GetName().c_str(), exception.c_str());
            if (!ran)
                ThrowException("VM Error building class: %s. Parsing error in class file: %s.",
                               GetName().c_str(), member.GetName().c_str());
            // The handler was needed only while the script ran. Left in place, it would be in each
            // table of the chain, count as an overridden function and end up in the class globals.
            VM::RemoveField(chainTables[i].Get(), "_ERRORMESSAGE");
            std::string error = "VM Error building class: " + GetName() + ". Member function: ";
            if (!CheckMemberFunctions(chainTables[i].Get(), myClassGlobals, error))
                ThrowException(error);
        }
        // Must come before the chain tables are renamed: handlers are picked by their plain names,
        // and a name such as Base__Initialize would no longer pass IsHandlerName.
        if (!BuildHandlerTable(chainTables, chain))
            ThrowException(kFinalizeArguments);

        std::vector<TObject> tables;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < chain.size(); i++)
        {
            tables.push_back(chainTables[i].Get());
            names.push_back(chain[i]->GetName());
        }
        // Renaming comes before merging, because two classes may define the same function and a
        // single table can hold only one value under a name.
        RenameOverridden(tables, names);
        for (const TObject& table : tables)
            CopyTableEntries(table, myClassGlobals);
    }
    catch (...)
    {
        // The exception leaves the constructor, so the destructor will not run and its clean-up
        // has to be done here.
        DestroyAllAgents();
        chainTables.clear();
        if (VM::ourState)
            CoreSetGlobals(VM::ourState, previousGlobals);
        ReleaseTables();
        throw;
    }

    CoreSetGlobals(L, previousGlobals);
    chainTables.clear();
    CollectAfterClassScript();
}

void AgentClass::RenameOverridden(const std::vector<TObject>& tables, const std::vector<std::string>& names)
{
    lua_State* L = VM::ourState;
    // The last table is left out, as no class comes after it to override its functions.
    for (std::size_t i = 0; i + 1 < tables.size(); i++)
    {
        // Names are gathered first and renamed afterwards, because renaming changes the table
        // being walked.
        std::vector<std::string> overridden;
        CoreForEachEntry(tables[i],
                         [&](const TObject& key, const TObject& value)
                         {
                             if (ttype(&key) != LUA_TSTRING || ttype(&value) != LUA_TFUNCTION)
                                 return true;
                             std::string name(svalue(&key), tsvalue(&key)->len);
                             for (std::size_t j = i + 1; j < tables.size(); j++)
                             {
                                 TObject later = CoreRawGetString(L, tables[j], name);
                                 // A later value that is not a function does not count as an
                                 // override, so the earlier function then keeps its plain name.
                                 if (ttype(&later) == LUA_TFUNCTION)
                                 {
                                     overridden.push_back(name);
                                     break;
                                 }
                             }
                             return true;
                         });
        // If A, B and C all define Update, A's becomes A__Update, B's becomes B__Update and C's
        // stays Update.
        for (const std::string& name : overridden)
        {
            FixedString moved = MakeInheritanceName(names[i], name);
            // The table is pushed for RenameGlobal to work on; restoring the top keeps the stack
            // level whatever that call leaves behind.
            int top = lua_gettop(L);
            CorePushValue(L, tables[i]);
            VM::RenameGlobal(name, moved.c_str());
            lua_settop(L, top);
        }
    }
}

void AgentClass::InstallHandler(const GCPtr<ScriptHandlerBase>& handler, bool addToLibraries)
{
    // RemoveInstance tells the handlers kept in this list about departing agents.
    if (addToLibraries)
        myLibraries.push_back(handler);
    const std::string& name = handler->GetName();
    if (!name.empty())
        VM::AddNamespaceName(name);
    RegisterHandlerFunctions(*handler);
    // One handler with this flag is enough to make CreateAgent run the component hooks for every
    // agent of the class.
    if (handler->GetFlags() & ScriptHandlerBase::kRunHooksAfterInitialize)
        myHooksWanted = true;
}

void AgentClass::InstallLibraries(const std::vector<AgentClass*>& chain, std::size_t upTo)
{
    GCPtr<ScriptHandlerBase> internal(new InternalAgentHandler);
    const std::vector<GCPtr<ScriptHandlerBase>>& libraries = myManager->GetLibraries();
    // A manager whose first library is an Agent library of its own lets it stand in.
    if (libraries.empty() || libraries.front()->GetName() != internal->GetName())
        InstallHandler(internal, true);
    for (const GCPtr<ScriptHandlerBase>& library : libraries)
        InstallHandler(library, true);
    // A script sees the components of its own class and its ancestors, but not those of classes
    // below it: when B of the chain A, B, C is run, those of A and B are installed.
    for (std::size_t i = 0; i <= upTo; i++)
        InstallComponents(*chain[i]);
}

void AgentClass::InstallComponents(const AgentClass& owner)
{
    for (const auto& [name, component] : owner.myDefinition.myComponents)
    {
        if (!name.empty())
            VM::AddNamespaceName(name);
        RegisterHandlerFunctions(*component);
        myClassifiers.Add(kComponentClassifierPrefix + name);
        if (component->GetFlags() & ScriptHandlerBase::kRunHooksAfterInitialize)
            myHooksWanted = true;
    }
}

bool AgentClass::BuildHandlerTable(std::vector<ChainTable>& chainTables,
                                   const std::vector<AgentClass*>& chain)
{
    // The handlers go into tables of their own, so that the renaming below leaves the chain tables
    // as Build still needs them.
    std::vector<ChainTable> perClass(chain.size());
    std::vector<TObject> tables;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chain.size(); i++)
    {
        perClass[i].Make();
        std::vector<std::pair<TObject, TObject>> handlers;
        bool finalizeTakesArguments = false;
        CoreForEachEntry(chainTables[i].Get(),
                         [&](const TObject& key, const TObject& value)
                         {
                             if (ttype(&key) != LUA_TSTRING || ttype(&value) != LUA_TFUNCTION)
                                 return true;
                             std::string name(svalue(&key), tsvalue(&key)->len);
                             if (!IsHandlerName(name))
                                 return true;
                             // This holds for each class of the chain, not just the one being
                             // built, because RunFinalize captures no arguments for any of them.
                             if (name == "Finalize" && CoreParameterCount(value) != 0)
                                 finalizeTakesArguments = true;
                             handlers.emplace_back(key, value);
                             return true;
                         });
        if (finalizeTakesArguments)
            return false;
        SetTableEntries(perClass[i].Get(), handlers);
        tables.push_back(perClass[i].Get());
        names.push_back(chain[i]->GetName());
    }
    RenameOverridden(tables, names);
    // Made only once nothing can be refused any more, so a false return leaves the member nil and
    // ReleaseTables has no hold to return.
    myHandlerTable = NewScriptTable();
    VM::HoldValue(&myHandlerTable, true);
    for (const TObject& table : tables)
        CopyTableEntries(table, myHandlerTable);
    return true;
}

FixedString AgentClass::MakeInheritanceName(const std::string& ancestorName, const std::string& functionName)
{
    static const std::string kMessage = "Message";
    FixedString name;
    // The "Message" prefix stays in front and the class name goes behind it: MessageHit of Base
    // becomes MessageBase__Hit, whereas TimerTick becomes Base__TimerTick.
    if (functionName.compare(0, kMessage.size(), kMessage) == 0)
    {
        name += kMessage;
        name += ancestorName;
        name += "__";
        name += functionName.substr(kMessage.size());
    }
    else
    {
        name += ancestorName;
        name += "__";
        name += functionName;
    }
    return name;
}

void AgentClass::LinkParent()
{
    myParent = myManager->GetClass(myDefinition.myParentName);
}

GCPtr<Agent> AgentClass::CreateAgent()
{
    if (myDefinition.myQualifier == kQualifierAbstract)
    {
        TraceError("Can not instantiate from %s agent class: %s.", "abstract", GetName().c_str());
        return GCPtr<Agent>();
    }
    GCPtr<Agent> agent = myManager->NewAgent(Self());
    if (!agent.IsValid())
    {
        TraceError("Failed to create agent of type %s", GetName().c_str());
        return GCPtr<Agent>();
    }
    // Listed before Initialize runs, so that an agent destroyed during or right after it is found
    // by RemoveInstance, which would otherwise return without telling the components and
    // libraries.
    myInstances.push_back(agent);
    std::string whyNot;
    if (!agent->RunInitialize(&whyNot))
    {
        // Deleting the agent runs its Finalize functions too, so these can meet an agent whose
        // Initialize did not get through.
        agent.DeleteObject();
        TraceError("Failed to call Initialize script on agent of type %s\n%s", GetName().c_str(),
                   whyNot.c_str());
        return GCPtr<Agent>();
    }
    if (myHooksWanted && agent.IsValid())
    {
        // BindAgentParts takes no argument, so the active VM is what tells a component which agent
        // is meant.
        VM::PushActive(agent);
        bool accepted = false;
        try
        {
            accepted = RunComponentHooks();
        }
        catch (...)
        {
            // The push must be undone on this way out too, and before the agent it refers to is
            // deleted.
            VM::PopActive();
            agent.DeleteObject();
            throw;
        }
        VM::PopActive();
        if (!accepted)
        {
            agent.DeleteObject();
            return GCPtr<Agent>();
        }
    }
    // Initialize may have destroyed the agent itself.
    if (!agent.IsValid())
        return GCPtr<Agent>();
    return agent;
}

bool AgentClass::RunComponentHooks()
{
    // There is no early exit: after one component refuses, the others are still asked to bind
    // their parts.
    bool accepted = true;
    for (const auto& [name, component] : myDefinition.myComponents)
    {
        if (!component->BindAgentParts())
            accepted = false;
    }
    return accepted;
}

void AgentClass::RemoveInstance(const GCPtr<Agent>& agent)
{
    // Comparing reference blocks instead of objects still finds the entry of an agent that has
    // already gone.
    auto isAgent = [&agent](const GCPtr<Agent>& entry) { return entry.GetRefBlock() == agent.GetRefBlock(); };
    // Empty slots hold the null reference block, so without this test a null pointer would match
    // one of them.
    if (agent.GetRefBlock() == GetNullRefBlock() ||
        std::find_if(myInstances.begin(), myInstances.end(), isAgent) == myInstances.end())
        return;
    // Stays null when the agent has already gone; the components and libraries are then notified
    // with a null pointer.
    GCPtr<Agent> departing;
    if (agent.IsValid())
        departing = agent;
    for (const auto& [name, component] : myDefinition.myComponents)
        component->RemoveAgent(departing);
    for (const GCPtr<ScriptHandlerBase>& library : myLibraries)
        library->RemoveAgent(departing);
    // The notifications may have changed the list.
    auto found = std::find_if(myInstances.begin(), myInstances.end(), isAgent);
    if (found == myInstances.end())
        return;
    // Swapping empties the slot without moving its neighbours. The reference itself is dropped
    // when the method returns, after the list and the hole count agree again.
    GCPtr<Agent> leaving;
    leaving.Swap(*found);
    myHoles++;
    // Compacts once more than half of the slots are empty: with ten slots, the sixth hole does it.
    // It waits while DestroyAllAgents is walking, because moving entries would make that walk skip
    // some.
    if (myDestroyingAll == 0 && myHoles * 2 > myInstances.size())
        CloseHoles();
}

// Relies on myHoles being the exact number of empty slots, as the subtraction below would
// otherwise wrap. The remaining agents keep their order, which is what makes DestroyAllAgents go
// oldest first.
void AgentClass::CloseHoles()
{
    std::vector<GCPtr<Agent>> live;
    live.reserve(myInstances.size() - myHoles);
    for (GCPtr<Agent>& entry : myInstances)
    {
        if (entry.GetRefBlock() != GetNullRefBlock())
            live.emplace_back().Swap(entry);
    }
    myInstances.swap(live);
    myHoles = 0;
}

// Returns a copy, so callers may create or destroy agents while going through it. Only empty slots
// are left out, so an entry can refer to an agent that has gone.
std::vector<GCPtr<Agent>> AgentClass::GetInstances() const
{
    std::vector<GCPtr<Agent>> live;
    live.reserve(myInstances.size() - myHoles);
    for (const GCPtr<Agent>& entry : myInstances)
    {
        if (entry.GetRefBlock() != GetNullRefBlock())
            live.push_back(entry);
    }
    return live;
}

void AgentClass::CloneGlobals(TObject& out)
{
    ScriptValue source;
    source.Assign(myClassGlobals, false);
    ScriptValue copy;
    VM::Clone(source, copy, true);
    out = copy.GetValue();
    if (ttype(&out) != LUA_TTABLE)
        ThrowException("AgentClass: the globals of class %s could not be copied", GetName().c_str());
    // The caller takes over this hold, which keeps the copy in use after the local references end.
    VM::HoldValue(&out, true);
}

bool AgentClass::FindHandler(const char* name, TObject& function, int& parameterCount) const
{
    if (!VM::ourState)
        return false;
    TObject value = CoreRawGetString(VM::ourState, myHandlerTable, name);
    if (ttype(&value) != LUA_TFUNCTION)
        return false;
    function = value;
    parameterCount = CoreParameterCount(value);
    return true;
}

bool AgentClass::CallStatic(PublicVM::Message& message, int firstArgument, bool wantResults,
                            std::vector<ScriptValue>& results, bool checkCount, bool raiseErrors)
{
    // Script arguments are used only when the message has a sender or was marked as having one.
    // With firstArgument 2 and five script arguments, supplied is 3, and they are read from
    // positions 3 to 5.
    int supplied = 0;
    if (message.mySender.IsValid() || message.mySenderSet)
        supplied = std::max(0, ScriptArgCount() - firstArgument);
    int present = static_cast<int>(message.myArguments.size());
    message.myCount = present + supplied;

    int parameters = 0;
    if (!FindHandler(message.myName, message.myFunction, parameters))
    {
        // FindHandler leaves myFunction as it was on failure, so the raw table entry replaces
        // whatever an earlier use of the message put there.
        message.myFunction = CoreRawGetString(VM::ourState, myHandlerTable, message.myName.c_str());
        if (raiseErrors)
            ScriptError("Message does not exist.");
        return false;
    }
    if (checkCount && parameters != message.myCount)
    {
        if (raiseErrors)
            ScriptError("Invalid number of arguments, %d expected, %d got.", parameters, message.myCount);
        return false;
    }
    lua_State* L = VM::ourState;
    // Arguments already in the message come first and script arguments fill only the places left:
    // with three parameters, one present and four supplied, two are cloned. The surplus can occur
    // only when checkCount is off.
    for (int i = 0; i < parameters - present && i < supplied; i++)
    {
        ScriptValue source;
        source.Assign(CoreGetValue(L, firstArgument + 1 + i), false);
        ScriptValue argument;
        VM::Clone(source, argument, true);
        message.myArguments.push_back(argument);
    }
    // A negative parameter count takes no script arguments in the loop above and is passed on as
    // zero.
    message.myCount = std::max(parameters, 0);
    myManager.operator->(); // a dead manager throws "Bad GCPtr dereference"
    return message.Deliver(wantResults, results);
}

void AgentClass::DestroyAllAgents()
{
    // Oldest first, and agents that a Finalize creates on the way too: they are appended behind
    // the walk. A Finalize may also destroy this very class; the walk then ends with it.
    if (myInstances.empty())
    {
        myHoles = 0;
        return;
    }
    // Only a class that a pointer holds has agents (a class being built has none yet).
    GCPtr<AgentClass> self = Self();
    // Called from the destructor, the class may be invalid from the start. Only a change from
    // valid to invalid during the walk means that a Finalize destroyed it, and then no member may
    // be touched again.
    const bool aliveAtStart = self.IsValid();
    // A counter and not a flag, because a Finalize can start this walk again; only the outermost
    // walk clears the list.
    myDestroyingAll++;
    for (std::size_t i = 0; i < myInstances.size(); i++)
    {
        if (myInstances[i].GetRefBlock() == GetNullRefBlock())
            continue;
        // Taken as a copy, because an agent created by a Finalize can make the vector grow and
        // move its entries.
        GCPtr<Agent> agent = myInstances[i];
        if (agent.IsValid())
            agent.DeleteObject();
        if (aliveAtStart && !self.IsValid())
            return;
        // An agent that was gone already, or did not leave the list, must not stop this.
        if (i < myInstances.size() && myInstances[i].GetRefBlock() == agent.GetRefBlock())
        {
            myInstances[i].Reset();
            myHoles++;
        }
    }
    if (--myDestroyingAll == 0)
    {
        myInstances.clear();
        myHoles = 0;
    }
}
