/*
 * Implements the argument checks, result pushes and text helpers that the value-type libraries
 * build their script functions from.
 */
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include "Core/Geometry/MathsConstants.h"
#include "Core/VM/ScriptErrors.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

bool IsNumberArgument(lua_State* L, int index)
{
    int position = index + 1;
    // Script stack positions start at 1. The position is held against the top first, so a missing
    // argument is simply not a number.
    return position <= lua_gettop(L) && lua_type(L, position) == LUA_TNUMBER;
}

double NumberArgument(lua_State* L, int index)
{
    if (!IsNumberArgument(L, index))
        ScriptError(kInvalidArgument, index + 1);
    return lua_tonumber(L, index + 1);
}

float Radians(double degrees)
{
    // The degrees are narrowed to float before the multiplication, so the whole product is single
    // precision.
    return static_cast<float>(degrees) * kDegreesToRadians;
}

int PushTruth(lua_State* L, bool truth)
{
    if (truth)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int PushNumber(lua_State* L, double number)
{
    lua_pushnumber(L, number);
    return 1;
}

std::string CutText(std::size_t size, const char* format, ...)
{
    // The size must be at least 1, because the result is read up to the terminator that vsnprintf
    // puts within it.
    std::vector<char> text(size);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), size, format, arguments);
    va_end(arguments);
    return text.data();
}

bool ExportComponents(const std::string& name,
                      std::initializer_list<std::pair<const char*, float>> components,
                      std::map<std::string, double>& out)
{
    for (const auto& [suffix, value] : components)
        out[name + suffix] = value;
    return true;
}
