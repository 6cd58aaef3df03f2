// input + offset.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

// Works apart from the neuron's own offset, which is already in the input when the transfer step
// runs.
class TransferFunctionOffset : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_offset";

    double Evaluate(double input) override;

    void SetOffset(double offset) { myOffset = offset; }
    double GetOffset() const { return myOffset; }

private:
    double myOffset = 0.0;
};
