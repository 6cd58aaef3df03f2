// Maps [offset in, 1] onto [offset out, offset out + scale * (1 - offset out)]; with the
// cut-off, results below offset out become offset out.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionScale : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_scale";

    // An offset in of exactly 1 divides by zero; the result flows on as it is.
    double Evaluate(double input) override;

    void SetScale(double scale) { myScale = scale; }
    void SetOffsetIn(double offsetIn) { myOffsetIn = offsetIn; }
    void SetOffsetOut(double offsetOut) { myOffsetOut = offsetOut; }
    void SetCutOff(bool cutOff) { myCutOff = cutOff; }

private:
    double myScale = 1.0;
    double myOffsetIn = 0.0;
    double myOffsetOut = 0.0;
    bool myCutOff = false;
};
