// Despite its name not a rate limiter: the current value steps away from the input and is
// then pulled onto it, so with a step size of zero or more the result is always the input.
// A negative step size s gives the input while |s| is less than the distance to it, and
// otherwise overshoots it by |s| minus that distance.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionMaxVel : public TransferFunctionInterface
{
public:
    // The capitals are part of the name.
    static constexpr const char* ourTypeName = "transferfunction_MaxVel";

    double Evaluate(double input) override;

    // The sign is kept.
    void SetStepSize(double stepSize) { myStepSize = stepSize; }
    double GetStepSize() const { return myStepSize; }

private:
    double myStepSize = 1.0;
    double myCurrent = 0.0;
};
