// Message delivery between two VMs and the deep copy of a nested table.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValueHelpers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// The core frees nothing before a collection step; until it has one, the benchmarks start a
// fresh pair of VMs every so many iterations so that memory stays bounded.
constexpr int kIterationsPerState = 20000;

struct Pair
{
    GCPtr<PublicVM> mySender;
    GCPtr<PublicVM> myReceiver;

    Pair()
    {
        PublicVM::Create(mySender);
        PublicVM::Create(myReceiver);
        myReceiver->ExecuteString("function add(a, b) return a + b end\n"
                                  "function place(p, n) return p.x + p.y * n end\n");
    }
};

void Refresh(benchmark::State& state, Pair& pair, int& count)
{
    if (++count < kIterationsPerState)
        return;
    state.PauseTiming();
    count = 0;
    try
    {
        VM::CollectGarbage(false);
    }
    catch (const Exception&)
    {
        pair.mySender.Reset();
        pair.myReceiver.Reset();
        pair = Pair();
    }
    state.ResumeTiming();
}

// Native code sends two numbers and takes the result back.
void BM_DeliverNumbers(benchmark::State& state)
{
    Pair pair;
    int count = 0;
    std::vector<ScriptValue> results;
    for (auto _ : state)
    {
        PublicVM::Message message(pair.myReceiver, "add");
        message.myArguments.resize(2);
        int a = 2;
        int b = 3;
        AppendNumberArgument(&a, message.myArguments[0], true);
        AppendNumberArgument(&b, message.myArguments[1], true);
        message.SetArguments(0, PublicVM::Message::kExactCount);
        message.Deliver(true, results);
        benchmark::DoNotOptimize(results.data());
        Refresh(state, pair, count);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverNumbers);

// A script-side send: the arguments on the sender's stack (a table and a number) are cloned
// into the message, the receiver runs, the result comes back locked.
void BM_DeliverTableArgument(benchmark::State& state)
{
    Pair pair;
    int count = 0;
    std::vector<ScriptValue> results;
    for (auto _ : state)
    {
        lua_State* L = VM::ourState;
        VM::PushActive(pair.mySender);
        int top = lua_gettop(L);
        lua_newtable(L);
        lua_pushstring(L, "x");
        lua_pushnumber(L, 1);
        lua_settable(L, -3);
        lua_pushstring(L, "y");
        lua_pushnumber(L, 2);
        lua_settable(L, -3);
        lua_pushnumber(L, 4);
        {
            PublicVM::Message message(pair.myReceiver, "place");
            message.SetSender(pair.mySender);
            message.SetArguments(top, PublicVM::Message::kExactCount);
            message.Deliver(true, results);
        }
        lua_settop(L, top);
        VM::PopActive();
        benchmark::DoNotOptimize(results.data());
        Refresh(state, pair, count);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverTableArgument);

// A table of the given breadth, nested three deep below the root: breadth^3 leaves of
// number pairs.
std::string NestedTableScript(int breadth)
{
    return "function level(d, b) local t = { n = d, s = 'x' } if d == 0 then return t end "
           "for i = 1, b do t[i] = level(d - 1, b) end return t end nested = level(3, " +
           std::to_string(breadth) + ")";
}

void BM_CloneNestedTable(benchmark::State& state)
{
    // Copies made since the state was last renewed, counted in tables.
    constexpr long long kTablesPerState = 100000;
    int breadth = static_cast<int>(state.range(0));
    int tables = 1 + breadth + breadth * breadth + breadth * breadth * breadth;
    Pair pair;
    pair.mySender->ExecuteString(NestedTableScript(breadth));
    long long copied = 0;
    for (auto _ : state)
    {
        ScriptValue source;
        source.Assign(CoreRawGetString(VM::ourState, pair.mySender->GetGlobals(), "nested"), false);
        ScriptValue copy;
        VM::Clone(source, copy, false);
        benchmark::DoNotOptimize(copy.GetValue());
        copied += tables;
        if (copied >= kTablesPerState)
        {
            state.PauseTiming();
            copied = 0;
            source.Release();
            copy.Release();
            pair.mySender.Reset();
            pair.myReceiver.Reset();
            pair = Pair();
            pair.mySender->ExecuteString(NestedTableScript(breadth));
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * tables);
    state.counters["tables"] = tables;
}
BENCHMARK(BM_CloneNestedTable)->Arg(2)->Arg(4)->Arg(8)->Arg(16);
} // namespace
