// Namespaces: dotted paths of tables from the current globals, and the binding of native
// functions and tag methods into them.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"

#include <algorithm>

// Binds native functions into nested tables by making a namespace the current globals for a while.
// PushNamespace leaves the former globals on the language stack and walks the path from there,
// creating missing tables; PopNamespace takes them from the top again, so whatever runs between
// the two must leave the stack level. An empty path still pushes, and so still needs its pop.
void VM::PushNamespace(const std::string& path)
{
    lua_State* L = GetState();
    lua_getglobals(L);
    if (path.empty())
        return;
    std::size_t start = 0;
    while (true)
    {
        std::size_t stop = path.find('.', start);
        // For "A.B" the first pass takes "A" and starts again at 2; the second finds no dot and
        // takes "B" as the last part.
        std::string part = path.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        TObject value = CoreRawGetString(L, CoreGetGlobals(L), part);
        if (ttype(&value) == LUA_TTABLE)
            CoreSetGlobals(L, value);
        else if (ttype(&value) == LUA_TNIL)
        {
            lua_newtable(L);
            // One copy is consumed by storing the table under its name, the other by making it
            // current, which leaves the former globals on top.
            lua_pushvalue(L, -1);
            lua_setglobal(L, part.c_str());
            lua_setglobals(L);
        }
        else
        {
            // The former globals come back before the error is raised; tables already created for
            // earlier parts stay.
            CoreSetGlobals(L, CoreGetValue(L, -1));
            ScriptError("Error registering namespace %s, name already exists but not as a namespace.",
                        part.c_str());
        }
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
}

void VM::PopNamespace()
{
    lua_setglobals(GetState());
}

void VM::RegisterFunction(const std::string& name, lua_CFunction function, const std::string& path)
{
    lua_State* L = GetState();
    PushNamespace(path);
    lua_pushcfunction(L, function);
    lua_setglobal(L, name.c_str());
    PopNamespace();
}

// The walk itself creates the tables, so nothing is needed between push and pop.
void VM::DeclareNamespace(const std::string& path)
{
    PushNamespace(path);
    PopNamespace();
}

void VM::CallInNamespace(lua_CFunction function, const std::string& path)
{
    lua_State* L = GetState();
    PushNamespace(path);
    int top = lua_gettop(L);
    function(L);
    // Drops whatever the function left, so that PopNamespace finds the saved globals on top.
    lua_settop(L, top);
    PopNamespace();
}

void VM::RegisterTagMethod(const std::string& event, int tag, lua_CFunction function)
{
    lua_State* L = GetState();
    int top = lua_gettop(L);
    lua_pushcfunction(L, function);
    lua_settagmethod(L, tag, event.c_str());
    lua_settop(L, top);
}

// Works on the table at the top of the language stack, not on the current globals, and leaves it
// there.
bool VM::RenameGlobal(const std::string& oldName, const std::string& newName)
{
    lua_State* L = GetState();
    int table = lua_gettop(L);
    lua_pushstring(L, newName.c_str());
    lua_pushstring(L, oldName.c_str());
    lua_rawget(L, table);
    if (lua_isnil(L, -1))
    {
        lua_settop(L, table);
        return false;
    }
    lua_settable(L, table);
    lua_pushstring(L, oldName.c_str());
    lua_pushnil(L);
    lua_settable(L, table);
    return true;
}

// LookupVariable passes over these names when it reads a whole table.
void VM::AddNamespaceName(const std::string& name)
{
    if (std::find(ourNamespaceNames.begin(), ourNamespaceNames.end(), name) == ourNamespaceNames.end())
        ourNamespaceNames.push_back(name);
}

int VM::TagOf(const TObject& value)
{
    return CoreTagOf(value);
}

bool VM::GetNamespaceTable(const std::string& name, TObject& out) const
{
    if (name.empty())
    {
        out = myGlobals;
        return true;
    }
    // The name is one raw key here, so a dotted path is not followed.
    TObject value = CoreRawGetString(GetState(), myGlobals, name);
    if (ttype(&value) != LUA_TTABLE)
        return false;
    out = value;
    return true;
}
