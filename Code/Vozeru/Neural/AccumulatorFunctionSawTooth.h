// A ramp from 0 to the peak in steps, falling back to 0 past the peak (a value equal to the
// peak is answered once). It steps while the incoming signals sum above 0, and runs freely
// when nothing comes in; a ramp driven below 0 jumps to the peak.
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

class AccumulatorFunctionSawTooth : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_sawtooth";

    double Update() override;

    bool HasStartTime() const { return myStarted; }
    void SetStartTime(double value);
    void SetStepSize(double stepSize) { myStepSize = stepSize; }
    void SetPeak(double peak) { myPeak = peak; }

private:
    double myStepSize = 0.0;
    double myValue = 0.0;
    double myPeak = 0.0;
    // Records that a start value was given; no result depends on it.
    bool myStarted = false;
};
