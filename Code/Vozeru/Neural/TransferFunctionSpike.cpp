/*
 * Sums its inputs until they reach 1, then plays a pulse of three linear ramps, one evaluation at
 * a time, and starts over.
 */
#include "Vozeru/Neural/TransferFunctionSpike.h"

void TransferFunctionSpike::SetLevel(int index, double value)
{
    if (index >= 0 && index < kNumLevels)
        myLevels[index] = value;
}

double TransferFunctionSpike::Evaluate(double input)
{
    mySum = myIncrement + mySum + input;
    // Tested during the pulse too: if negative inputs pull the sum below 1, the output drops to
    // level 0 and the count waits where it was. The negated test also catches a sum that is not a
    // number.
    if (!(mySum >= 1.0))
        return myLevels[0];

    const std::int64_t count = myCount;
    const std::int64_t samples = mySamples;
    for (int ramp = 1; ramp < kNumLevels; ++ramp)
    {
        if (count <= ramp * samples)
        {
            const double from = myLevels[ramp - 1];
            const double to = myLevels[ramp];
            myCount = count + 1;
            // With 5 samples, a count of 7 lies in the second ramp, 2/5 of the way from level 1 to
            // level 2.
            return from + static_cast<double>(count - (ramp - 1) * samples) * (to - from) / mySamples;
        }
    }
    mySum = 0.0;
    myCount = 0;
    return myLevels[0];
}
