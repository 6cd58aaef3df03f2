// The transfer functions that a neural step evaluates in line instead of calling: most
// neurons have one of these kinds, and each is final, so that no override can go unseen. Their
// parameters live in the step state of the neuron that owns the function, beside what the step
// reads anyway, so the step never reads the function; until a neuron takes it, a function
// keeps them in itself.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <cstdint>

enum class TransferKind : std::uint8_t
{
    None, // a neuron without a transfer function
    Bound,
    Sine,
    Other, // called through its object
};

union TransferParameters
{
    struct
    {
        double myUpper;
        double myLower;
    } myBound;
    struct
    {
        double myPhase;
        double myFrequency;
        double myAmplitude;
    } mySine;
};

class InlineTransferFunction : public TransferFunctionInterface
{
public:
    TransferKind GetKind() const { return myKind; }
    const TransferParameters& GetParameters() const { return *myParameters; }
    // The owning neuron keeps the parameters at the given place from now on (it has copied
    // them there), and tells the function each time it moves them.
    void KeepParametersAt(TransferParameters* place) { myParameters = place; }

protected:
    InlineTransferFunction(TransferKind kind, const TransferParameters& parameters)
        : myOwnParameters(parameters), myKind(kind)
    {
    }

    TransferParameters* myParameters = &myOwnParameters;

private:
    TransferParameters myOwnParameters;
    TransferKind myKind;
};
