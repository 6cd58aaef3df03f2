// The governor's tick over 1, 10, 100 and 1,000 worlds of 100 agents each. Every agent has a timer that
// fires once per tick and posts a message to its neighbour, and each tick covers 0.02 seconds of
// simulated time (four world steps), so the counters give ticks and world steps per second.
#include "BenchGovernor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kAgentsPerWorld = 100;
constexpr double kTickSeconds = 0.02;
constexpr int kStepsPerTick = 4;

const char kWorker[] = "#Worker specializes Agent\n"
                       "count = 0\n"
                       "neighbour = false\n"
                       "function Initialize(other)\n"
                       "    neighbour = other\n"
                       "    Agent.SetTimer(\"Work\", Agent.Me(), \"work\", 0.02)\n"
                       "end\n"
                       "function TimerWork()\n"
                       "    count = count + 1\n"
                       "    if neighbour then Agent.PostMessage(\"Nudge\", neighbour, 0.01, count) end\n"
                       "end\n"
                       "function MessageNudge(n)\n"
                       "    count = count + 1\n"
                       "end\n";

const char kBoot[] = "i = 1\n"
                     "while i <= WORLDS do\n"
                     "    local world = World.Create()\n"
                     "    World.OpenAccess(world)\n"
                     "    local previous = false\n"
                     "    local j = 1\n"
                     "    while j <= AGENTS do\n"
                     "        previous = Agent.Create(\"Worker\", previous)\n"
                     "        j = j + 1\n"
                     "    end\n"
                     "    World.CloseAccess()\n"
                     "    i = i + 1\n"
                     "end\n";

double ourNow = 0.0;

double BenchClock()
{
    return ourNow;
}

// The worlds the boot script makes, on a clock that only the benchmark moves.
Governor& StartGovernor(int worlds)
{
    Governor& governor = StartBenchGovernor("bench", {{"Agents/World/Bench/Worker.sax", kWorker, true},
                                                      {"Scripts/Boot/bench.ssx",
                                                       "WORLDS = " + std::to_string(worlds) + "\nAGENTS = " +
                                                           std::to_string(kAgentsPerWorld) + "\n" + kBoot,
                                                       true}});
    governor.SetClock(BenchClock);
    ourNow = 0.0;
    governor.ResetClock();
    governor.Tick();
    return governor;
}

// The governor of the last size asked for; a new size replaces it. The framework calls a
// benchmark several times, and the set-up is far longer than a tick.
Governor& GovernorOf(int worlds)
{
    static int ourWorlds = -1;
    static int ourStart = -1;
    if (worlds != ourWorlds || ourStart != GetBenchGovernorStarts() || !Governor::ourInstance)
    {
        StartGovernor(worlds);
        ourWorlds = worlds;
        ourStart = GetBenchGovernorStarts();
    }
    return *Governor::ourInstance;
}

void BM_GovernorTick(benchmark::State& state)
{
    int worlds = static_cast<int>(state.range(0));
    Governor& governor = GovernorOf(worlds);
    if (static_cast<int>(governor.GetWorlds().size()) != worlds)
        state.SkipWithError("the boot script did not make the worlds");
    for (auto _ : state)
    {
        ourNow += kTickSeconds;
        governor.Tick();
    }
    double ticks = static_cast<double>(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["world steps/s"] =
        benchmark::Counter(ticks * kStepsPerTick * worlds, benchmark::Counter::kIsRate);
    state.counters["agents"] = worlds * kAgentsPerWorld;
    // Seconds of processor time per agent and tick: flat when the tick grows linearly.
    state.counters["per agent"] = benchmark::Counter(
        ticks * worlds * kAgentsPerWorld, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GovernorTick)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
