// Stops for scripts that would otherwise run for ever: the engine's end, which any thread may ask
// for, and a time limit on the scripts that one call runs. A stopped script ends with a script
// error at its next turn of a loop, call of a script function or stretch of a pattern match; the
// error comes again at every later one, so that a protected call cannot catch it for good.
#pragma once

#include <string>

struct lua_State;

namespace ScriptInterrupt
{
void CheckLimit(lua_State* L);

// Any thread: every running script, and every one started later, ends with "The engine is
// stopping." An error handler that is running when it comes is let finish first.
void RequestEngineStop();
bool IsEngineStopping();
// Whether a script error is the one that the engine's end stops scripts with.
bool IsStoppingError(const std::string& message);
// Traces "The engine is stopping." the first time only: the end is told once, however many
// scripts it stops.
void ReportStoppingOnce();

// Main thread: while it lives, a script that still runs once the seconds have passed (by the
// engine's high-resolution clock) ends with the message. Limits nest; the innermost is in force.
class TimeLimit
{
public:
    TimeLimit(double seconds, std::string message);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    // Whether a script was stopped by this limit.
    bool HasExpired() const { return myExpired; }

private:
    friend void CheckLimit(lua_State* L);
    double myDeadline;
    std::string myMessage;
    TimeLimit* myOuter;
    bool myExpired = false;
};
} // namespace ScriptInterrupt
