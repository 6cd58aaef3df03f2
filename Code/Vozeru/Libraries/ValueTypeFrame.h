// What the value-type libraries (Vector, Quatn, Spot, Matrix, Attributes) share: typed and
// numeric argument fetches with the common error texts, truth and number results, text forms
// cut to their size, monitor entries and the binding of the two common script functions.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/UserDataTypeHandler.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

// Raised by an operator whose two operands are each acceptable but not together.
inline constexpr const char* kInvalidCombination = "Invalid combination of argument.";

// The value of the script argument at a 0-based index. Raises "Data type not registered with
// VM." while T has no tag, and "Invalid argument %d." for a missing argument or any other value.
template <class T>
T& ValueArgument(lua_State* L, int index)
{
    T* value = nullptr;
    UserDataTypeHandler<T>::GetArgument(L, index, value);
    return *value;
}

// Whether the argument at a 0-based index is a value of T; never raises.
template <class T>
bool IsValueArgument(lua_State* L, int index)
{
    int position = index + 1;
    return UserDataTypeHandler<T>::IsRegistered() && position <= lua_gettop(L) &&
           lua_type(L, position) == LUA_TUSERDATA && lua_tag(L, position) == UserDataTypeHandler<T>::ourTag &&
           lua_touserdata(L, position) != nullptr;
}

// Whether the argument at a 0-based index is a script number (a numeric string is not).
bool IsNumberArgument(lua_State* L, int index);
// The script number at a 0-based index; anything else raises "Invalid argument %d.".
double NumberArgument(lua_State* L, int index);

// Degrees as radians through the single-precision degree factor.
float Radians(double degrees);

// Each pushes one result and returns the result count.
int PushTruth(lua_State* L, bool truth);
int PushNumber(lua_State* L, double number);

// The formatted text, cut to at most size - 1 characters.
std::string CutText(std::size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Enters each component under the variable's name followed by its suffix; answers true.
bool ExportComponents(const std::string& name,
                      std::initializer_list<std::pair<const char*, float>> components,
                      std::map<std::string, double>& out);

// Binds <prefix>.SetPoolSize and <prefix>.TypeCheck of T, in that order.
template <class T>
void RegisterCommonFunctions(ScriptHandlerBase& handler)
{
    handler.RegisterFunction("SetPoolSize", UserDataTypeHandler<T>::ScriptSetPoolSize);
    handler.RegisterFunction("TypeCheck", UserDataTypeHandler<T>::TypeCheck);
}
