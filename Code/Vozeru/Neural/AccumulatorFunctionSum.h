// The sum of the incoming signals.
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

class AccumulatorFunctionSum : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_sum";

    AccumulatorFunctionSum() : AccumulatorFunction(PlainSum{}) {}

    double Update() override;
};
