/*
 * Shifts the input by a fixed amount, without clamping.
 */
#include "Vozeru/Neural/TransferFunctionOffset.h"

double TransferFunctionOffset::Evaluate(double input)
{
    return input + myOffset;
}
