#include "Vozeru/Neural/NeuralNet.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/Neuron.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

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
    myPackedSignals.resize(signals);
    std::vector<NeuronCore> cores;
    cores.reserve(neurons);
    myPackedNeurons.clear();
    myPackedBags.clear();
    std::size_t next = 0;
    for (const GCPtr<NeuralBag>& bag : myBags)
    {
        myPackedBags.push_back({static_cast<std::uint32_t>(cores.size()), bag.Get()});
        for (Neuron* neuron : bag->GetNeurons())
        {
            myPackedNeurons.push_back(neuron);
            std::copy(neuron->myIncoming.begin(), neuron->myIncoming.end(), myPackedSignals.begin() + next);
            cores.push_back(*neuron->myCore);
            cores.back().mySignals = myPackedSignals.data() + next;
            cores.back().mySignalCount = static_cast<std::uint32_t>(neuron->myIncoming.size());
            next += neuron->myIncoming.size();
        }
    }
    myPackedBags.push_back({static_cast<std::uint32_t>(cores.size()), nullptr});
    // Every neuron's core is copied before the old array goes.
    myPackedCores.swap(cores);
    for (std::size_t k = 0; k < myPackedCores.size(); ++k)
        myPackedNeurons[k]->myCore = &myPackedCores[k];
    myPacked = true;
}

int NeuralNet::GetAction() const
{
    return myHighLevelBrain.IsValid() ? myHighLevelBrain->GetAction() : 0;
}

void NeuralNet::Accumulate()
{
    if (!myActive)
        return;
    std::size_t b = 0;
    if (myPacked)
    {
        // A plain sum calls nothing, so only the neurons with a function of their own can
        // change the net under the walk.
        NeuronCore* cores = myPackedCores.data();
        for (; b + 1 < myPackedBags.size(); ++b)
        {
            NeuralBag* bag = myPackedBags[b].myBag;
            myRunningBag = bag;
            const int action = GetAction();
            const std::uint32_t first = myPackedBags[b].myFirst;
            const std::uint32_t end = myPackedBags[b + 1].myFirst;
            for (std::uint32_t k = first; k < end; ++k)
            {
                NeuronCore& core = cores[k];
                if (core.myGroup != action && core.myGroup != 0)
                    continue;
                if (core.mySumsSignals && !core.myInputOverridden) [[likely]]
                {
                    core.myInput = Neuron::SumOfSignals(core) - core.myThreshold + core.myOffset;
                    continue;
                }
                AccumulatePackedCore(k);
                // Packed again only by a step of its own that the function ran.
                cores = myPackedCores.data();
                if (!myPacked)
                {
                    bag->AccumulateFrom(k - first + 1, action);
                    break;
                }
            }
            if (!myPacked)
            {
                EndBagRun();
                ++b;
                break;
            }
        }
        myRunningBag = nullptr;
        if (myPacked)
            return;
    }
    RunLiveBags(b, &NeuralBag::AccumulateFrom);
}

void NeuralNet::AccumulatePackedCore(std::uint32_t k)
{
    Neuron::AccumulateCore(
        &myPackedCores[k], [this, k] { return myPackedNeurons[k]; },
        [this, k] { return myPacked ? &myPackedCores[k] : myPackedNeurons[k]->myCore; });
}

void NeuralNet::Transfer()
{
    if (!myActive)
        return;
    std::size_t b = 0;
    if (myPacked)
    {
        for (; b + 1 < myPackedBags.size(); ++b)
        {
            NeuralBag* bag = myPackedBags[b].myBag;
            myRunningBag = bag;
            const int action = GetAction();
            const std::uint32_t first = myPackedBags[b].myFirst;
            const std::uint32_t end = myPackedBags[b + 1].myFirst;
            for (std::uint32_t k = first; k < end; ++k)
            {
                NeuronCore* core = &myPackedCores[k];
                if (core->myGroup != action && core->myGroup != 0)
                    continue;
                Neuron::TransferCore(
                    core, [this, k] { return myPackedNeurons[k]; },
                    [this, core, k] { return myPacked ? core : myPackedNeurons[k]->myCore; });
                if (!myPacked)
                {
                    bag->TransferFrom(k - first + 1, action);
                    break;
                }
            }
            if (!myPacked)
            {
                EndBagRun();
                ++b;
                break;
            }
        }
        myRunningBag = nullptr;
        if (myPacked)
            return;
    }
    RunLiveBags(b, &NeuralBag::TransferFrom);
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
