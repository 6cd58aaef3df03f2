// A readable listing of compiled code, for the developer tool and the tests.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <string>

// One line per instruction: "pc [line] OPNAME args", nested functions after their parent.
std::string luaU_listing(const Proto* f);
// The same for the script function on top of the stack (nothing for native ones).
std::string luaU_listtop(lua_State* L);
