/*
 * Owns a list of neurons and runs them through the accumulate and transfer phases of a step. Both
 * phases walk the live list in order and run group 0 plus the group of the brain's current action.
 * The bag enters its net's list on construction and leaves it on destruction.
 */
#include "Vozeru/Neural/NeuralBag.h"

#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"

#include <algorithm>
#include <cstddef>

NeuralBag::NeuralBag(const GCPtr<NeuralNet>& net) : myNet(net)
{
    // Room first: a failing push_back would release the only count and delete this
    // half-made bag under its own constructor.
    std::vector<GCPtr<NeuralBag>>& bags = myNet->myBags;
    // The requested capacity goes 4, 8, 16, so most additions need no reallocation.
    if (bags.size() == bags.capacity())
        bags.reserve(std::max<std::size_t>(4, bags.capacity() * 2));
    bags.push_back(GCPtr<NeuralBag>(this));
    myNet->myPacked = false;
}

NeuralBag::~NeuralBag()
{
    while (!myNeurons.empty())
    {
        Neuron* neuron = myNeurons.front();
        delete neuron; // takes itself out of the list
        // An entry that the neuron's destructor left in place is dropped here, so the loop still
        // moves on.
        if (!myNeurons.empty() && myNeurons.front() == neuron)
            myNeurons.erase(myNeurons.begin());
    }
    if (myNet.IsValid())
        myNet->RemoveBag(GCPtr<NeuralBag>(this));
    myNet.Reset();
}

int NeuralBag::GetAction() const
{
    if (!myNet.IsValid())
        return 0;
    // Without a brain the action is 0, so only group 0 runs.
    const GCPtr<HLBInterface>& brain = myNet->GetHighLevelBrain();
    return brain.IsValid() ? brain->GetAction() : 0;
}

// The action is read once per phase, so a change made by a neuron's function during the pass does
// not affect the neurons still to come.
void NeuralBag::Accumulate()
{
    AccumulateFrom(0, GetAction());
}

void NeuralBag::Transfer()
{
    TransferFrom(0, GetAction());
}

void NeuralBag::AccumulateFrom(std::size_t first, int action)
{
    // By index, the count read each time: a function's side effects may change the list.
    for (std::size_t i = first; i < myNeurons.size(); ++i)
    {
        Neuron* neuron = myNeurons[i];
        const int group = neuron->GetGroupId();
        // With action 2, neurons of groups 0 and 2 run while those of group 3 are skipped.
        if (group == action || group == 0)
            neuron->Accumulate();
    }
}

void NeuralBag::TransferFrom(std::size_t first, int action)
{
    for (std::size_t i = first; i < myNeurons.size(); ++i)
    {
        Neuron* neuron = myNeurons[i];
        const int group = neuron->GetGroupId();
        if (group == action || group == 0)
            neuron->Transfer();
    }
}

Neuron* NeuralBag::FindNeuron(const std::string& name) const
{
    for (Neuron* neuron : myNeurons)
        if (neuron->GetName() == name)
            return neuron;
    return nullptr;
}

bool NeuralBag::ContainsNeuron(const Neuron* neuron) const
{
    return std::find(myNeurons.begin(), myNeurons.end(), neuron) != myNeurons.end();
}

// Deletes nothing: the neuron is unlinked and the net's packed flag cleared before the list entry
// goes.
void NeuralBag::RemoveNeuron(const Neuron* neuron)
{
    auto found = std::find(myNeurons.begin(), myNeurons.end(), neuron);
    if (found == myNeurons.end())
        return;
    // The neuron's link must not outlive this bag once the bag no longer owns it.
    if ((*found)->myBag == this)
        (*found)->myBag = nullptr;
    (*found)->UseOwnCore();
    if (myNet.IsValid())
        myNet->myPacked = false;
    myNeurons.erase(found);
}

// Drops only the list entry; unlike RemoveNeuron it touches neither the neuron nor the net's
// packed flag.
void NeuralBag::EraseNeuron(const Neuron* neuron)
{
    auto found = std::find(myNeurons.begin(), myNeurons.end(), neuron);
    if (found != myNeurons.end())
        myNeurons.erase(found);
}

// A dendrite between two neurons of this bag is appended twice, once from each end, so the result
// can hold duplicates.
void NeuralBag::CollectDendrites(std::vector<Dendrite*>& out) const
{
    for (const Neuron* neuron : myNeurons)
        out.insert(out.end(), neuron->GetDendrites().begin(), neuron->GetDendrites().end());
}
