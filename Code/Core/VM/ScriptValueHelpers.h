// Small helpers shared by the script libraries: pushing plain values (in the one shape that
// components keep in tables of value getters) and reading arguments.
#pragma once

#include <string>

struct lua_State;
class ScriptValue;

// Each pushes one value and returns 0.
int PushInt(lua_State* L, void* value);
int PushDouble(lua_State* L, void* value);
int PushFloat(lua_State* L, void* value);
// The number 1 for true and the value false for false, never nil.
int PushBool(lua_State* L, void* value);
// The text up to its first zero byte.
int PushString(lua_State* L, void* value);

// The number at a 0-based argument index; a missing argument is always an error, and with
// required anything but a number is one too (otherwise it converts, 0 when it cannot).
void GetNumberArgument(int index, double& out, bool required);
// The user tag of a user datum, or the type tag of any other argument at a 0-based index.
int GetArgumentTag(lua_State* L, int index);
// The number as a held value, for the arguments of system-event messages.
void AppendNumberArgument(const int* value, ScriptValue& out, bool lock);

// The TypeCheck of the Table, String and Number libraries: 1 when the first argument has the
// type tag; otherwise the optional second argument decides (a string raises it as the message,
// 0 bails, 1 gives false, any other number raises).
int TypeCheckBasicType(lua_State* L, int type);
