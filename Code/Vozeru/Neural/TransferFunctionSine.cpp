/*
 * Sets the phase or frequency by name, straight in the parameters that the evaluation reads.
 */
#include "Vozeru/Neural/TransferFunctionSine.h"

void TransferFunctionSine::SetParameter(const std::string& name, double value)
{
    if (name == "phase")
        myParameters->mySine.myPhase = value;
    if (name == "frequency")
        myParameters->mySine.myFrequency = value;
}
