/*
 * Holds an output of 1 by a countdown that positive inputs restart.
 */
#include "Vozeru/Neural/TransferFunctionLatch.h"

double TransferFunctionLatch::Evaluate(double input)
{
    if (input > 0.0)
    {
        if (myAlways)
            return 1.0;
        myCount = myLatchTime;
    }
    // Read before it drops, so a latch time of 3 covers the triggering evaluation and the next
    // two.
    const int count = myCount;
    myCount = count > 0 ? count - 1 : 0;
    return count >= 1 ? 1.0 : 0.0;
}
