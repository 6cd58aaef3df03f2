/*
 * Advances a ramp by at most one step per update, gated by the incoming sum, then wraps it at
 * either end.
 */
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"

void AccumulatorFunctionSawTooth::SetStartTime(double value)
{
    myValue = value;
    myStarted = true;
}

double AccumulatorFunctionSawTooth::Update()
{
    double drive = 0.0;
    if (myNeuron)
    {
        int count = 0;
        const double sum = SumOfSignals(count);
        drive = count > 0 ? sum : 1.0;
    }
    if (drive > 0.0)
        myValue += myStepSize;
    // With step 0.4 and peak 1.0 the results run 0.4, 0.8, 0, 0.4.
    if (myValue > myPeak)
    {
        myValue = 0.0;
        return 0.0;
    }
    if (myValue < 0.0)
    {
        myValue = myPeak;
        return myPeak;
    }
    return myValue;
}
