// The "World" library of world agents: the time and the creation flags of the active world.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class BasicWorldHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int SimTime(lua_State* L);
    static int GetFlags(lua_State* L);
};
