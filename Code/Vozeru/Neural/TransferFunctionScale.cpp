/*
 * Rescales the input linearly, with an optional floor at the offset out.
 */
#include "Vozeru/Neural/TransferFunctionScale.h"

double TransferFunctionScale::Evaluate(double input)
{
    // With offset in 0.2, offset out 0.5 and scale 1, an input of 0.6 gives 0.5 here and 0.75
    // after the next line.
    double value = (input - myOffsetIn) / (1.0 - myOffsetIn) * myScale;
    value = value * (1.0 - myOffsetOut) + myOffsetOut;
    if (myCutOff)
        return value >= myOffsetOut ? value : myOffsetOut;
    return value;
}
