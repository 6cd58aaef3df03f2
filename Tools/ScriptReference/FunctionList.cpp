/*
 * Finds out which native functions scripts can call, and in which places, by building real script
 * machines and reading their globals. A bare machine gives the functions that are there without a
 * handler; then each handler is added to a machine of its own, and the names beyond that base are
 * credited to it. Handlers met in several places are merged by name, their places joined as bit
 * flags. The handler lists must be filled before they are walked.
 */
#include "ScriptReference/FunctionList.h"

#include "Atmosphere/Wendax/GovernorAgents/GovernorAgentHandlers.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldHandler.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Crust/Governor/Governor.h"
#include "Crust/Governor/StartUpEngine.h"
#include "Vozeru/Libraries/NotAvailableHandler.h"

#include <set>

namespace
{
// Deep enough for "Library.SubNamespace.Function".
constexpr int kNamespaceDepth = 3;

// The native functions of a globals table by name, each with whether it is a stand-in.
using FunctionNames = std::map<std::string, bool>;

// Adds the table's C functions under their dotted names and goes down into nested tables. The
// depth starts at 0 and a table is entered only while it is below the limit; the seen set keeps a
// table that is reachable twice, or from itself, from being walked again.
void CollectFunctions(lua_State* L, int table, const std::string& prefix, int depth,
                      std::set<const void*>& seen, FunctionNames& names)
{
    lua_pushnil(L);
    while (lua_next(L, table) != 0)
    {
        // Only true string keys are read: lua_tostring would turn a number key into a string in
        // place, and lua_next would then lose its position.
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            std::string key = lua_tostring(L, -2);
            if (lua_iscfunction(L, -1))
                names[prefix + key] = IsNotAvailableFunction(lua_tocfunction(L, -1));
            else if (lua_istable(L, -1) && depth < kNamespaceDepth &&
                     seen.insert(lua_topointer(L, -1)).second)
                CollectFunctions(L, lua_gettop(L), prefix + key + ".", depth + 1, seen, names);
        }
        // Drops the value but leaves the key, which the next lua_next call needs.
        lua_pop(L, 1);
    }
}

FunctionNames FunctionsOf(const GCPtr<PublicVM>& vm)
{
    lua_State* L = VM::ourState;
    int top = lua_gettop(L);
    CorePushValue(L, vm->GetGlobals());
    // The globals table counts as seen from the start, so a global that refers back to it is not
    // followed.
    std::set<const void*> seen{lua_topointer(L, -1)};
    FunctionNames names;
    CollectFunctions(L, lua_gettop(L), "", 0, seen, names);
    // The Lua state is shared, so its stack goes back to the height it had before.
    lua_settop(L, top);
    return names;
}

// The library of a name: its first part; "" for a name without a prefix.
std::string LibraryOf(const std::string& name)
{
    std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

class Lister
{
public:
    Lister()
    {
        GCPtr<PublicVM> bare;
        PublicVM::Create(bare);
        // Taken before any handler is added, because AddHandler leaves out these names.
        myBase = FunctionsOf(bare);
        for (const auto& [name, isStandIn] : myBase)
            Add(name, kBootScript | kGovernorAgents | kWorldAgents, false, isStandIn);
    }

    void AddHandler(const GCPtr<ScriptHandlerBase>& handler, unsigned places, bool isComponent)
    {
        bool isStandIn = dynamic_cast<NotAvailableHandler*>(handler.Get()) != nullptr;
        // Recorded by the handler's own name, so a library is listed even when it brings no
        // functions.
        AddLibrary(handler->GetName(), places, isComponent, isStandIn);
        // A fresh machine for each handler keeps the functions of earlier handlers from being
        // credited to this one.
        GCPtr<PublicVM> vm;
        PublicVM::Create(vm);
        vm->AddHandler(handler);
        for (const auto& [name, isStandInFunction] : FunctionsOf(vm))
            if (myBase.count(name) == 0)
                Add(name, places, isComponent, isStandInFunction);
    }

    Registrations myResult;

private:
    void AddLibrary(const std::string& name, unsigned places, bool isComponent, bool isStandIn)
    {
        RegisteredLibrary& library = myResult.myLibraries[name];
        library.myName = name;
        library.myPlaces |= places;
        library.myIsComponent = library.myIsComponent || isComponent;
        library.myIsStandIn = library.myIsStandIn || isStandIn;
    }

    void Add(const std::string& name, unsigned places, bool isComponent, bool isStandIn)
    {
        RegisteredFunction& function = myResult.myFunctions[name];
        function.myName = name;
        function.myLibrary = LibraryOf(name);
        function.myPlaces |= places;
        function.myIsComponent = function.myIsComponent || isComponent;
        function.myIsStandIn = isStandIn;
        AddLibrary(function.myLibrary, places, isComponent, false);
    }

    FunctionNames myBase;
};
} // namespace

Registrations ListRegistrations()
{
    FillHandlerLists();
    Lister lister;
    // The boot script's machine and the governor agents: their own Agent libraries, the
    // governor's libraries and the World library of the governor level (as the start-up
    // gives them).
    lister.AddHandler(GCPtr<ScriptHandlerBase>(new GovernorAgentHandler), kBootScript, false);
    lister.AddHandler(GCPtr<ScriptHandlerBase>(new GovernorInternalAgentHandler), kGovernorAgents, false);
    for (const GCPtr<ScriptHandlerBase>& library : Governor::ourLibraries)
        lister.AddHandler(library, kBootScript | kGovernorAgents, false);
    lister.AddHandler(GCPtr<ScriptHandlerBase>(new WorldHandler), kBootScript | kGovernorAgents, false);
    // Components go to the governor agents only; the boot script gets the libraries without them.
    for (const GCPtr<ScriptHandlerBase>& component : Governor::ourComponents)
        lister.AddHandler(component, kGovernorAgents, true);
    for (const GCPtr<ScriptHandlerBase>& library : World::ourLibraries)
        lister.AddHandler(library, kWorldAgents, false);
    for (const GCPtr<ScriptHandlerBase>& component : World::ourComponents)
        lister.AddHandler(component, kWorldAgents, true);
    return lister.myResult;
}
