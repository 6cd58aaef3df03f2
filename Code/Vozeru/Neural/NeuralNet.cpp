#include "Vozeru/Neural/NeuralNet.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/Neuron.h"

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
            std::copy(neuron->myIncoming.begin(), neuron->myIncoming.end(), block.mySignals + next);
            NeuronCore& copy = block.myCores[core++];
            copy = *neuron->myCore;
            copy.mySignals = block.mySignals + next;
            copy.mySignalCount = static_cast<std::uint32_t>(neuron->myIncoming.size());
            next += neuron->myIncoming.size();
        }
    }
    block.myBags[myBags.size()] = {static_cast<std::uint32_t>(core), nullptr};
    block.myAllGeneral = std::all_of(block.myCores, block.myCores + neurons,
                                     [](const NeuronCore& copy) { return copy.myGroup == 0; });
    // Every neuron's core is copied before the old block goes.
    myPackedBlock = std::move(block);
    for (std::size_t k = 0; k < neurons; ++k)
        myPackedBlock.myNeurons[k]->myCore = &myPackedBlock.myCores[k];
    myPacked = true;
}

NeuralNet::PackedBlock::PackedBlock(std::size_t bags, std::size_t neurons, std::size_t signals)
    : myBagCount(bags)
{
    // The bags, the cores from a cache line of their own, the signals, the neurons.
    const std::size_t coresAt = RoundUp(bags * sizeof(PackedBag), kLine);
    const std::size_t signalsAt = coresAt + neurons * sizeof(NeuronCore);
    const std::size_t neuronsAt = RoundUp(signalsAt + signals * sizeof(IncomingSignal), alignof(Neuron*));
    const std::size_t size = neuronsAt + neurons * sizeof(Neuron*);
    myStorage.reset(static_cast<std::byte*>(::operator new (size, std::align_val_t{kLine})));
    myBags = new (myStorage.get()) PackedBag[bags];
    myCores = new (myStorage.get() + coresAt) NeuronCore[neurons];
    mySignals = new (myStorage.get() + signalsAt) IncomingSignal[signals];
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
    __builtin_prefetch(myPackedBlock.mySignals);
    __builtin_prefetch(reinterpret_cast<const std::byte*>(myPackedBlock.mySignals) + kLine);
}

int NeuralNet::GetAction() const
{
    return myHighLevelBrain.IsValid() ? myHighLevelBrain->GetAction() : 0;
}

void NeuralNet::Accumulate()
{
    // A plain sum calls nothing, so only the neurons with a function of their own can change
    // the net under the walk.
    RunPhase(&NeuralBag::AccumulateFrom,
             [this](NeuronCore& core, std::uint32_t k)
             {
                 if (core.mySumsSignals && !core.myInputOverridden) [[likely]]
                 {
                     core.myInput = Neuron::SumOfSignals(core) - core.myThreshold + core.myOffset;
                     return false;
                 }
                 AccumulatePackedCore(k);
                 return true;
             });
}

void NeuralNet::AccumulatePackedCore(std::uint32_t k)
{
    Neuron::AccumulateCore(
        &myPackedBlock.myCores[k], [this, k] { return myPackedBlock.myNeurons[k]; },
        [this, k] { return myPacked ? &myPackedBlock.myCores[k] : myPackedBlock.myNeurons[k]->myCore; });
}

void NeuralNet::Transfer()
{
    RunPhase(&NeuralBag::TransferFrom,
             [this](NeuronCore& core, std::uint32_t k)
             {
                 NeuronCore* running = &core;
                 Neuron::TransferCore(
                     running, [this, k] { return myPackedBlock.myNeurons[k]; },
                     [this, running, k] { return myPacked ? running : myPackedBlock.myNeurons[k]->myCore; });
                 return true;
             });
}

template <class RunCore>
void NeuralNet::RunPhase(void (NeuralBag::*runBagFrom)(std::size_t, int), RunCore runCore)
{
    if (!myActive)
        return;
    std::size_t b = 0;
    if (myPacked)
    {
        // Most nets have no groups but "General", and their walk needs no group tests.
        b = myPackedBlock.myAllGeneral ? WalkPacked<false>(runBagFrom, runCore)
                                       : WalkPacked<true>(runBagFrom, runCore);
        if (myPacked)
            return;
    }
    RunLiveBags(b, runBagFrom);
}

template <bool kGroups, class RunCore>
std::size_t NeuralNet::WalkPacked(void (NeuralBag::*runBagFrom)(std::size_t, int), RunCore runCore)
{
    // While the net stays packed a bag's neurons are its run of cores, and no bag can have
    // been made or removed. Once a function has changed the net, the rest of that bag runs
    // over its live list, and the live lists take over from the next bag.
    NeuronCore* cores = myPackedBlock.myCores;
    for (std::size_t b = 0; b + 1 < myPackedBlock.myBagCount; ++b)
    {
        NeuralBag* bag = myPackedBlock.myBags[b].myBag;
        myRunningBag = bag;
        const int action = GetAction();
        const std::uint32_t first = myPackedBlock.myBags[b].myFirst;
        const std::uint32_t end = myPackedBlock.myBags[b + 1].myFirst;
        for (std::uint32_t k = first; k < end; ++k)
        {
            NeuronCore& core = cores[k];
            if constexpr (kGroups)
                if (core.myGroup != action && core.myGroup != 0)
                    continue;
            if (!runCore(core, k))
                continue;
            // Packed again only by a step of its own that the function ran.
            cores = myPackedBlock.myCores;
            if (!myPacked)
            {
                (bag->*runBagFrom)(k - first + 1, action);
                EndBagRun();
                return b + 1;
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
