// A rate limiter: the output follows the input by at most the step size per evaluation.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionVelocity : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_velocity";

    double Evaluate(double input) override;

    // Stores the absolute value.
    void SetStepSize(double stepSize);
    double GetStepSize() const { return myStepSize; }

private:
    double myStepSize = 1.0;
    double myCurrent = 0.0;
};
