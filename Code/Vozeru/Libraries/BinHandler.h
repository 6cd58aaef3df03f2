// The "Bin" library: byte buffers as script values. Values are handles, so a copy or a value
// passed to another VM shares the buffer; + appends to its left operand's buffer itself.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class BinHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Append(lua_State* L);
    static int New(lua_State* L);
    static int Compare(lua_State* L);
    static int ToString(lua_State* L);
    static int DecryptScript(lua_State* L);
    static int ReadFile(lua_State* L);
    static int WriteFile(lua_State* L);
};
