#include "ScriptRunner.h"

#include "SprockHost.h"

#include "Core/VM/Lua/lauxlib.h"

namespace
{
// Output of calls made outside Run lands here.
ScriptResult ourStray;
ScriptResult* ourCurrent = &ourStray;

int CapturePrint(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_rawcall(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (s == nullptr)
            lua_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            ourCurrent->output += '\t';
        ourCurrent->output.append(s, lua_strlen(L, -1));
        lua_pop(L, 1);
    }
    ourCurrent->output += '\n';
    return 0;
}

int CaptureAlert(lua_State* L)
{
    ourCurrent->errors += luaL_check_string(L, 1);
    return 0;
}
} // namespace

ScriptRunner::ScriptRunner(bool full) : myState(OpenSprockHost(full))
{
    lua_register(myState, "print", CapturePrint);
    lua_register(myState, "_ALERT", CaptureAlert);
}

ScriptRunner::~ScriptRunner()
{
    lua_close(myState);
}

ScriptResult ScriptRunner::Run(const std::string& source, const char* chunkName)
{
    ScriptResult result;
    ourCurrent = &result;
    int top = lua_gettop(myState);
    result.status = lua_dobuffer(myState, source.data(), source.size(), chunkName);
    lua_settop(myState, top);
    ourCurrent = &ourStray;
    return result;
}

ScriptResult ScriptRunner::RunFile(const std::string& path)
{
    ScriptResult result;
    ourCurrent = &result;
    int top = lua_gettop(myState);
    result.status = lua_dofile(myState, path.c_str());
    lua_settop(myState, top);
    ourCurrent = &ourStray;
    return result;
}
