// Argument readers of the Input library's functions.
#pragma once

#include "Vozeru/Libraries/LibraryArguments.h"

struct lua_State;

// The number at a 1-based position; "Invalid argument %d." when it is no number.
double InputNumberArgument(lua_State* L, int position);
// The number truncated toward zero, held within the range of int (not a number reads 0).
int InputIntegerArgument(lua_State* L, int position);
