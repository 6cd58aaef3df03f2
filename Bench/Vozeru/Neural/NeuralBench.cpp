// One neural step of a world with 10,000 neurons joined by 100,000 dendrites: as one large
// net of 10 bags, and as 100 creatures of 100 neurons and 1,000 dendrites each. The
// counters give steps per second and dendrites carried per second. The yardstick beside it
// is a plain loop over flat arrays that computes the same sums and transfers; a neural step
// should take at most 1.3 times its time, with results equal to the bit.
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Random.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kNeurons = 10000;
constexpr int kDendrites = 100000;
constexpr int kBagsPerNet = 10;

// 30 bits from the engine's 15-bit generator, so that any neuron index can come up.
int Pick(int count)
{
    const int wide = (NextRandom() << 15) | NextRandom();
    return wide % count;
}

// nets x (neurons / nets) neurons, each net's dendrites joining random neurons of that net.
void BuildWorld(int nets)
{
    SeedRandom(11);
    const int perNet = kNeurons / nets;
    const int dendritesPerNet = kDendrites / nets;
    for (int n = 0; n < nets; ++n)
    {
        GCPtr<NeuralNet> net(new NeuralNet);
        std::vector<GCPtr<NeuralBag>> bags;
        for (int b = 0; b < kBagsPerNet; ++b)
            bags.emplace_back(new NeuralBag(net));
        std::vector<Neuron*> neurons;
        for (int i = 0; i < perNet; ++i)
        {
            TransferFunctionInterface* transfer =
                i % 2 ? static_cast<TransferFunctionInterface*>(new TransferFunctionSine)
                      : new TransferFunctionBound(0.0, 1.0);
            Neuron* neuron = new Neuron(new AccumulatorFunctionSum, transfer, true);
            neuron->SetOffset(0.01 * (i % 7));
            neuron->SetBag(bags[i % kBagsPerNet]);
            neurons.push_back(neuron);
        }
        for (int d = 0; d < dendritesPerNet; ++d)
        {
            auto* dendrite = new Dendrite(neurons[Pick(perNet)], neurons[Pick(perNet)]);
            dendrite->SetWeight(NextRandom() / static_cast<double>(kRandomMaximum) - 0.5);
        }
    }
}

// The same world as flat arrays: each neuron's incoming sources and weights side by side,
// its offset and threshold, and which of the two transfers it has.
struct FlatWorld
{
    std::vector<int> netEnd; // one past the last neuron of each net
    std::vector<int> firstIncoming;
    std::vector<int> source;
    std::vector<double> weight;
    std::vector<double> offset;
    std::vector<double> threshold;
    std::vector<const TransferFunctionSine*> sine; // null for the bound transfer
    std::vector<double> input;
    std::vector<double> output;
};

FlatWorld Flatten(const NeuralManager& manager)
{
    FlatWorld world;
    std::unordered_map<const Neuron*, int> index;
    std::vector<const Neuron*> order;
    for (const GCPtr<NeuralNet>& net : manager.GetNets())
    {
        for (const GCPtr<NeuralBag>& bag : net->GetBags())
            for (const Neuron* neuron : bag->GetNeurons())
            {
                index[neuron] = static_cast<int>(order.size());
                order.push_back(neuron);
            }
        world.netEnd.push_back(static_cast<int>(order.size()));
    }
    for (const Neuron* neuron : order)
    {
        world.firstIncoming.push_back(static_cast<int>(world.source.size()));
        for (const Dendrite* dendrite : neuron->GetIncomingDendrites())
        {
            world.source.push_back(index.at(dendrite->GetSource()));
            world.weight.push_back(dendrite->GetWeight());
        }
        world.offset.push_back(neuron->GetOffset());
        world.threshold.push_back(neuron->GetThreshold());
        world.sine.push_back(dynamic_cast<const TransferFunctionSine*>(neuron->GetTransferFunction()));
        world.input.push_back(neuron->GetInput());
        world.output.push_back(neuron->GetOutput());
    }
    world.firstIncoming.push_back(static_cast<int>(world.source.size()));
    return world;
}

[[gnu::noinline]] void FlatStep(FlatWorld& w)
{
    int first = 0;
    for (int end : w.netEnd)
    {
        for (int n = first; n < end; ++n)
        {
            double sum = 0.0;
            for (int d = w.firstIncoming[n]; d < w.firstIncoming[n + 1]; ++d)
                sum += w.output[w.source[d]] * w.weight[d];
            w.input[n] = sum - w.threshold[n] + w.offset[n];
        }
        for (int n = first; n < end; ++n)
        {
            const double in = w.input[n];
            double out;
            if (const TransferFunctionSine* sine = w.sine[n])
                out = sine->GetAmplitude() * std::sin(in * sine->GetFrequency() + sine->GetPhase());
            else
                out = in >= 1.0 ? 1.0 : (in > 0.0 ? in : 0.0);
            if (out > 1.0)
                out = 1.0;
            if (out < -1.0 || std::isnan(out))
                out = -1.0;
            w.output[n] = out;
        }
        first = end;
    }
}

// Whether a few steps of the engine and of the flat loop end with the same outputs.
bool SameAsFlat(NeuralManager& manager, FlatWorld world)
{
    for (int step = 0; step < 3; ++step)
    {
        manager.Update();
        FlatStep(world);
    }
    int n = 0;
    for (const GCPtr<NeuralNet>& net : manager.GetNets())
        for (const GCPtr<NeuralBag>& bag : net->GetBags())
            for (const Neuron* neuron : bag->GetNeurons())
                if (neuron->GetOutput() != world.output[n++])
                    return false;
    return true;
}

// A world of the given number of nets in its own manager, stepped once: a net packs its
// neurons in its first step, which is not what its steps after that cost.
GCPtr<NeuralManager> MakeSteppedWorld(int nets)
{
    GCPtr<NeuralManager> manager(new NeuralManager);
    {
        NeuralManager::CurrentScope scope(manager.Get());
        BuildWorld(nets);
    }
    manager->Update();
    return manager;
}

// The two sides of the in-turn benchmark, each step out of line, so that callgrind counts each
// side's instructions per step apart (count-instructions.sh).
struct EngineSide
{
    NeuralManager& manager;
    [[gnu::noinline]] void Step() { manager.Update(); }
};
struct FlatSide
{
    FlatWorld& world;
    [[gnu::noinline]] void Step() { FlatStep(world); }
};

void BM_FlatLoop(benchmark::State& state)
{
    GCPtr<NeuralManager> manager = MakeSteppedWorld(static_cast<int>(state.range(0)));
    FlatWorld world = Flatten(*manager);
    if (!SameAsFlat(*manager, world))
        state.SkipWithError("the neural step and the flat loop disagree");
    for (auto _ : state)
        FlatStep(world);
    benchmark::DoNotOptimize(world.output.front());
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlatLoop)->ArgName("nets")->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_NeuralStep(benchmark::State& state)
{
    GCPtr<NeuralManager> manager = MakeSteppedWorld(static_cast<int>(state.range(0)));
    for (auto _ : state)
        manager->Update();
    benchmark::DoNotOptimize(
        manager->GetNets().front()->GetBags().front()->GetNeurons().front()->GetOutput());
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dendrites/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDendrites, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NeuralStep)->ArgName("nets")->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// The neural step and the flat loop of the same world in turn, a run of steps each, so that
// both meet the same load and each mostly finds its own world in the caches, as when it runs
// alone; "neural/flat" is the goal's ratio.
void BM_NeuralOverFlat(benchmark::State& state)
{
    GCPtr<NeuralManager> manager = MakeSteppedWorld(static_cast<int>(state.range(0)));
    FlatWorld world = Flatten(*manager);
    if (!SameAsFlat(*manager, world))
        state.SkipWithError("the neural step and the flat loop disagree");
    EngineSide engine{*manager};
    FlatSide flat{world};
    constexpr int kStepsInARun = 16;
    using Clock = std::chrono::steady_clock;
    Clock::duration neuralTime{};
    Clock::duration flatTime{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kStepsInARun; ++i)
            engine.Step();
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < kStepsInARun; ++i)
            flat.Step();
        const Clock::time_point end = Clock::now();
        neuralTime += middle - start;
        flatTime += end - middle;
    }
    const double steps = static_cast<double>(state.iterations()) * kStepsInARun;
    const auto microseconds = [](Clock::duration time)
    { return std::chrono::duration<double, std::micro>(time).count(); };
    state.counters["neural us/step"] = microseconds(neuralTime) / steps;
    state.counters["flat us/step"] = microseconds(flatTime) / steps;
    state.counters["neural/flat"] = microseconds(neuralTime) / microseconds(flatTime);
}
BENCHMARK(BM_NeuralOverFlat)->ArgName("nets")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
} // namespace
