// The collection step and the accounted store against the number of tables they cover.
#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lua.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
lua_State* OpenHeld()
{
    lua_State* L = lua_open(0);
    TObject globals;
    ttype(&globals) = LUA_TTABLE;
    hvalue(&globals) = L->gt;
    HoldValue(L, &globals, true);
    return L;
}

void Run(lua_State* L, const std::string& source)
{
    lua_dobuffer(L, source.data(), source.size(), "=bench");
}

// N live tables held by a global; a step sweeps past all of them.
void CollectStepOverLiveTables(benchmark::State& state)
{
    lua_State* L = OpenHeld();
    long n = state.range(0);
    Run(L, "live = {}\nfor i = 1, " + std::to_string(n) + " do live[i] = {i} end");
    CollectStep(L, false);
    for (auto _ : state)
        CollectStep(L, false);
    state.counters["per_table"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    lua_close(L);
}

// A nested structure of N tables stored into a global and taken out again: two walks.
void StoreNestedTableIntoGlobal(benchmark::State& state)
{
    lua_State* L = OpenHeld();
    long n = state.range(0);
    // A tree with ten children per table.
    Run(L, "local all = {{}}\nlocal made = 1\nlocal i = 1\nwhile made < " + std::to_string(n) +
               " do\n local parent = all[i]\n for k = 1, 10 do\n  if made < " + std::to_string(n) +
               " then local c = {} parent[k] = c made = made + 1 all[made] = c end\n end\n i = i + 1\nend\n"
               "tree = all[1]");
    lua_getglobal(L, "tree");
    int tree = lua_ref(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "tree");
    for (auto _ : state)
    {
        lua_getref(L, tree);
        lua_setglobal(L, "g");
        lua_pushnil(L);
        lua_setglobal(L, "g");
    }
    state.counters["per_table"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    lua_close(L);
}
} // namespace

BENCHMARK(CollectStepOverLiveTables)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreNestedTableIntoGlobal)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);
