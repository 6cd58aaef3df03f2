// Shared by the language core's fuzz targets: a bare state and a bounded run.
#pragma once

#include "Core/VM/Lua/lua.h"

// A state without libraries whose error handler stays silent.
lua_State* OpenFuzzState();
// Runs the function on top of the stack, stopping it after a bounded number of hook calls.
void RunBounded(lua_State* L);
