// The debug interface of the language core.
#pragma once

#include "Core/VM/Lua/lua.h"

struct lua_TObject;
typedef lua_TObject* StkId;

inline constexpr int LUA_IDSIZE = 60;

struct lua_Debug
{
    const char* event;          // "call", "return", "line"
    int currentline;            // (l)
    const char* name;           // (n)
    const char* namewhat;       // (n) global, tag method, local, field
    int nups;                   // (u) number of upvalues
    int linedefined;            // (S)
    const char* what;           // (S) "Lua" function, "C" function, Lua "main"
    const char* source;         // (S)
    char short_src[LUA_IDSIZE]; // (S)

    StkId _func; // active function
};

typedef void (*lua_Hook)(lua_State* L, lua_Debug* ar);

int lua_getstack(lua_State* L, int level, lua_Debug* ar);
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n);
const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n);

lua_Hook lua_setcallhook(lua_State* L, lua_Hook func);
lua_Hook lua_setlinehook(lua_State* L, lua_Hook func);
