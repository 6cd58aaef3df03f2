// Clamps the input to [lower, upper]; when lower exceeds upper, upper wins.
#pragma once

#include "Vozeru/Neural/InlineTransferFunction.h"

// The bounds lie in the parameters that myParameters points at, not in members of this class, so a
// setter's change counts from the next evaluation.
class TransferFunctionBound final : public InlineTransferFunction
{
public:
    static constexpr const char* ourTypeName = "transferfunction_bound";

    TransferFunctionBound() : TransferFunctionBound(0.0, 1.0) {}
    TransferFunctionBound(double lower, double upper)
        : InlineTransferFunction(TransferKind::Bound, {.myBound = {.myUpper = upper, .myLower = lower}})
    {
    }

    // Not a number gives the lower bound.
    double Evaluate(double input) override { return Of(*myParameters, input); }
    // Static so that a neuron can run it on the parameters in its core without a virtual call;
    // Evaluate uses it too, so both ways give the same result.
    static double Of(const TransferParameters& parameters, double input)
    {
        if (input >= parameters.myBound.myUpper)
            return parameters.myBound.myUpper;
        // With bounds 0 and 1, 0.5 passes through and -2 falls to 0.
        if (input > parameters.myBound.myLower)
            return input;
        return parameters.myBound.myLower;
    }

    void SetLower(double lower) { myParameters->myBound.myLower = lower; }
    void SetUpper(double upper) { myParameters->myBound.myUpper = upper; }
    double GetLower() const { return myParameters->myBound.myLower; }
    double GetUpper() const { return myParameters->myBound.myUpper; }
};
