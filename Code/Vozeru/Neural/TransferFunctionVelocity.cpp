/*
 * Follows the input with a kept value that moves by at most one step size per evaluation.
 */
#include "Vozeru/Neural/TransferFunctionVelocity.h"

#include <cmath>

void TransferFunctionVelocity::SetStepSize(double stepSize)
{
    // A negative step would never pass the distance test in Evaluate and would drive the value
    // away from the input.
    myStepSize = std::fabs(stepSize);
}

double TransferFunctionVelocity::Evaluate(double input)
{
    const double difference = input - myCurrent;
    // Landing exactly on a near input keeps the value from swinging around it. With step size 1,
    // going from 0 to 2.5 gives 1, 2, 2.5.
    if (std::fabs(difference) <= myStepSize)
        myCurrent = input;
    else if (difference <= 0.0)
        myCurrent -= myStepSize;
    else
        myCurrent += myStepSize;
    return myCurrent;
}
