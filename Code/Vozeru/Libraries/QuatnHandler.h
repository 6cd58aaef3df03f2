// The "Quatn" library: the engine's quaternion as a script value, built from components, an
// axis and angle or Euler angles, with norms, conjugation, spherical interpolation, tolerant
// comparison and the operators + - * /. Every plain number the library takes, angles and
// factors alike, is read as degrees; only Quatn.Set writes into its argument.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class QuatnHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Add(lua_State* L);
    static int Subtract(lua_State* L);
    static int Multiply(lua_State* L);
    static int Divide(lua_State* L);

    static int New(lua_State* L);
    static int Set(lua_State* L);
    static int Normalise(lua_State* L);
    static int Norm(lua_State* L);
    static int NormSquared(lua_State* L);
    static int Negate(lua_State* L);
    static int Inverse(lua_State* L);
    static int Interpolate(lua_State* L);
    static int Tolerates(lua_State* L);
    static int GetW(lua_State* L);
    static int GetX(lua_State* L);
    static int GetY(lua_State* L);
    static int GetZ(lua_State* L);
    static int GetEuler(lua_State* L);
};
