// The "Number" library: the core's mathematics library, a type check, comparison within a
// tolerance and bitwise operations on 32-bit integers.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class NumberHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int TypeCheck(lua_State* L);
    static int Tolerates(lua_State* L);
    static int BitwiseAnd(lua_State* L);
    static int BitwiseOr(lua_State* L);
    static int BitwiseLShift(lua_State* L);
    static int BitwiseRShift(lua_State* L);
};
