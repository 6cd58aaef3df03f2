// A smoothed steering angle towards the high-level brain's target position, seen from the
// body: each update moves the result 5 % of the way to angle * sensitivity, the angle
// (plus the angle deviance) wrapped into [-pi, pi]. Without a live body: 0.0, no change.
// Needs the neuron to be in a bag of a net with a brain ("Bad GCPtr dereference").
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/NeuralBodyInterface.h"

#include <memory>

class AccumulatorFunctionTarget : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_target";

    // Without an angle type the result holds its last value.
    double Update() override;

    void SetBody(std::unique_ptr<NeuralBodyInterface> body) { myBody = std::move(body); }
    void SetType(NeuralAngleType type) { myVariableType = type; }
    NeuralAngleType GetType() const { return myVariableType; }
    void SetSensitivity(double sensitivity) { mySensitivity = sensitivity; }
    void SetAngleDeviance(double deviance) { myAngleDeviance = deviance; }
    double GetFiltered() const { return myFiltered; }

private:
    double myFiltered = 0.0;
    double myAngleDeviance = 0.0;
    double mySensitivity = 1.0;
    std::unique_ptr<NeuralBodyInterface> myBody;
    NeuralAngleType myVariableType = NeuralAngleType::None;
};
