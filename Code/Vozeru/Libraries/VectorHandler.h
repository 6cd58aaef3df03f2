// The "Vector" library: the engine's three-float Vector as a script value, with lengths, dot and
// cross products, interpolation, tolerant comparison, component access and the operators
// + - * /. No function writes into its arguments.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class VectorHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Add(lua_State* L);
    static int Subtract(lua_State* L);
    static int Multiply(lua_State* L);
    static int Divide(lua_State* L);

    static int New(lua_State* L);
    static int GetLength(lua_State* L);
    static int GetLengthSquared(lua_State* L);
    static int Normalise(lua_State* L);
    static int Inverse(lua_State* L);
    static int Dot(lua_State* L);
    static int Cross(lua_State* L);
    static int Interpolate(lua_State* L);
    static int Tolerates(lua_State* L);
    static int GetX(lua_State* L);
    static int GetY(lua_State* L);
    static int GetZ(lua_State* L);
    static int GetXYZ(lua_State* L);
};
