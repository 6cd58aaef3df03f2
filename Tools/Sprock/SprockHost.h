// A language state with the core's libraries, as the developer tool and the tests use it.
#pragma once

#include "Core/VM/Lua/lua.h"

#include <string>

// Opens the base library as globals, the string library in the table String and the
// mathematics library in the table Number (its "pow" method serves every number).
lua_State* OpenSprockHost();
