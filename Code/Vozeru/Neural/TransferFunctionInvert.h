// 1 - input.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

// Keeps no state and does not clamp: an input of 3 gives -2.
class TransferFunctionInvert : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_invert";

    double Evaluate(double input) override;
};
