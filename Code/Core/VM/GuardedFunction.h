// Native script functions that engine failures cannot get past.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"

#include <string>

// Runs a native script function so that an engine exception leaving it (a destroyed object
// dereferenced, a bounded name past its room) becomes a script error with its text: the
// script's error handler hears it and `call` with "x" catches it like any other error.
template <lua_CFunction Function>
int Guarded(lua_State* L)
{
    std::string failure;
    try
    {
        return Function(L);
    }
    catch (const Exception& error)
    {
        failure = error.what();
    }
    ScriptError("%s", failure.c_str());
}
