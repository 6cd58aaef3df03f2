// Reading a creature genome and growing its brain, for genomes of growing size: both must stay
// about linear in the number of elements (each walk is one pass, not a search from the root
// per element).
#include "Vozeru/Genome/CreatureMorphogenesis.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeWriter.h"
#include "Vozeru/Neural/NeuralManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A root body solid carrying many limbs, each with two neurons wired to the root's neuron and
// to each other.
std::string LimbGenome(int limbs)
{
    const std::string neurons = "<n><neuron name='a'><transferfunction_sine/><accumulatorfunction_sum/>"
                                "<dendrite><ancestor source_body='root' source_name='a'/></dendrite></neuron>"
                                "<neuron name='c'><transferfunction_bound/><accumulatorfunction_sum/>"
                                "<axon destination='a'/></neuron></n>";
    std::string text = "<vibbet><bodysolid name='root'>" + neurons;
    for (int i = 0; i < limbs; i++)
        text += "<bodysolid name='limb" + std::to_string(i) + "' scale='1'>" + neurons + "</bodysolid>";
    return text + "</bodysolid></vibbet>";
}

// Makes nothing physical: the brain alone.
class BrainOnly : public CreatureMorphogenesis
{
public:
    explicit BrainOnly(GenomeNode* root) : CreatureMorphogenesis(root, "") {}
    bool MakeBodySolid(GenomeNode*) override { return true; }
    bool MakeBodySolidPhysics(GenomeNode*) override { return true; }
    bool MakeIntrusionSensor(GenomeNode*) override { return true; }
    bool MakeIntrusionSensorPhysics(GenomeNode*) override { return true; }
    bool MakeRodConnector(GenomeNode*) override { return true; }
    bool MakeHingeConnector(GenomeNode*) override { return true; }
    bool MakeCardanConnector(GenomeNode*) override { return true; }
    bool MakeBendTwistConnector(GenomeNode*) override { return true; }
    bool MakeBallAndSocketConnector(GenomeNode*) override { return true; }
};

void BM_LoadGenome(benchmark::State& state)
{
    std::string text = LimbGenome(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        GenomeLoader loader;
        benchmark::DoNotOptimize(loader.LoadString(text));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadGenome)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

void BM_WriteGenome(benchmark::State& state)
{
    GenomeLoader loader;
    loader.LoadString(LimbGenome(static_cast<int>(state.range(0))));
    for (auto _ : state)
    {
        std::string out;
        GenomeWriter::WriteNode(out, loader.GetRoot());
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteGenome)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

void BM_GrowBrain(benchmark::State& state)
{
    GenomeLoader loader;
    loader.LoadString(LimbGenome(static_cast<int>(state.range(0))));
    NeuralManager manager;
    NeuralManager::SetCurrent(&manager);
    for (auto _ : state)
    {
        BrainOnly morphogenesis(loader.GetRoot());
        morphogenesis.Build(Matrix());
        state.PauseTiming();
        loader.GetRoot()->myNeuralNet.DeleteObject();
        state.ResumeTiming();
    }
    NeuralManager::SetCurrent(nullptr);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GrowBrain)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
} // namespace
