// The product of the incoming signals; 0.0 when there are none.
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

class AccumulatorFunctionMultiply : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_multiply";

    double Update() override;
};
