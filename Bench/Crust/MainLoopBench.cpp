// The main loop between ticks: the engine runs the world of SixCreatures/ (six small creatures
// on a floor, seen by a camera), and one empty world with nothing to show (BM_MainLoopEmpty),
// for ten seconds of simulated time, once as the loop is, sleeping
// until the governor's next tick is due, and once ticking at every pass, as a loop that never
// sleeps does. The counters give, in per cent of one core over the run's wall time, the
// processor time of the whole process, the part of it spent inside ticks, and what is left: the
// cost of waiting. BM_WakingPeer is the floor of that cost: a plain program that does nothing but
// sleep until each of as many wake-ups a second as the empty world's loop takes (the rate the
// governor spaces its ticks at with nothing to show), measured the same way.
#include "BenchGovernor.h"

#include "Core/Foundation/Clock.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{
constexpr double kSimulatedSeconds = 10.0;

// The boot script of the content less its keeper and main loop, which the benchmark stands in for.
const char kBoot[] = "yard = World.Create()\n"
                     "World.OpenAccess(yard)\n"
                     "Agent.Create(\"Floor\")\n"
                     "local i = 0\n"
                     "while i < 6 do\n"
                     "    Agent.Create(\"Wagger\", (i - 2.5) * 2.5)\n"
                     "    i = i + 1\n"
                     "end\n"
                     "Agent.Create(\"Onlooker\")\n"
                     "World.CloseAccess()\n";

std::string ReadContent(const std::string& relative)
{
    std::ifstream in(std::string(WENDAX_SIX_CREATURES) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Governor& SixCreatures()
{
    static int ourStart = -1;
    if (ourStart != GetBenchGovernorStarts() || !Governor::ourInstance)
    {
        const std::string yard = "Agents/World/Yard/";
        StartBenchGovernor("bench", {{"Scripts/Boot/bench.ssx", kBoot, true},
                                     {yard + "Floor.sax", ReadContent(yard + "Floor.sax"), true},
                                     {yard + "Wagger.sax", ReadContent(yard + "Wagger.sax"), true},
                                     {yard + "Onlooker.sax", ReadContent(yard + "Onlooker.sax"), true},
                                     {yard + "wagger.xml", ReadContent(yard + "wagger.xml"), false}});
        ourStart = GetBenchGovernorStarts();
    }
    return *Governor::ourInstance;
}

// One empty world, no camera: nothing for the window to show.
Governor& EmptyWorld()
{
    static int ourStart = -1;
    if (ourStart != GetBenchGovernorStarts() || !Governor::ourInstance)
    {
        StartBenchGovernor("bench", {{"Scripts/Boot/bench.ssx", "yard = World.Create()\n", true}});
        ourStart = GetBenchGovernorStarts();
    }
    return *Governor::ourInstance;
}

// Processor seconds of every thread of the process (the renderer's included).
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The governor as the loop's idle handler, its ticks timed, ending the loop once the worlds
// have run the simulated time; "spins" makes every pass due.
class MeasuredIdle : public IdleInterface
{
public:
    MeasuredIdle(Governor& governor, bool spins) : myGovernor(governor), mySpins(spins) {}

    void Tick() override
    {
        const double before = ProcessSeconds();
        myGovernor.Tick();
        myTickSeconds += ProcessSeconds() - before;
        myTicks++;
        if (myGovernor.GetWorldTime() >= kSimulatedSeconds)
            SingleFrame::RequestExit();
    }
    void ResetClock() override { myGovernor.ResetClock(); }
    double GetSecondsUntilDue() override { return mySpins ? 0.0 : myGovernor.GetSecondsUntilDue(); }

    double myTickSeconds = 0.0;
    int myTicks = 0;

private:
    Governor& myGovernor;
    bool mySpins;
};

// The loop over the governor's worlds, measured as the counters say.
void MeasureMainLoop(benchmark::State& state, Governor& governor)
{
    if (governor.GetWorlds().size() != 1)
        state.SkipWithError("the boot script did not make the world");
    const bool spins = state.range(0) == 0;
    double wall = 0.0;
    double process = 0.0;
    double inTicks = 0.0;
    double ticks = 0.0;
    for (auto _ : state)
    {
        MeasuredIdle idle(governor, spins);
        SingleFrame::SetIdleHandler(&idle);
        const double startWall = GetHighResolutionTime();
        const double startProcess = ProcessSeconds();
        MainLoop();
        wall += GetHighResolutionTime() - startWall;
        process += ProcessSeconds() - startProcess;
        inTicks += idle.myTickSeconds;
        ticks += idle.myTicks;
        SingleFrame::SetIdleHandler(&governor);
    }
    state.counters["process %core"] = 100.0 * process / wall;
    state.counters["in ticks %core"] = 100.0 * inTicks / wall;
    state.counters["beyond ticks %core"] = 100.0 * (process - inTicks) / wall;
    state.counters["ticks/s"] = ticks / wall;
}
void BM_MainLoop(benchmark::State& state)
{
    MeasureMainLoop(state, SixCreatures());
}
void BM_MainLoopEmpty(benchmark::State& state)
{
    MeasureMainLoop(state, EmptyWorld());
}
// Wakes at the empty world's pace, half the default tick cap apart, and does nothing else.
void BM_WakingPeer(benchmark::State& state)
{
    constexpr auto kSpacing = std::chrono::microseconds(10'000);
    double wall = 0.0;
    double process = 0.0;
    for (auto _ : state)
    {
        const double startWall = GetHighResolutionTime();
        const double startProcess = ProcessSeconds();
        auto due = std::chrono::steady_clock::now();
        const auto end = due + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(kSimulatedSeconds));
        while (due < end)
        {
            due += kSpacing;
            std::this_thread::sleep_until(due);
        }
        wall += GetHighResolutionTime() - startWall;
        process += ProcessSeconds() - startProcess;
    }
    state.counters["process %core"] = 100.0 * process / wall;
}
BENCHMARK(BM_MainLoop)
    ->ArgName("sleeps")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_MainLoopEmpty)
    ->ArgName("sleeps")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WakingPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
} // namespace
