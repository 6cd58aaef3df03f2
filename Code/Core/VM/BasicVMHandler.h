// The library whose functions are plain globals of every VM: the error hook, running a script
// file or text in a fresh VM, deep copy and comparison, and script tracing.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class BasicVMHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    // "_ERRORMESSAGE": the hook the language core calls with every script error.
    static int ErrorMessage(lua_State* L);
    static int SetPoolSize(lua_State* L);
    static int Execute(lua_State* L);
    static int ExecuteString(lua_State* L);
    static int Clone(lua_State* L);
    static int Equals(lua_State* L);
    static int FilterTrace(lua_State* L);
    static int Error(lua_State* L);
    static int Trace(lua_State* L);
};
