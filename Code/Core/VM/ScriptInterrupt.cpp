#include "Core/VM/ScriptInterrupt.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/Lua/lvm.h"

#include <atomic>

namespace ScriptInterrupt
{
namespace
{
constexpr const char* kStoppingMessage = "The engine is stopping.";
// The clock is read at every this many turns (of a loop, a call, a stretch of a match), which
// keeps a limit cheap.
constexpr unsigned kTurnsPerClockRead = 64;

std::atomic<bool> ourEngineStopping{false};
TimeLimit* ourInnermost = nullptr;
unsigned ourTurns = 0;

void UpdateRequest()
{
    luaV_interruptrequested.store(ourEngineStopping.load() || ourInnermost != nullptr);
}
} // namespace

void CheckLimit(lua_State* L)
{
    // An error handler runs to its end first; the stop comes at the next turn after it.
    if (ourEngineStopping.load(std::memory_order_relaxed) && L->errorhandlers == 0)
        lua_error(L, kStoppingMessage);
    TimeLimit* limit = ourInnermost;
    if (!limit)
        return;
    if (!limit->myExpired && ++ourTurns % kTurnsPerClockRead != 0)
        return;
    if (limit->myExpired || GetHighResolutionTime() >= limit->myDeadline)
    {
        limit->myExpired = true;
        lua_error(L, limit->myMessage.c_str());
    }
}

void RequestEngineStop()
{
    ourEngineStopping.store(true);
    luaV_interrupthook.store(&CheckLimit);
    luaV_interruptrequested.store(true);
}

bool IsEngineStopping()
{
    return ourEngineStopping.load();
}

bool IsStoppingError(const std::string& message)
{
    return ourEngineStopping.load() && message == kStoppingMessage;
}

void ReportStoppingOnce()
{
    static std::atomic<bool> ourReported{false};
    if (!ourReported.exchange(true))
        TraceRelease("%s\n", kStoppingMessage);
}

TimeLimit::TimeLimit(double seconds, std::string message)
    : myDeadline(GetHighResolutionTime() + seconds), myMessage(std::move(message)), myOuter(ourInnermost)
{
    luaV_interrupthook.store(&CheckLimit);
    ourInnermost = this;
    UpdateRequest();
}

TimeLimit::~TimeLimit()
{
    ourInnermost = myOuter;
    UpdateRequest();
}
} // namespace ScriptInterrupt
