/*
 * Moves values between native code and the script stack, and checks the types of script arguments.
 * The push functions share one signature, taking the value's address untyped, so the caller must
 * pass a pointer to exactly the type that is read. Argument indexes count from 0 and stack
 * positions from 1.
 */
#include "Core/VM/ScriptValueHelpers.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/VM.h"

#include <cstring>

int PushInt(lua_State* L, void* value)
{
    lua_pushnumber(L, *static_cast<const int*>(value));
    return 0;
}

int PushDouble(lua_State* L, void* value)
{
    lua_pushnumber(L, *static_cast<const double*>(value));
    return 0;
}

int PushFloat(lua_State* L, void* value)
{
    lua_pushnumber(L, *static_cast<const float*>(value));
    return 0;
}

int PushBool(lua_State* L, void* value)
{
    // True becomes the number 1, while false becomes the language's own false value.
    if (*static_cast<const bool*>(value))
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 0;
}

int PushString(lua_State* L, void* value)
{
    const std::string& text = *static_cast<const std::string*>(value);
    // Measured by strlen, so the text ends at its first zero byte.
    lua_pushlstring(L, text.c_str(), std::strlen(text.c_str()));
    return 0;
}

// A missing argument raises even when it is not required; required only decides about a wrong
// type. When it is false, lua_tonumber converts: the string "12" gives 12, a table 0.
void GetNumberArgument(int index, double& out, bool required)
{
    lua_State* L = VM::ourState;
    int position = index + 1;
    if (!L || position > lua_gettop(L))
        ScriptError(kInvalidArgument, position);
    if (lua_type(L, position) == LUA_TNUMBER)
    {
        out = lua_tonumber(L, position);
        return;
    }
    if (required)
        ScriptError(kInvalidArgument, position);
    out = lua_tonumber(L, position);
}

int GetArgumentTag(lua_State* L, int index)
{
    return CoreTagOf(CoreGetValue(L, index + 1));
}

void AppendNumberArgument(const int* value, ScriptValue& out, bool lock)
{
    lua_State* L = VM::ourState;
    lua_pushnumber(L, *value);
    // The unlocked holder suffices, because the number stays on the stack until Clone is done.
    ScriptValue number;
    number.Assign(CoreGetValue(L, -1), false);
    VM::Clone(number, out, lock);
    lua_pop(L, 1);
}

// A match returns 1 without looking at the second argument. On a mismatch that argument picks the
// outcome: absent or 1 returns false, 0 bails out unreported, a string is raised as the message,
// and another number raises the general one.
int TypeCheckBasicType(lua_State* L, int type)
{
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    if (lua_type(L, 1) == type)
    {
        lua_pushnumber(L, 1);
        return 1;
    }
    if (count == 1)
    {
        lua_pushfalse(L);
        return 1;
    }
    // An exact type test, so the string "0" is a message and not the action 0.
    if (lua_type(L, 2) == LUA_TSTRING)
        ScriptError("Argument did not type check: %s", lua_tostring(L, 2));
    if (lua_type(L, 2) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 2);
    double action = lua_tonumber(L, 2);
    if (action == 0)
        ScriptBail();
    if (action != 1)
        ScriptError("Argument did not type check and validate.");
    lua_pushfalse(L);
    return 1;
}
