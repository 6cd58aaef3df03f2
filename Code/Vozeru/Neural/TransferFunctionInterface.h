// The second of a neuron's two functions: maps the neuron's input to its output in the
// transfer phase of a neural step. The physics motors are members too, so the contract is
// strict: Evaluate runs only from Neuron::Transfer, at most once per neuron per step, and
// never while the neuron's output is overridden; members may keep state and have effects.
#pragma once

#include "Vozeru/Neural/NeuralMemory.h"

#include <string>

class TransferFunctionInterface : public NeuralAllocated
{
public:
    TransferFunctionInterface() = default;
    TransferFunctionInterface(const TransferFunctionInterface&) = delete;
    TransferFunctionInterface& operator=(const TransferFunctionInterface&) = delete;
    virtual ~TransferFunctionInterface() = default;

    virtual double Evaluate(double input) = 0;
    // Names a member does not know are ignored.
    virtual void SetParameter(const std::string& name, double value) {}
};
