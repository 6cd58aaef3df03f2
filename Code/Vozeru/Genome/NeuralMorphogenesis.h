// Turns the neural elements of a creature genome into its brain: a net with a high-level brain
// for the "vibbet" root, a bag for every body solid, a neuron for every "neuron" element with the
// functions its child elements name, and a dendrite for every connection an "axon" or "dendrite"
// element asks for. Everything made is recorded in the genome nodes and owned by the neural
// classes; the object itself keeps nothing alive.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Genome/GenomeNode.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBodyInterface.h"

#include <functional>
#include <memory>
#include <string>

class AccumulatorFunction;
class NeuralBag;
class Neuron;
class TransferFunctionInterface;

class NeuralMorphogenesis
{
public:
    // What the target and vector accumulators read of a body solid's physics object; null
    // when that object is no body. Without a link no object counts as a body.
    using BodyLink = std::function<std::unique_ptr<NeuralBodyInterface>(const GCPtr<GCObject>& physical)>;

    explicit NeuralMorphogenesis(GenomeNode* root, BodyLink bodyLink = {});

    GCPtr<HLBInterface> MakeHighLevelBrain(GenomeNode* creatureRoot);
    // A new bag in the net of the nearest "vibbet" ancestor, replacing the element's bag.
    // Throws, naming the element, when there is no such ancestor with a live net.
    void MakeNeuralBag(GenomeNode* bodySolid);
    // Kept only when it has both functions and its grandparent is a body solid with a bag.
    void MakeNeuron(GenomeNode* neuronElement);
    void MakeAxon(GenomeNode* axonElement);
    void MakeDendrite(GenomeNode* dendriteElement);

    // The class the element's full name selects, with its parameters; never null.
    std::unique_ptr<TransferFunctionInterface> MakeTransferFunction(GenomeNode* element);
    std::unique_ptr<AccumulatorFunction> MakeAccumulatorFunction(GenomeNode* element);

protected:
    GenomeNode* myGenomeRoot;
    BodyLink myBodyLink;

private:
    // Climbs the "bodysolid" ancestors of start whose "name" is bodyName; the first bag there
    // that holds the neuron gives it. Each bag on the way without it is traced, naming the
    // connection ("Dendrite" or "Axon"), the own and the wanted neuron.
    Neuron* FindInAncestorBags(GenomeNode* start, const std::string& bodyName, const std::string& neuronName,
                               const std::string& ownName, const char* connection);
    std::unique_ptr<NeuralBodyInterface> LinkBody(const GCPtr<GCObject>& physical) const;
};

// The nth ancestor of the node (1 the parent), or null when the tree is not that deep.
GenomeNode* GetAncestorAt(GenomeNode* node, int generations);
