// Runs Sprock text in a fresh state and collects what it prints and the errors it reports.
#pragma once

#include "Core/VM/Lua/lua.h"

#include <string>

struct ScriptResult
{
    int status = 0;
    std::string output; // what print wrote
    std::string errors; // what the error handler reported, through _ALERT
};

class ScriptRunner
{
public:
    // full: the whole Lua 4.0 base library, not the reduced one of Sprock scripts.
    explicit ScriptRunner(bool full = true);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs source under the chunk name "=test", so that messages name it "test".
    ScriptResult Run(const std::string& source, const char* chunkName = "=test");
    ScriptResult RunFile(const std::string& path);

    lua_State* State() const { return myState; }

private:
    lua_State* myState;
};
