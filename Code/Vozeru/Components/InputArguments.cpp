/*
 * Reads numeric script arguments strictly by type, so a numeric string is refused, and builds the
 * integer reader on the number reader.
 */
#include "Vozeru/Components/InputArguments.h"

#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"

#include <cmath>

double InputNumberArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

int InputIntegerArgument(lua_State* L, int position)
{
    return TruncateToInt(InputNumberArgument(L, position));
}
