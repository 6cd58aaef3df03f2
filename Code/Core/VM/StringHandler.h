// The "String" library: the core's string library, a type check, conversion of any value to
// text, whole-file reading and writing within the allowed roots, and comparison.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class StringHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int TypeCheck(lua_State* L);
    static int Convert(lua_State* L);
    static int ReadFile(lua_State* L);
    static int WriteFile(lua_State* L);
    static int Compare(lua_State* L);
};
