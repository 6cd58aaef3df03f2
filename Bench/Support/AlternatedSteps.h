// Steps two versions of one scene in turn, so that both see the same machine at the same time,
// and reports each one's time per step and the first's over the second's: wall-clock time, and
// the thread's processor time, which a core shared with other work does not inflate by the
// time the thread waited for the core.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

namespace BenchSupport
{
template <class First, class Second>
void StepInTurn(benchmark::State& state, First& first, Second& second, const std::string& firstName = "layer",
                const std::string& secondName = "plain")
{
    using Clock = std::chrono::steady_clock;
    auto processorSeconds = []
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    };
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    double firstProcessor = 0.0;
    double secondProcessor = 0.0;
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        double p0 = processorSeconds();
        first.Step();
        Clock::time_point t1 = Clock::now();
        double p1 = processorSeconds();
        second.Step();
        Clock::time_point t2 = Clock::now();
        double p2 = processorSeconds();
        firstSeconds += std::chrono::duration<double>(t1 - t0).count();
        secondSeconds += std::chrono::duration<double>(t2 - t1).count();
        firstProcessor += p1 - p0;
        secondProcessor += p2 - p1;
    }
    double steps = static_cast<double>(state.iterations());
    state.counters[firstName + " us/step"] = 1e6 * firstSeconds / steps;
    state.counters[secondName + " us/step"] = 1e6 * secondSeconds / steps;
    state.counters[firstName + "/" + secondName] = secondSeconds > 0.0 ? firstSeconds / secondSeconds : 0.0;
    state.counters[firstName + "/" + secondName + " cpu"] =
        secondProcessor > 0.0 ? firstProcessor / secondProcessor : 0.0;
}
} // namespace BenchSupport
