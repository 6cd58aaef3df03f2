// Stack indices of the native interface.
#pragma once

#include "Core/VM/Lua/lobject.h"

TObject* luaA_index(lua_State* L, int index);
void luaA_pushobject(lua_State* L, const TObject* o);
