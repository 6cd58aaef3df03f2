// A pulse: the input is summed, and once the sum reaches 1 the output ramps through four
// levels L0 -> L1 -> L2 -> L3 in three ramps of the sample count each, then returns to L0
// and summing starts again from 0. The input is still summed during the pulse.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <cstdint>

class TransferFunctionSpike : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_spike";

    static constexpr int kNumLevels = 4;

    explicit TransferFunctionSpike(int samples = 5) : mySamples(samples) {}

    // Zero samples gives values that are not numbers; they flow on as they are.
    double Evaluate(double input) override;

    void SetNumSamples(int samples) { mySamples = samples; }
    // Indices outside 0..3 are ignored.
    void SetLevel(int index, double value);
    // Added to the sum on every evaluation; 0 unless set, so the input alone drives it.
    void SetIncrement(double increment) { myIncrement = increment; }

private:
    // 64 bits so that the ramp arithmetic cannot overflow for any sample count.
    std::int64_t myCount = 0;
    int mySamples;
    double mySum = 0.0;
    double myIncrement = 0.0;
    double myLevels[kNumLevels] = {0.0, 0.0, 0.0, 0.0};
};
