/*
 * Returns the plain signal sum, which the neuron may compute itself without calling Update.
 */
#include "Vozeru/Neural/AccumulatorFunctionSum.h"

double AccumulatorFunctionSum::Update()
{
    int count = 0;
    return SumOfSignals(count);
}
