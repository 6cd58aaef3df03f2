// One neural step of a world with 10,000 neurons joined by 100,000 dendrites: as one large
// net of 10 bags, and as 100 creatures of 100 neurons and 1,000 dendrites each. The
// counters give steps per second and dendrites carried per second. Beside it: a loop over the
// engine's neurons copied into flat arrays, and the peer, the same world written as a user
// would without the engine (BM_NeuralOverUser), which must compute the same outputs to the
// bit; the goal is a neural step within 1.2 times the peer's, also for a net built after
// another.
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
#include <string>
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
            const int source = Pick(perNet);
            const int destination = Pick(perNet);
            auto* dendrite = new Dendrite(neurons[source], neurons[destination]);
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

// The same world as a user would write it from the description, without the engine: the
// neurons in the order they were made, each with its transfer's parameters in place and its
// incoming links as one run of (source, weight) pairs, made from the same random picks in the
// same order. A step sums every neuron's links, then transfers every neuron.
class UserNetwork
{
public:
    explicit UserNetwork(int nets)
    {
        SeedRandom(11);
        const int perNet = kNeurons / nets;
        const int dendritesPerNet = kDendrites / nets;
        std::vector<std::vector<Link>> incoming(kNeurons);
        for (int n = 0; n < nets; ++n)
        {
            const int base = n * perNet;
            for (int i = 0; i < perNet; ++i)
            {
                Cell cell;
                cell.sine = i % 2 != 0;
                cell.offset = 0.01 * (i % 7);
                myCells.push_back(cell);
            }
            for (int d = 0; d < dendritesPerNet; ++d)
            {
                const int source = Pick(perNet);
                const int destination = Pick(perNet);
                const double weight = NextRandom() / static_cast<double>(kRandomMaximum) - 0.5;
                incoming[base + destination].push_back({base + source, weight});
                if (source == destination)
                    incoming[base + destination].push_back({base + source, weight});
            }
        }
        for (std::size_t i = 0; i < myCells.size(); ++i)
        {
            myCells[i].firstLink = static_cast<int>(myLinks.size());
            myCells[i].linkCount = static_cast<int>(incoming[i].size());
            myLinks.insert(myLinks.end(), incoming[i].begin(), incoming[i].end());
        }
        myInput.assign(myCells.size(), 0.0);
        myOutput.assign(myCells.size(), 0.0);
    }

    [[gnu::noinline]] void Step()
    {
        const std::size_t count = myCells.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            const Cell& cell = myCells[i];
            double sum = 0.0;
            const Link* link = &myLinks[static_cast<std::size_t>(cell.firstLink)];
            for (int l = 0; l < cell.linkCount; ++l)
                sum += myOutput[static_cast<std::size_t>(link[l].source)] * link[l].weight;
            myInput[i] = sum - cell.threshold + cell.offset;
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            const Cell& cell = myCells[i];
            const double in = myInput[i];
            double out;
            if (cell.sine)
                out = cell.amplitude * std::sin(in * cell.frequency + cell.phase);
            else
                out = in >= 1.0 ? 1.0 : (in > 0.0 ? in : 0.0);
            if (out > 1.0)
                out = 1.0;
            if (out < -1.0 || std::isnan(out))
                out = -1.0;
            myOutput[i] = out;
        }
    }

    const std::vector<double>& Outputs() const { return myOutput; }

private:
    struct Link
    {
        int source;
        double weight;
    };
    struct Cell
    {
        int firstLink = 0;
        int linkCount = 0;
        double offset = 0.0;
        double threshold = 0.0;
        bool sine = false;
        double amplitude = 1.0;
        double frequency = 1.0;
        double phase = 0.0;
    };
    std::vector<Cell> myCells;
    std::vector<Link> myLinks;
    std::vector<double> myInput;
    std::vector<double> myOutput;
};

// Whether a few steps of the engine and of the user's loop end with the same outputs, the
// engine's neurons taken in the order they were made.
bool SameAsUser(NeuralManager& manager, UserNetwork& user, const std::vector<const Neuron*>& made)
{
    for (int step = 0; step < 3; ++step)
    {
        manager.Update();
        user.Step();
    }
    for (std::size_t i = 0; i < made.size(); ++i)
        if (made[i]->GetOutput() != user.Outputs()[i])
            return false;
    return made.size() == user.Outputs().size();
}

// The engine's neurons in the order they were made: bag by bag they were dealt round, so the
// i-th of a net is in bag i % 10 at place i / 10.
std::vector<const Neuron*> NeuronsInMadeOrder(const NeuralManager& manager)
{
    std::vector<const Neuron*> made;
    for (const GCPtr<NeuralNet>& net : manager.GetNets())
    {
        const auto& bags = net->GetBags();
        const int perNet = net->GetNumNeurons();
        for (int i = 0; i < perNet; ++i)
            made.push_back(bags[static_cast<std::size_t>(i % kBagsPerNet)]
                               ->GetNeurons()[static_cast<std::size_t>(i / kBagsPerNet)]);
    }
    return made;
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
struct UserSide
{
    UserNetwork& network;
    [[gnu::noinline]] void Step() { network.Step(); }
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

// The neural step and a peer in turn, a run of steps each, so that both meet the same load and
// each mostly finds its own world in the caches, as when it runs alone; "neural/<peer>" is the
// goal's ratio.
template <class Peer>
void StepInTurns(benchmark::State& state, EngineSide engine, Peer& peer, const std::string& name)
{
    constexpr int kStepsInARun = 16;
    using Clock = std::chrono::steady_clock;
    Clock::duration neuralTime{};
    Clock::duration peerTime{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kStepsInARun; ++i)
            engine.Step();
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < kStepsInARun; ++i)
            peer.Step();
        const Clock::time_point end = Clock::now();
        neuralTime += middle - start;
        peerTime += end - middle;
    }
    const double steps = static_cast<double>(state.iterations()) * kStepsInARun;
    const auto microseconds = [](Clock::duration time)
    { return std::chrono::duration<double, std::micro>(time).count(); };
    state.counters["neural us/step"] = microseconds(neuralTime) / steps;
    state.counters[name + " us/step"] = microseconds(peerTime) / steps;
    state.counters["neural/" + name] = microseconds(neuralTime) / microseconds(peerTime);
}

// The neural step and the flat loop of the same world in turn.
void BM_NeuralOverFlat(benchmark::State& state)
{
    GCPtr<NeuralManager> manager = MakeSteppedWorld(static_cast<int>(state.range(0)));
    FlatWorld world = Flatten(*manager);
    if (!SameAsFlat(*manager, world))
        state.SkipWithError("the neural step and the flat loop disagree");
    FlatSide flat{world};
    StepInTurns(state, EngineSide{*manager}, flat, "flat");
}
BENCHMARK(BM_NeuralOverFlat)->ArgName("nets")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// The neural step and the user's loop in turn; with "built after" 1, a world of 100 nets is
// built and stepped first and kept, as when another creature came before.
void BM_NeuralOverUser(benchmark::State& state)
{
    GCPtr<NeuralManager> earlier;
    if (state.range(1) != 0)
        earlier = MakeSteppedWorld(100);
    GCPtr<NeuralManager> manager = MakeSteppedWorld(static_cast<int>(state.range(0)));
    UserNetwork user(static_cast<int>(state.range(0)));
    user.Step(); // as the engine's world was
    if (!SameAsUser(*manager, user, NeuronsInMadeOrder(*manager)))
        state.SkipWithError("the neural step and the user's loop disagree");
    UserSide side{user};
    StepInTurns(state, EngineSide{*manager}, side, "user");
}
BENCHMARK(BM_NeuralOverUser)
    ->ArgNames({"nets", "built after"})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
} // namespace
