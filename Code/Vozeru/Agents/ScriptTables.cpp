/*
 * Makes and fills script tables as raw values, and runs library registration, on the language
 * state shared through VM::ourState. Work on that state's stack leaves its height as it found it.
 * Only NewScriptTable checks that the state is open; filling a table and registering a library
 * need it open already.
 */
#include "Vozeru/Agents/ScriptTables.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/VM.h"

namespace
{
// The trampoline is a plain C function without arguments, so its handler reaches it through this
// pointer.
ScriptHandlerBase* ourRegistering = nullptr;

int RegisterTrampoline(lua_State*)
{
    ourRegistering->Register();
    return 0;
}

std::vector<std::pair<TObject, TObject>> Entries(const TObject& table)
{
    // Gathered in full before anything is stored, so no store can disturb the walk, even if a
    // table is copied onto itself.
    std::vector<std::pair<TObject, TObject>> entries;
    CoreForEachEntry(table,
                     [&entries](const TObject& key, const TObject& value)
                     {
                         entries.emplace_back(key, value);
                         return true;
                     });
    return entries;
}
} // namespace

TObject NewScriptTable()
{
    lua_State* L = VM::ourState;
    if (!L)
        ThrowException("AgentClass: the language state is closed");
    lua_newtable(L);
    TObject table = CoreGetValue(L, -1);
    lua_pop(L, 1);
    return table;
}

void SetTableEntries(const TObject& table, const std::vector<std::pair<TObject, TObject>>& entries)
{
    lua_State* L = VM::ourState;
    int top = lua_gettop(L);
    CorePushValue(L, table);
    for (const auto& [key, value] : entries)
    {
        CorePushValue(L, key);
        CorePushValue(L, value);
        // Takes the key and value off the stack, so the table is on top again and -3 fits each
        // round.
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
}

void CopyTableEntries(const TObject& from, const TObject& to)
{
    SetTableEntries(to, Entries(from));
}

void RegisterHandlerFunctions(ScriptHandlerBase& handler)
{
    lua_State* L = VM::ourState;
    int top = lua_gettop(L);
    // Put back on both ways out, so a registration started inside another leaves the outer handler
    // in place.
    ScriptHandlerBase* previous = ourRegistering;
    ourRegistering = &handler;
    int status = 0;
    try
    {
        lua_pushcfunction(L, RegisterTrampoline);
        status = lua_call(L, 0, 0);
    }
    catch (...)
    {
        ourRegistering = previous;
        lua_settop(L, top);
        throw;
    }
    ourRegistering = previous;
    lua_settop(L, top);
    if (status != 0)
    {
        // Cleared because the failure now travels on as an exception.
        VM::ourErrorFlag = false;
        ThrowException("AgentClass: registering the library \"%s\" failed", handler.GetName().c_str());
    }
}

void CollectAfterClassScript()
{
    try
    {
        VM::CollectGarbage(true);
    }
    catch (const Exception& error)
    {
        // Until the language core has its collection step, nothing is collected here; said once.
        static bool ourReported = false;
        if (!ourReported)
            TraceDebug("AgentClass: no collection after class scripts: %s\n", error.what());
        ourReported = true;
    }
}
