/*
 * Clamps the input between two bounds, passing values strictly between them unchanged.
 */
#include "Vozeru/Neural/TransferFunctionBound.h"

double TransferFunctionBound::Evaluate(double input)
{
    if (input >= myUpper)
        return myUpper;
    if (input > myLower)
        return input;
    return myLower;
}
