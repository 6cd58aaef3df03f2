/*
 * Steps a kept value away from the input, then pulls it back if it has not passed the input. From
 * 0 with input 5, a step size of 1 gives 5 and one of -7 gives 7.
 */
#include "Vozeru/Neural/TransferFunctionMaxVel.h"

double TransferFunctionMaxVel::Evaluate(double input)
{
    if (input < myCurrent)
    {
        myCurrent += myStepSize;
        if (myCurrent > input)
            myCurrent = input;
    }
    else if (input > myCurrent)
    {
        myCurrent -= myStepSize;
        if (myCurrent < input)
            myCurrent = input;
    }
    return myCurrent;
}
