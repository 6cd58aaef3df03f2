// Freeing the objects of the state. The core never starts a collection by itself.
#pragma once

#include "Core/VM/Lua/lobject.h"

// Frees every object of the state, as lua_close does before it frees the state itself.
void CollectOnClose(lua_State* L, bool all);
