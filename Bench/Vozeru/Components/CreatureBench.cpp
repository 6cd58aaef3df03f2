// 10, 50 or 100 creatures grown from the default content's four-legged genome on one ground, in
// one world stepped without rendering: physics, brains and scripts. The counter gives simulated
// seconds per wall-clock second (the goal: 10 or more at 100 creatures).
#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Support/ContentTree.h"
#include "Support/StandInOwner.h"
#include "Support/WorldStage.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/GenomeComponent.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/SegmentLibrary.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kRow = 10;
constexpr double kSpacing = 3.0;

const char kCreature[] =
    "#Creature specializes Agent embeds Karma,Genome,Neural,Visual\n"
    "function Grow(x, z)\n"
    "    Genome.Load(Agent.GetPath() .. 'quadruped.xml')\n"
    "    Genome.Express(Vector.New(x, 1.2, z), Quatn.New(), Vector.New(1, 1, 1), 0, 'Textures')\n"
    "end\n";
const char kMeadow[] = "#Meadow specializes Agent embeds Karma\n"
                       "function Initialize()\n"
                       "    Karma.CreateBody('ground', 1, false, Vector.New(0, -1, 0), Quatn.New(), "
                       "Vector.New(200, 2, 200))\n"
                       "end\n";

// Made once; the framework calls the benchmark several times and growing a hundred creatures
// takes longer than many steps. Torn down by main, while the engine's registries still stand:
// a world left to the exit would be destroyed after statics it still reaches.
std::unique_ptr<Testing::StandInOwner> ourOwner;
std::map<int, GCPtr<World>> ourWorlds;
// The classes and the genome, read again as each world grows its creatures.
std::unique_ptr<Testing::ContentTree> ourTree;

// The ground and the creatures, in rows, grown in the world.
void GrowCreatures(World& world, int creatures);

// The world with its ground and that many creatures.
World& CreatureWorld(int creatures)
{
    GCPtr<World>& ourWorld = ourWorlds[creatures];
    if (ourWorld.IsValid())
        return *ourWorld;
    if (ourOwner)
    {
        ourWorld = ourOwner->CreateWorld(GetNormalCreationFlags());
        GrowCreatures(*ourWorld, creatures);
        return *ourWorld;
    }
    ourOwner = std::make_unique<Testing::StandInOwner>();
    ourTree = std::make_unique<Testing::ContentTree>("creature-bench");
    const Testing::ContentTree& tree = *ourTree;
    tree.WriteEnciphered("Agents/World/Bench/Creature.sax", kCreature, WENDAX_BENCH_PUBLIC_KEY_FILE);
    tree.WriteEnciphered("Agents/World/Bench/Meadow.sax", kMeadow, WENDAX_BENCH_PUBLIC_KEY_FILE);
    std::filesystem::copy_file(WENDAX_SOURCE_DIR "/Content/Agents/World/Evo/quadruped.xml",
                               tree.Path("Agents/World/Bench/quadruped.xml"));
    Testing::OpenWorlds(
        *ourOwner, tree.Path("Agents/World/"), WENDAX_BENCH_KEY_FILE,
        {GCPtr<ScriptHandlerBase>(new InternalAgentHandler), GCPtr<ScriptHandlerBase>(new BasicWorldHandler),
         GCPtr<ScriptHandlerBase>(new VectorHandler), GCPtr<ScriptHandlerBase>(new QuatnHandler),
         GCPtr<ScriptHandlerBase>(new SegmentLibrary)},
        {GCPtr<ScriptHandlerBase>(new KarmaComponent), GCPtr<ScriptHandlerBase>(new GenomeComponent),
         GCPtr<ScriptHandlerBase>(new NeuralComponent), GCPtr<ScriptHandlerBase>(new RWVisualComponent)});
    FileSystem::AddValidReadPath(tree.GetFolder().string());
    ourWorld = ourOwner->CreateWorld(GetNormalCreationFlags());
    GrowCreatures(*ourWorld, creatures);
    return *ourWorld;
}

void GrowCreatures(World& world, int creatures)
{
    // The set-up's trace lines go nowhere.
    int savedError = dup(2);
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 2);
    {
        Testing::ActiveWorld active(world, *ourOwner);
        AgentManager& agents = *world.GetAgentManager();
        agents.CreateAgent("Meadow");
        for (int i = 0; i < creatures; i++)
        {
            GCPtr<Agent> creature = agents.CreateAgent("Creature");
            creature->ExecuteString("Grow(" + std::to_string((i % kRow) * kSpacing) + ", " +
                                    std::to_string((i / kRow) * kSpacing) + ")");
        }
    }
    dup2(savedError, 2);
    close(nowhere);
    close(savedError);
}

// The arguments are the world's step in milliseconds (5 as the engine steps a world by default,
// 10 as the physics' own step) and the number of creatures.
void BM_CreatureWorldStep(benchmark::State& state)
{
    const int creatures = static_cast<int>(state.range(1));
    World& world = CreatureWorld(creatures);
    world.ActivateWorld();
    Config::SetValue<double>("simulation_stepsize", static_cast<double>(state.range(0)) * 0.001);
    world.Deactivate();
    double before = world.GetSimTime();
    double collision = 0.0;
    double dynamics = 0.0;
    // The world's own sections of the update, whose totals run on from tick to tick here.
    const PerformanceProfile& profile = world.GetProfile();
    const int sections[] = {WendaxWorld::kCallbacksSection, WendaxWorld::kNeuralSection,
                            WendaxWorld::kAgentsSection};
    double sectionsBefore[3];
    for (int i = 0; i < 3; i++)
        sectionsBefore[i] = profile.GetTime(sections[i]);
    for (auto _ : state)
    {
        world.Tick();
        world.ActivateWorld();
        collision += KarmaSimulator::ourCurrent->GetProfileTime("Collision");
        dynamics += KarmaSimulator::ourCurrent->GetProfileTime("Dynamics");
        world.Deactivate();
    }
    double steps = static_cast<double>(state.iterations());
    state.counters["simulated s/s"] =
        benchmark::Counter(world.GetSimTime() - before, benchmark::Counter::kIsRate);
    state.counters["collision ms/step"] = 1000.0 * collision / steps;
    state.counters["dynamics ms/step"] = 1000.0 * dynamics / steps;
    const char* names[] = {"callbacks ms/step", "neural ms/step", "agents ms/step"};
    for (int i = 0; i < 3; i++)
        state.counters[names[i]] = 1000.0 * (profile.GetTime(sections[i]) - sectionsBefore[i]) / steps;
    state.counters["creatures"] = creatures;
}

BENCHMARK(BM_CreatureWorldStep)
    ->Args({5, 10})
    ->Args({5, 50})
    ->Args({5, 100})
    ->Args({10, 100})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void DestroyCreatureWorld()
{
    for (auto& [count, world] : ourWorlds)
        world.Reset();
    World::DestroyAll();
    ourOwner.reset();
    ourTree.reset();
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyCreatureWorld();
    return 0;
}
