// A language state with the core's libraries, as the developer tool and the tests use it.
#pragma once

#include "Core/VM/Lua/lua.h"

#include <string>

// Opens the base library as globals (reduced as Sprock scripts see it unless full), the
// string library in the table String, the mathematics library in the table Number (its
// "pow" method serves every number) and the debug library in the table Debug. The globals
// table is held, as a VM holds its own, so that collection steps keep what it reaches.
lua_State* OpenSprockHost(bool full = false);

// The runner has no tick, so its scripts drive the collection step: one step each time a
// quarter more of what is in use less the strings (at least 64 KB) has been taken. A string
// that outlives a step lives on until the sweep reaches its slice of the string table, so a
// budget that grew with the strings would let them pile up; without them, memory stays flat.
void DriveSprockCollection(lua_State* L);
