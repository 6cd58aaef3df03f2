// Steps two versions of one scene in turn, so that both see the same machine at the same time,
// and reports each one's time per step and the first's over the second's.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace BenchSupport
{
template <class First, class Second>
void StepInTurn(benchmark::State& state, First& first, Second& second, const std::string& firstName = "layer",
                const std::string& secondName = "plain")
{
    using Clock = std::chrono::steady_clock;
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        first.Step();
        Clock::time_point t1 = Clock::now();
        second.Step();
        Clock::time_point t2 = Clock::now();
        firstSeconds += std::chrono::duration<double>(t1 - t0).count();
        secondSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double steps = static_cast<double>(state.iterations());
    state.counters[firstName + " us/step"] = 1e6 * firstSeconds / steps;
    state.counters[secondName + " us/step"] = 1e6 * secondSeconds / steps;
    state.counters[firstName + "/" + secondName] = secondSeconds > 0.0 ? firstSeconds / secondSeconds : 0.0;
}
} // namespace BenchSupport
