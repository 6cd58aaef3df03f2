// Runs each benchmark script in a fresh state of the language core, with its globals held
// as a virtual machine holds them (so global stores move counts as in the engine).
#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lua.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadScript(const char* name)
{
    std::ifstream in(std::string(SPROCK_BENCH_SCRIPTS) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void RunScript(benchmark::State& state, const char* name)
{
    std::string source = ReadScript(name);
    if (source.empty())
    {
        state.SkipWithError("script not found");
        return;
    }
    for (auto _ : state)
    {
        lua_State* L = lua_open(0);
        TObject globals;
        ttype(&globals) = LUA_TTABLE;
        hvalue(&globals) = L->gt;
        HoldValue(L, &globals, true);
        if (lua_dobuffer(L, source.data(), source.size(), name) != 0)
            state.SkipWithError("script failed");
        lua_close(L);
    }
}
} // namespace

BENCHMARK_CAPTURE(RunScript, fib, "fib.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScript, loop, "loop.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScript, tables, "tables.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScript, strings, "strings.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScript, methods, "methods.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScript, owned, "owned.lua")->Unit(benchmark::kMillisecond);
