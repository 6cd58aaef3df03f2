/*
 * Turns script arguments into C++ values and raises a script error for those of the wrong type.
 * The float and int readers narrow what the number reader accepted, and the geometry readers share
 * one template that copies the value out of its userdata.
 */
#include "Vozeru/Components/WorldComponentArguments.h"

#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/LibraryArguments.h"

namespace WorldArguments
{
namespace
{
template <class T>
T UserDataValue(lua_State* L, int position)
{
    // The handler counts from zero, so script position 3 is passed as 2.
    T* value = nullptr;
    UserDataTypeHandler<T>::GetArgument(L, position - 1, value);
    return *value;
}
} // namespace

std::string StringValue(lua_State* L, int position)
{
    return TextArgument(L, position - 1);
}

double NumberValue(lua_State* L, int position)
{
    // The exact type is tested because Lua would also convert a string such as "5".
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

float FloatValue(lua_State* L, int position)
{
    return NarrowToFloat(NumberValue(L, position));
}

int IntegerValue(lua_State* L, int position)
{
    return TruncateToInt(NumberValue(L, position));
}

bool FlagValue(lua_State* L, int position)
{
    int type = lua_type(L, position);
    if (type == LUA_TNONE || type == LUA_TNIL)
        ScriptError(kInvalidArgument, position);
    // Only the value false gives false; the number 0 reads as true.
    return type != LUA_TFALSE;
}

Vector VectorValue(lua_State* L, int position)
{
    return UserDataValue<Vector>(L, position);
}

Quatn QuatnValue(lua_State* L, int position)
{
    return UserDataValue<Quatn>(L, position);
}

Matrix MatrixValue(lua_State* L, int position)
{
    return UserDataValue<Matrix>(L, position);
}

void PushFlag(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
}
} // namespace WorldArguments
