// Clamps the input to [lower, upper]; when lower exceeds upper, upper wins.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionBound : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_bound";

    TransferFunctionBound() = default;
    TransferFunctionBound(double lower, double upper) : myUpper(upper), myLower(lower) {}

    // Not a number gives the lower bound.
    double Evaluate(double input) override;

    void SetLower(double lower) { myLower = lower; }
    void SetUpper(double upper) { myUpper = upper; }
    double GetLower() const { return myLower; }
    double GetUpper() const { return myUpper; }

private:
    double myUpper = 1.0;
    double myLower = 0.0;
};
