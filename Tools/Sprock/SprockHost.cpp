#include "SprockHost.h"

#include "Core/VM/Lua/lualib.h"

// Opens a library with a fresh table as the globals, then stores that table under name.
static void OpenInNamespace(lua_State* L, const char* name, void (*opener)(lua_State*))
{
    lua_getglobals(L);
    int globals = lua_gettop(L);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobals(L);
    opener(L);
    lua_pushvalue(L, globals);
    lua_setglobals(L);
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

lua_State* OpenSprockHost()
{
    lua_State* L = lua_open(0);
    if (!L)
        return nullptr;
    lua_baselibopen(L);
    OpenInNamespace(L, "String", lua_strlibopen);
    OpenInNamespace(L, "Number", lua_mathlibopen);
    return L;
}
