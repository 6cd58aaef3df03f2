// A positive input holds the output at 1 for the latch time, counted in evaluations from
// the triggering one; each new positive input restarts the hold. With "always", a positive
// input gives 1 at once and leaves the hold alone.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionLatch : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_latch";

    explicit TransferFunctionLatch(bool always, int latchTime = 1) : myLatchTime(latchTime), myAlways(always)
    {
    }

    double Evaluate(double input) override;

    void SetLatchTime(int latchTime) { myLatchTime = latchTime; }
    int GetLatchTime() const { return myLatchTime; }

private:
    int myLatchTime;
    int myCount = 0;
    bool myAlways;
};
