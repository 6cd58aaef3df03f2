// The governor's tick over 1, 10, 100 and 1,000 worlds of 100 agents each. Every agent has a timer that
// fires once per tick and posts a message to its neighbour, and each tick covers 0.02 seconds of
// simulated time (four world steps), so the counters give ticks and world steps per second.
#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/ScriptLoader.h"
#include "Crust/Governor/Governor.h"
#include "Vozeru/Agents/Agent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

void WriteEnciphered(const std::filesystem::path& path, const std::string& text)
{
    static std::unique_ptr<EncryptionKey> ourKey = LoadEncryptionKey(WENDAX_BENCH_PUBLIC_KEY_FILE);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << ourKey->EncryptBuffer(text);
}

// A program folder with the worker class and a boot script that makes the worlds; the program's
// trace lines of the set-up go nowhere.
Governor& StartGovernor(int worlds)
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("wendax-tick-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder / "User");
    std::filesystem::copy_file(WENDAX_BENCH_KEY_FILE, folder / "yt.eoo");
    WriteEnciphered(folder / "Agents/World/Bench/Worker.sax", kWorker);
    WriteEnciphered(folder / "Scripts/Boot/bench.ssx", "WORLDS = " + std::to_string(worlds) + "\nAGENTS = " +
                                                           std::to_string(kAgentsPerWorld) + "\n" + kBoot);
    std::filesystem::current_path(folder);
    setenv("HOME", (folder / "User").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "User/AppData").c_str(), 1);
    setenv("CI", "1", 1);

    int savedError = dup(2);
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 2);
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    Governor::ourCommandLine = "-init bench";
    Governor& governor = Governor::Instance();
    dup2(savedError, 2);
    close(nowhere);
    close(savedError);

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
    if (worlds != ourWorlds || !Governor::ourInstance)
    {
        Governor::DestroyInstance();
        FileSystem::ResetForTesting();
        ResetScriptLoaderForTesting();
        StartGovernor(worlds);
        ourWorlds = worlds;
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
