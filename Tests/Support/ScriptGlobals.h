// The value of a global of a virtual machine as text: "nil", "false", numbers with "%.14g",
// strings as they are, user data through their text function, "table" and "function".
#pragma once

#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"

#include <cstdio>
#include <string>

namespace Testing
{
inline std::string GlobalText(const GCPtr<VM>& vm, const std::string& name)
{
    TObject value = CoreRawGetString(VM::ourState, vm->GetGlobals(), name);
    switch (ttype(&value))
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TFALSE:
        return "false";
    case LUA_TNUMBER:
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.14g", nvalue(&value));
        return buffer;
    }
    case LUA_TSTRING:
        return std::string(svalue(&value), tsvalue(&value)->len);
    case LUA_TUSERDATA:
    {
        std::string text;
        return VM::UserDataText(value, text) ? text : "userdata";
    }
    case LUA_TTABLE:
        return "table";
    default:
        return "function";
    }
}
} // namespace Testing
