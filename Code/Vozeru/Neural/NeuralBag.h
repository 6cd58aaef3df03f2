// The neurons of one body segment, in the order they joined. A bag owns its neurons and
// belongs to a net; bag and net count each other, so a bag is freed only once it has been
// taken out of its net (NeuralNet::RemoveBag or RemoveBags) or its net is destroyed.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
// Each of the pair includes the other, so that counted pointers to either are complete.
#include "Vozeru/Neural/NeuralNet.h"

#include <cstddef>
#include <string>
#include <vector>

class Dendrite;
class NeuralNet;
class Neuron;

class NeuralBag : public GCObject
{
public:
    // Made with new only: joins the net's bag list, which holds it from then on.
    // "Bad GCPtr dereference" when the net is not live.
    explicit NeuralBag(const GCPtr<NeuralNet>& net);
    NeuralBag(const NeuralBag&) = delete;
    NeuralBag& operator=(const NeuralBag&) = delete;
    // Deletes its neurons, then leaves its net.
    ~NeuralBag() override;

    // The two phases for the neurons of group 0 and of the brain's current action.
    void Accumulate();
    void Transfer();
    // The same from the neuron at the given place on, for the given action: how the net's
    // step goes on over the live lists once a function has changed the net under it.
    void AccumulateFrom(std::size_t first, int action);
    void TransferFrom(std::size_t first, int action);

    // The first neuron whose name is exactly the given one (case matters), or null.
    Neuron* FindNeuron(const std::string& name) const;
    bool HasNeuron(const std::string& name) const { return FindNeuron(name) != nullptr; }
    bool ContainsNeuron(const Neuron* neuron) const;
    // Takes the neuron out of the bag, keeping the order of the rest; the neuron is then in
    // no bag and belongs to the caller. No effect when it is not here.
    void RemoveNeuron(const Neuron* neuron);
    const std::vector<Neuron*>& GetNeurons() const { return myNeurons; }
    int GetNumNeurons() const { return static_cast<int>(myNeurons.size()); }

    // Appends every neuron's dendrite list, in neuron order.
    void CollectDendrites(std::vector<Dendrite*>& out) const;

    // Null once the bag has been taken out of its net.
    const GCPtr<NeuralNet>& GetNet() const { return myNet; }
    const std::string& GetName() const { return myName; }
    void SetName(const std::string& name) { myName = name; }

private:
    friend class NeuralNet;
    friend class Neuron;

    // The group that runs besides group 0 in this phase.
    int GetAction() const;
    void EraseNeuron(const Neuron* neuron);

    GCPtr<NeuralNet> myNet;
    std::vector<Neuron*> myNeurons;
    std::string myName;
};
