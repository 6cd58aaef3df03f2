/*
 * Returns the same plain signal sum; the count goes unused.
 */
#include "Vozeru/Neural/AccumulatorFunctionSumMidPoint.h"

double AccumulatorFunctionSumMidPoint::Update()
{
    int count = 0;
    return SumOfSignals(count);
}
