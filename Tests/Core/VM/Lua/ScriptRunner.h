// Runs Sprock text in a fresh state and collects what it prints and the errors it reports.
#pragma once

#include "Core/VM/Lua/lua.h"

#include <ostream>
#include <string>

struct ScriptResult
{
    int status = 0;
    std::string output; // what print wrote
    std::string errors; // what the error handler reported, through _ALERT
};

// A program with the output it prints and the errors it reports, for tables of cases.
struct ProgramCase
{
    const char* name;
    const char* source;
    const char* output;
    const char* errors; // exact text reported through _ALERT; "" when the run succeeds
};

inline std::ostream& operator<<(std::ostream& out, const ProgramCase& c)
{
    return out << c.name;
}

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
