#include "Vozeru/Neural/TransferFunctionSine.h"

#include <cmath>

double TransferFunctionSine::Evaluate(double input)
{
    return myAmplitude * std::sin(input * myFrequency + myPhase);
}

void TransferFunctionSine::SetParameter(const std::string& name, double value)
{
    if (name == "phase")
        myPhase = value;
    if (name == "frequency")
        myFrequency = value;
}
