// Openers of the core's libraries; each registers its functions in the current globals.
#pragma once

#include "Core/VM/Lua/lua.h"

#define LUA_ALERT "_ALERT"

void lua_baselibopen(lua_State* L);
// Sets the 16 base globals that Sprock scripts do not get to nil (after lua_baselibopen).
void lua_reducebaselib(lua_State* L);
void lua_strlibopen(lua_State* L);
void lua_mathlibopen(lua_State* L);
void lua_dblibopen(lua_State* L);
