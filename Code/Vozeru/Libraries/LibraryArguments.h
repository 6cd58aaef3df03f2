// Argument readers shared by the Bin, Config, Segment and System libraries.
// Positions are 0-based; every refusal is a script error. The path checks are ScriptPaths'.
#pragma once

#include "Core/VM/ScriptPaths.h"

#include <string>

struct lua_State;

// The text of a script string (a number is refused) with "Invalid argument %d."; the text
// keeps any zero bytes the string holds.
std::string TextArgument(lua_State* L, int index);
bool IsStringArgument(lua_State* L, int index);
// A string argument up to its first zero byte, as a file name is handed to the system.
std::string PathArgument(lua_State* L, int index);
// A script number truncated toward zero; numbers beyond the int range give its ends, NaN 0.
int TruncateToInt(double number);
int IntArgument(lua_State* L, int index);
// The float nearest to the number; beyond the float range the infinity of its sign.
float NarrowToFloat(double number);
// Raises "Invalid argument %d." when the argument is missing or nil.
void RequireValue(lua_State* L, int index);
// Whether the argument is anything but the value false (nil counts as false too).
bool TruthArgument(lua_State* L, int index);
