/*
 * Mirrors the input about 0.5, so 0.2 becomes 0.8.
 */
#include "Vozeru/Neural/TransferFunctionInvert.h"

double TransferFunctionInvert::Evaluate(double input)
{
    return 1.0 - input;
}
