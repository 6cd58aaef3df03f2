// Integrates one variable of the net's high-level brain: grows by the variable's value on
// every update while the brain has it. Needs the neuron to be in a bag of a net with a
// brain ("Bad GCPtr dereference" otherwise).
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

#include <string>

class AccumulatorFunctionStepper : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_stepper";

    double Update() override;

    void SetVariableName(const std::string& name) { myVariableName = name; }
    const std::string& GetVariableName() const { return myVariableName; }
    void SetValue(double value) { myValue = value; }
    double GetValue() const { return myValue; }

private:
    double myValue = 0.0;
    std::string myVariableName;
};
