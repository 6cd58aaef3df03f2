// The "Spot" library: the engine's placement (scale, position, rotation) as a script value,
// with access to its parts, the in-place setters, composition of a local placement inside a
// parent and turning toward another rotation. It has no operators.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class SpotHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int New(lua_State* L);
    static int GetPosition(lua_State* L);
    static int GetRotation(lua_State* L);
    static int GetScale(lua_State* L);
    static int SetPosition(lua_State* L);
    static int SetRotation(lua_State* L);
    static int SetScale(lua_State* L);
    static int GetRelativeSpot(lua_State* L);
    static int RotateTowards(lua_State* L);
    static int Test(lua_State* L);
};
