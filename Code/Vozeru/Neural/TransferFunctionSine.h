// amplitude * sin(input * frequency + phase), in radians.
#pragma once

#include "Vozeru/Neural/InlineTransferFunction.h"

#include <cmath>

// Phase, frequency and amplitude lie in the parameters that myParameters points at, so that a
// neuron's step can read them from its core without going through this object.
class TransferFunctionSine final : public InlineTransferFunction
{
public:
    static constexpr const char* ourTypeName = "transferfunction_sine";

    // These defaults make it plain sin(input).
    TransferFunctionSine()
        : InlineTransferFunction(TransferKind::Sine,
                                 {.mySine = {.myPhase = 0.0, .myFrequency = 1.0, .myAmplitude = 1.0}})
    {
    }

    double Evaluate(double input) override { return Of(*myParameters, input); }
    // Shared by Evaluate and the neuron's inline transfer, so a change here alters both. With
    // amplitude 2, frequency 1 and phase 0, an input of pi/2 gives 2.
    static double Of(const TransferParameters& parameters, double input)
    {
        return parameters.mySine.myAmplitude *
               std::sin(input * parameters.mySine.myFrequency + parameters.mySine.myPhase);
    }
    // "phase" and "frequency"; other names are ignored.
    void SetParameter(const std::string& name, double value) override;

    void SetPhase(double phase) { myParameters->mySine.myPhase = phase; }
    void SetAmplitude(double amplitude) { myParameters->mySine.myAmplitude = amplitude; }
    double GetPhase() const { return myParameters->mySine.myPhase; }
    // Set by name through SetParameter; the setters below and above cover only phase and
    // amplitude.
    double GetFrequency() const { return myParameters->mySine.myFrequency; }
    double GetAmplitude() const { return myParameters->mySine.myAmplitude; }
};
