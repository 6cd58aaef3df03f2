// A world's worth of agents on timers: 10,000 agents, each with a repeating timer at the 5 ms
// simulation step, run through one simulated minute of manager updates (12,000 updates and
// 120,000,000 timer firings, each a call of the agent's script). The counter gives timers fired
// per second of real time.
#include "Core/Foundation/Random.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kAgents = 10000;
constexpr double kStep = 0.005;
constexpr int kUpdates = 12000; // one minute at the step

// Trace lines (one per agent made) would dominate the set-up; nothing is written.
struct Silence : TraceInterface
{
    void Trace(const AttributeCollection&, const char*) override {}
};

double CountBeats(const GCPtr<AgentManager>& manager)
{
    double total = 0;
    std::vector<GCPtr<Agent>> agents;
    manager->GetAgents(agents);
    for (const GCPtr<Agent>& agent : agents)
    {
        TObject beats = CoreRawGetString(VM::ourState, agent->GetGlobals(), "beats");
        total += nvalue(&beats);
    }
    return total;
}

void TimersOverOneMinute(benchmark::State& state)
{
    Silence silence;
    BuiltinTrace::ErrorDialogsEnabled() = false;
    SeedRandom(7);
    Agent::ourMinimumDelay = kStep;
    GCPtr<ContainerAgentManager> manager = ContainerAgentManager::Create();
    AgentManager::ourCurrentManager = manager;
    if (!manager->CreateClassFromString(
            "#Ticker specializes Agent\n"
            "beats = 0\n"
            "function Initialize() Agent.SetTimer('Beat', Agent.Me(), 'beat') end\n"
            "function TimerBeat() beats = beats + 1 end\n") ||
        !manager->GetClass("Ticker").IsValid())
    {
        state.SkipWithError("the class did not build");
        return;
    }
    for (int i = 0; i < kAgents; i++)
    {
        if (!manager->CreateAgent("Ticker").IsValid())
        {
            state.SkipWithError("an agent was not made");
            return;
        }
    }
    double fired = 0;
    int update = 0;
    for (auto _ : state)
    {
        double before = CountBeats(manager);
        for (int i = 0; i < kUpdates; i++)
            manager->Update(++update * kStep);
        fired += CountBeats(manager) - before;
    }
    state.counters["timers"] = benchmark::Counter(fired / state.iterations());
    state.counters["timers_per_second"] = benchmark::Counter(fired, benchmark::Counter::kIsRate);
    // Each agent fires once per update; its first firing, at its random phase, may fall on the
    // start of the minute and so add one.
    double expected = static_cast<double>(kAgents) * kUpdates * state.iterations();
    if (fired < expected || fired > expected + kAgents * state.iterations())
        state.SkipWithError(("timers fired off their step: " + std::to_string(fired)).c_str());
    GCPtr<AgentManager> gone = manager;
    manager.Reset();
    AgentManager::ourCurrentManager.Reset();
    gone.DeleteObject();
}

BENCHMARK(TimersOverOneMinute)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace
