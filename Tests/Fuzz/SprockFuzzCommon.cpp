#include "SprockFuzzCommon.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/luadebug.h"

namespace
{
// Hook calls a fuzzed chunk may take before it is stopped (loops report every round).
constexpr int kHookBudget = 20000;
// Kilobytes a fuzzed chunk may hold; the core never collects, so a loop that grows a
// string or a table is stopped here.
constexpr int kMemoryBudget = 256 * 1024;
int ourHookCalls = 0;

void CountingHook(lua_State* L, lua_Debug*)
{
    if (++ourHookCalls > kHookBudget || lua_getgccount(L) > kMemoryBudget)
        lua_error(L, "budget exhausted");
}

int Silent(lua_State*)
{
    return 0;
}
} // namespace

lua_State* OpenFuzzState()
{
    lua_State* L = lua_open(0);
    // Held as a VM holds its globals, so that every global store moves counts.
    TObject globals;
    ttype(&globals) = LUA_TTABLE;
    hvalue(&globals) = L->gt;
    HoldValue(L, &globals, true);
    lua_register(L, LUA_ERRORMESSAGE, Silent);
    return L;
}

void RunBounded(lua_State* L)
{
    ourHookCalls = 0;
    lua_setlinehook(L, CountingHook);
    lua_setcallhook(L, CountingHook);
    lua_call(L, 0, 0);
    lua_setlinehook(L, nullptr);
    lua_setcallhook(L, nullptr);
    // Whatever the chunk left behind, steps must keep what the globals reach and free the rest.
    CollectStep(L, false);
    lua_getglobals(L);
    lua_pushnil(L);
    while (lua_next(L, -2))
        lua_pop(L, 1);
    lua_pop(L, 1);
    CollectStep(L, true);
}
