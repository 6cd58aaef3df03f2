// Openers of the core's libraries; each registers its functions in the current globals.
#pragma once

#include "Core/VM/Lua/lua.h"

#define LUA_ALERT "_ALERT"

void lua_baselibopen(lua_State* L);
void lua_strlibopen(lua_State* L);
void lua_mathlibopen(lua_State* L);
void lua_dblibopen(lua_State* L);

// The process-wide 15-bit generator the mathematics library draws from.
int luaL_rand15();
void luaL_srand15(unsigned int seed);
