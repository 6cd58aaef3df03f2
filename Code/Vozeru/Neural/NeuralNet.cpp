#include "Vozeru/Neural/NeuralNet.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/NeuronOutputStore.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <unordered_set>
#include <utility>

NeuralNet::NeuralNet() : myManager(NeuralManager::GetCurrent())
{
    if (!myManager)
        ThrowException(
            "NeuralNet: no neural manager is current; a net can only be made while a world is active");
    // Room first: a failing push_back would release the only count and delete this
    // half-made net under its own constructor.
    std::vector<GCPtr<NeuralNet>>& nets = myManager->myNets;
    if (nets.size() == nets.capacity())
        nets.reserve(std::max<std::size_t>(4, nets.capacity() * 2));
    nets.push_back(GCPtr<NeuralNet>(this));
}

NeuralNet::~NeuralNet()
{
    while (!myBags.empty())
    {
        GCPtr<NeuralBag> bag = myBags.front();
        bag.DeleteObject(); // the bag takes itself out of the list
        if (!myBags.empty() && myBags.front() == bag)
            myBags.erase(myBags.begin());
    }
    std::vector<GCPtr<NeuralNet>>& nets = myManager->myNets;
    GCRefBlock* self = GetRefBlock();
    auto found = std::find_if(nets.begin(), nets.end(),
                              [self](const GCPtr<NeuralNet>& net) { return net.GetRefBlock() == self; });
    if (found != nets.end())
        nets.erase(found);
    myHighLevelBrain.Reset();
}

void NeuralNet::Update()
{
    if (!myActive)
        return;
    if (!myPacked)
        PackSignals();
    Accumulate();
    Transfer();
}

void NeuralNet::PackSignals()
{
    std::size_t signals = 0;
    std::size_t neurons = 0;
    for (const GCPtr<NeuralBag>& bag : myBags)
        for (const Neuron* neuron : bag->GetNeurons())
        {
            signals += neuron->myIncoming.size();
            ++neurons;
        }
    PackedBlock block(myBags.size() + 1, neurons, signals);
    std::size_t core = 0;
    std::size_t next = 0;
    for (std::size_t b = 0; b < myBags.size(); ++b)
    {
        block.myBags[b] = {static_cast<std::uint32_t>(core), myBags[b].Get()};
        for (Neuron* neuron : myBags[b]->GetNeurons())
        {
            block.myNeurons[core] = neuron;
            for (const IncomingSignal& signal : neuron->myIncoming)
            {
                block.mySources[next] = signal.mySource;
                block.myWeights[next++] = signal.myWeight;
            }
            NeuronCore& copy = block.myCores[core++];
            copy = *neuron->myCore;
            copy.mySignalCount = static_cast<std::uint32_t>(neuron->myIncoming.size());
        }
    }
    block.myBags[myBags.size()] = {static_cast<std::uint32_t>(core), nullptr};
    block.myAllGeneral = std::all_of(block.myCores, block.myCores + neurons,
                                     [](const NeuronCore& copy) { return copy.myGroup == 0; });
    // Every neuron's core is copied before the old block goes.
    myPackedBlock = std::move(block);
    for (std::size_t k = 0; k < neurons; ++k)
        myPackedBlock.myNeurons[k]->MoveCoreTo(&myPackedBlock.myCores[k]);
    myPacked = true;
}

NeuralNet::PackedBlock::PackedBlock(std::size_t bags, std::size_t neurons, std::size_t signals)
    : myBagCount(bags)
{
    // The bags, the cores from a cache line of their own, the signals, the neurons.
    const std::size_t coresAt = RoundUp(bags * sizeof(PackedBag), kLine);
    const std::size_t sourcesAt = coresAt + neurons * sizeof(NeuronCore);
    const std::size_t weightsAt = RoundUp(sourcesAt + signals * sizeof(std::uint32_t), alignof(double));
    const std::size_t neuronsAt = RoundUp(weightsAt + signals * sizeof(double), alignof(Neuron*));
    const std::size_t size = neuronsAt + neurons * sizeof(Neuron*);
    myStorage.reset(static_cast<std::byte*>(::operator new (size, std::align_val_t{kLine})));
    myBags = new (myStorage.get()) PackedBag[bags];
    myCores = new (myStorage.get() + coresAt) NeuronCore[neurons];
    mySources = new (myStorage.get() + sourcesAt) std::uint32_t[signals];
    myWeights = new (myStorage.get() + weightsAt) double[signals];
    myNeurons = new (myStorage.get() + neuronsAt) Neuron*[neurons];
}

void NeuralNet::PackedBlock::Free::operator()(std::byte* storage) const
{
    ::operator delete (storage, std::align_val_t{kLine});
}

void NeuralNet::PrefetchStep() const
{
    if (!myPacked)
        return;
    __builtin_prefetch(myPackedBlock.myBags);
    __builtin_prefetch(myPackedBlock.myCores);
    __builtin_prefetch(reinterpret_cast<const std::byte*>(myPackedBlock.myCores) + kLine);
    __builtin_prefetch(myPackedBlock.mySources);
    __builtin_prefetch(myPackedBlock.myWeights);
    __builtin_prefetch(reinterpret_cast<const std::byte*>(myPackedBlock.myWeights) + kLine);
}

int NeuralNet::GetAction() const
{
    return myHighLevelBrain.IsValid() ? myHighLevelBrain->GetAction() : 0;
}

// Called for every neuron of a step: in line, with the cursor in registers.
[[gnu::always_inline]] inline double NeuralNet::SumOfSignals(const SignalCursor& signals, std::uint32_t count)
{
    // In order from 0.0, as a plain loop adds them, four to a turn and the rest after.
    const std::uint32_t* sources = signals.mySources;
    const double* weights = signals.myWeights;
    const double* outputs = signals.myOutputs;
    const std::size_t n = count;
    const std::size_t fours = n & ~std::size_t{3};
    double sum = 0.0;
    std::size_t i = 0;
    for (; i < fours; i += 4)
    {
        sum += outputs[sources[i]] * weights[i];
        sum += outputs[sources[i + 1]] * weights[i + 1];
        sum += outputs[sources[i + 2]] * weights[i + 2];
        sum += outputs[sources[i + 3]] * weights[i + 3];
    }
    if (n & 2)
    {
        sum += outputs[sources[i]] * weights[i];
        sum += outputs[sources[i + 1]] * weights[i + 1];
        i += 2;
    }
    if (n & 1)
        sum += outputs[sources[i]] * weights[i];
    return sum;
}

void NeuralNet::Accumulate()
{
    // A plain sum calls nothing, so only the neurons with a function of their own can change
    // the net under the walk.
    RunPhase<true>(
        &NeuralBag::AccumulateFrom,
        [](NeuronCore& core, const SignalCursor& signals)
        {
            constexpr std::uint8_t kTested = NeuronCore::kSumsSignals | NeuronCore::kInputOverridden;
            if ((core.myFlags & kTested) != NeuronCore::kSumsSignals) [[unlikely]]
                return false;
            core.myInput = SumOfSignals(signals, core.mySignalCount) - core.myThreshold + core.myOffset;
            return true;
        },
        [this](std::uint32_t k) { AccumulatePackedCore(k); });
}

void NeuralNet::AccumulatePackedCore(std::uint32_t k)
{
    // The neuron knows where its core is after a function has moved it.
    Neuron* neuron = myPackedBlock.myNeurons[k];
    Neuron::AccumulateCore(
        &myPackedBlock.myCores[k], [neuron] { return neuron; }, [neuron] { return neuron->myCore; });
}

void NeuralNet::Transfer()
{
    // The common kinds of transfer, without a monitor line, call nothing either.
    RunPhase<false>(
        &NeuralBag::TransferFrom,
        [](NeuronCore& core, const SignalCursor& signals)
        { return Neuron::TransferInLine(core, signals.myOutputs); },
        [this](std::uint32_t k) { TransferPackedCore(k); });
}

void NeuralNet::TransferPackedCore(std::uint32_t k)
{
    Neuron* neuron = myPackedBlock.myNeurons[k];
    Neuron::TransferCore(
        &myPackedBlock.myCores[k], [neuron] { return neuron; }, [neuron] { return neuron->myCore; });
}

template <bool kReadsSignals, class RunInLine, class RunCalling>
void NeuralNet::RunPhase(void (NeuralBag::*runBagFrom)(std::size_t, int), RunInLine runInLine,
                         RunCalling runCalling)
{
    if (!myActive)
        return;
    std::size_t b = 0;
    if (myPacked)
    {
        // Most nets have no groups but "General", and their walk needs no group tests.
        b = myPackedBlock.myAllGeneral ? WalkPacked<false, kReadsSignals>(runBagFrom, runInLine, runCalling)
                                       : WalkPacked<true, kReadsSignals>(runBagFrom, runInLine, runCalling);
        if (myPacked)
            return;
    }
    RunLiveBags(b, runBagFrom);
}

template <bool kGroups, bool kReadsSignals, class RunInLine, class RunCalling>
std::size_t NeuralNet::WalkPacked(void (NeuralBag::*runBagFrom)(std::size_t, int), RunInLine runInLine,
                                  RunCalling runCalling)
{
    // While the net stays packed a bag's neurons are its run of cores, and no bag can have
    // been made or removed. Once a function has changed the net, the rest of that bag runs
    // over its live list, and the live lists take over from the next bag.
    NeuronCore* const cores = myPackedBlock.myCores;
    SignalCursor signals{myPackedBlock.mySources, myPackedBlock.myWeights, NeuronOutputStore::Outputs()};
    for (std::size_t b = 0; b + 1 < myPackedBlock.myBagCount; ++b)
    {
        NeuralBag* bag = myPackedBlock.myBags[b].myBag;
        myRunningBag = bag;
        const int action = GetAction();
        NeuronCore* const first = cores + myPackedBlock.myBags[b].myFirst;
        NeuronCore* const end = cores + myPackedBlock.myBags[b + 1].myFirst;
        for (NeuronCore* core = first; core != end; ++core)
        {
            const std::uint32_t count = kReadsSignals ? core->mySignalCount : 0;
            const bool runs = !kGroups || core->myGroup == action || core->myGroup == 0;
            if (runs && !runInLine(*core, signals)) [[unlikely]]
            {
                runCalling(static_cast<std::uint32_t>(core - cores));
                // A step of its own that the function ran may have packed the net again, in
                // a new block: the live lists go on from here then too.
                if (!myPacked || myPackedBlock.myCores != cores)
                {
                    myPacked = false;
                    (bag->*runBagFrom)(static_cast<std::size_t>(core - first) + 1, action);
                    EndBagRun();
                    return b + 1;
                }
                // Making a neuron may have moved the outputs.
                signals.myOutputs = NeuronOutputStore::Outputs();
            }
            if constexpr (kReadsSignals)
            {
                signals.mySources += count;
                signals.myWeights += count;
            }
        }
    }
    myRunningBag = nullptr;
    return myPackedBlock.myBagCount - 1;
}

void NeuralNet::RunLiveBags(std::size_t b, void (NeuralBag::*runBagFrom)(std::size_t, int))
{
    // By index with the count read each time, so that a bag made or removed by a function's
    // side effects cannot pull the list out from under the loop.
    for (; b < myBags.size(); ++b)
    {
        NeuralBag* bag = myBags[b].operator->();
        myRunningBag = bag;
        (bag->*runBagFrom)(0, GetAction());
        EndBagRun();
    }
}

void NeuralNet::EndBagRun()
{
    // The running bag is not counted while it runs: RemoveBag hands the net's count of it to
    // myRunningBagHold, so that a bag taken out by one of its own neurons lasts until its run
    // ends.
    myRunningBag = nullptr;
    if (myRunningBagHold.IsValid())
        myRunningBagHold.Reset();
}

int NeuralNet::GetNumNeurons() const
{
    int count = 0;
    for (const GCPtr<NeuralBag>& bag : myBags)
        count += bag->GetNumNeurons();
    return count;
}

void NeuralNet::RemoveBag(const GCPtr<NeuralBag>& bag)
{
    auto found = std::find(myBags.begin(), myBags.end(), bag);
    if (found == myBags.end())
        return;
    // Held until the entry is gone: erasing the net's reference may free the bag.
    GCPtr<NeuralBag> keep = *found;
    // Its neurons must not read the packed copy of a net they have left.
    for (Neuron* neuron : keep->GetNeurons())
        neuron->UseOwnCore();
    myPacked = false;
    keep->myNet.Reset();
    if (keep.Get() == myRunningBag)
        myRunningBagHold = keep;
    myBags.erase(found);
}

void NeuralNet::RemoveBags(const std::vector<GCPtr<NeuralBag>>& bags)
{
    std::vector<Dendrite*> dendrites;
    std::unordered_set<const Neuron*> leaving;
    for (const GCPtr<NeuralBag>& bag : bags)
    {
        bag->CollectDendrites(dendrites);
        leaving.insert(bag->GetNeurons().begin(), bag->GetNeurons().end());
    }

    // A dendrite between two leaving neurons is collected once per end; it stays, but the
    // set keeps any pointer from being looked at again once it has been deleted.
    std::unordered_set<const Dendrite*> deleted;
    for (Dendrite* dendrite : dendrites)
    {
        if (deleted.count(dendrite) || leaving.count(dendrite->GetSource()))
            continue;
        deleted.insert(dendrite);
        delete dendrite;
    }

    for (const GCPtr<NeuralBag>& bag : bags)
        RemoveBag(bag);
}
