// The first of a neuron's two functions: produces the neuron's raw input in the accumulate
// phase of a neural step, from the incoming signals (the previous step's outputs of the
// source neurons times the weights), a body's pose or the high-level brain. Update runs only
// from Neuron::Accumulate, at most once per neuron per step, and never while the neuron's
// input is overridden.
#pragma once

#include "Vozeru/Neural/NeuralMemory.h"

#include <string>

class HLBInterface;
class Neuron;

class AccumulatorFunction : public NeuralAllocated
{
public:
    AccumulatorFunction() = default;
    AccumulatorFunction(const AccumulatorFunction&) = delete;
    AccumulatorFunction& operator=(const AccumulatorFunction&) = delete;
    virtual ~AccumulatorFunction() = default;

    virtual double Update() = 0;
    // Whether Update returns exactly the plain sum of the signals; the neuron then sums them
    // itself, without a virtual call and without reading the function at all.
    bool IsPlainSum() const { return myIsPlainSum; }
    // Names a member does not know are ignored.
    virtual void SetParameter(const std::string& name, double value) {}

    // Set by the neuron that takes ownership of the function.
    void SetNeuron(Neuron* neuron) { myNeuron = neuron; }
    Neuron* GetNeuron() const { return myNeuron; }

protected:
    // For the members whose Update returns exactly SumOfSignals.
    struct PlainSum
    {
    };
    explicit AccumulatorFunction(PlainSum) : myIsPlainSum(true) {}

    // The sum of the incoming signals in dendrite order, from 0.0, and how many there are.
    // No neuron counts as no signal.
    double SumOfSignals(int& count) const;
    // The brain of the neuron's net; "Bad GCPtr dereference" when the neuron, its bag, the
    // bag's net or the net's brain is missing.
    HLBInterface& GetHighLevelBrain() const;

    Neuron* myNeuron = nullptr;

private:
    bool myIsPlainSum = false;
};
