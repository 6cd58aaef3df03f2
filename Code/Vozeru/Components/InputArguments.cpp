#include "Vozeru/Components/InputArguments.h"

#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"

#include <climits>
#include <cmath>

double InputNumberArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

int InputIntegerArgument(lua_State* L, int position)
{
    return TruncateToInt(InputNumberArgument(L, position));
}
