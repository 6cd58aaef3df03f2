// The sum of the incoming signals, as AccumulatorFunctionSum; the creature builder gives it
// to joint-angle neurons. It shares the sum's type name, so a name never selects it.
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

class AccumulatorFunctionSumMidPoint : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_sum";

    AccumulatorFunctionSumMidPoint() : AccumulatorFunction(PlainSum{}) {}

    double Update() override;
};
