/*
 * Reads script arguments, turning the callers' 0-based positions into Lua's 1-based stack slots.
 * The exact Lua type is tested before a value is converted, so strings and numbers never stand in
 * for each other. An error names the 1-based position.
 */
#include "Vozeru/Libraries/LibraryArguments.h"

#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"

#include <cmath>
#include <limits>

bool IsStringArgument(lua_State* L, int index)
{
    int position = index + 1;
    return position <= lua_gettop(L) && lua_type(L, position) == LUA_TSTRING;
}

std::string TextArgument(lua_State* L, int index)
{
    if (!IsStringArgument(L, index))
        ScriptError(kInvalidArgument, index + 1);
    return std::string(lua_tostring(L, index + 1), lua_strlen(L, index + 1));
}

std::string PathArgument(lua_State* L, int index)
{
    if (!IsStringArgument(L, index))
        ScriptError(kInvalidArgument, index + 1);
    return lua_tostring(L, index + 1);
}

int TruncateToInt(double number)
{
    if (std::isnan(number))
        return 0;
    // Both range checks precede the cast, because converting a double outside the int range is
    // undefined in C++: 3e9 gives 2147483647, and -2.7 gives -2.
    if (number <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (number >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(number);
}

int IntArgument(lua_State* L, int index)
{
    int position = index + 1;
    if (position > lua_gettop(L) || lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return TruncateToInt(lua_tonumber(L, position));
}

float NarrowToFloat(double number)
{
    // NaN fails both comparisons and stays NaN through the cast.
    if (number > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (number < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

void RequireValue(lua_State* L, int index)
{
    int position = index + 1;
    if (position > lua_gettop(L) || lua_type(L, position) == LUA_TNIL)
        ScriptError(kInvalidArgument, position);
}

bool TruthArgument(lua_State* L, int index)
{
    // The number 0 and an empty string count as true; only a missing argument, nil and false do
    // not.
    int position = index + 1;
    return position <= lua_gettop(L) && lua_type(L, position) != LUA_TNIL &&
           lua_type(L, position) != LUA_TFALSE;
}
