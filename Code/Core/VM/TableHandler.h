// The "Table" library: a type check.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class TableHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int TypeCheck(lua_State* L);
};
