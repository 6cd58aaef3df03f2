// Debug information: line numbers, variable names for messages, the debug interface.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/luadebug.h"

[[noreturn]] void luaG_typeerror(lua_State* L, StkId o, const char* op);
[[noreturn]] void luaG_binerror(lua_State* L, StkId p1, int t, const char* op);
[[noreturn]] void luaG_ordererror(lua_State* L, StkId top);
int luaG_getline(const Proto* f, int pc);
