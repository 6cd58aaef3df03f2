// The "Matrix" library: the engine's 4x4 row-vector transform as a script value. Getters return
// new values; the setters, rotations, scalings, inverses and re-orthonormalising write into
// their first argument and return nothing. Angles are degrees; rows and columns count from 1.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class MatrixHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Multiply(lua_State* L);

    static int New(lua_State* L);
    static int GetElement(lua_State* L);
    static int GetScale(lua_State* L);
    static int GetTranslation(lua_State* L);
    static int GetRight(lua_State* L);
    static int GetUp(lua_State* L);
    static int GetAt(lua_State* L);
    static int GetRotation(lua_State* L);
    static int GetPerspective(lua_State* L);
    static int GetSpot(lua_State* L);
    static int RemoveScale(lua_State* L);
    static int Zero(lua_State* L);
    static int Identity(lua_State* L);
    static int SetScale(lua_State* L);
    static int SetTranslation(lua_State* L);
    static int SetRight(lua_State* L);
    static int SetUp(lua_State* L);
    static int SetAt(lua_State* L);
    static int SetRotation(lua_State* L);
    static int SetPerspective(lua_State* L);
    static int SetSpot(lua_State* L);
    static int Rotate(lua_State* L);
    static int RotateX(lua_State* L);
    static int RotateY(lua_State* L);
    static int RotateZ(lua_State* L);
    static int LHRotateX(lua_State* L);
    static int LHRotateY(lua_State* L);
    static int LHRotateZ(lua_State* L);
    static int Translate(lua_State* L);
    static int Scale(lua_State* L);
    static int RotateTranslate(lua_State* L);
    static int TranslateRotate(lua_State* L);
    static int Transpose(lua_State* L);
    static int FastInverse(lua_State* L);
    static int Inverse(lua_State* L);
    static int LookAt(lua_State* L);
    static int Orthonormalize(lua_State* L);
};
