/*
 * Keeps a running total of one brain variable; a missing variable leaves it unchanged.
 */
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"

#include "Vozeru/Neural/HLBInterface.h"

double AccumulatorFunctionStepper::Update()
{
    double step = 0.0;
    if (GetHighLevelBrain().GetVariable(myVariableName, step))
        myValue += step;
    return myValue;
}
