// One neural step of a world with 10,000 neurons joined by 100,000 dendrites: as one large
// net of 10 bags, and as 100 creatures of 100 neurons and 1,000 dendrites each. The
// counters give steps per second and dendrites carried per second.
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

void BM_NeuralStep(benchmark::State& state)
{
    GCPtr<NeuralManager> manager(new NeuralManager);
    {
        NeuralManager::CurrentScope scope(manager.Get());
        BuildWorld(static_cast<int>(state.range(0)));
    }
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
} // namespace
