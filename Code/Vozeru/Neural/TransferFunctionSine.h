// amplitude * sin(input * frequency + phase), in radians.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

class TransferFunctionSine : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_sine";

    double Evaluate(double input) override;
    // "phase" and "frequency"; other names are ignored.
    void SetParameter(const std::string& name, double value) override;

    void SetPhase(double phase) { myPhase = phase; }
    void SetAmplitude(double amplitude) { myAmplitude = amplitude; }
    double GetPhase() const { return myPhase; }
    double GetFrequency() const { return myFrequency; }
    double GetAmplitude() const { return myAmplitude; }

private:
    double myPhase = 0.0;
    double myFrequency = 1.0;
    double myAmplitude = 1.0;
};
