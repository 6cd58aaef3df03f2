// The drives and readings a creature's brain works the physics with: three drive a
// powered cardan's angles, one a hinge's drive, and one reads an intrusion sensor. A neuron
// owns each (through the neural side's wrappers); the physics objects are held by counted
// references and tested (or dereferenced, "Bad GCPtr dereference") on every use.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/MotorInterfaces.h"

#include <memory>

// "MaxAngularVelocity" in degrees is turned into radians per motor evaluation by this factor.
inline constexpr double kMaxAngularVelocityFactor = 0.017421602787456445;

// The rate-limited angle shared by the cardan motors.
class CommonTransfer
{
public:
    CommonTransfer(double lower, double upper);
    virtual ~CommonTransfer() = default;

    // -1 gives the lower bound, +1 the upper; not clamped.
    double MapInput(double x) const;
    double Span(double x) const;
    // Moves the current angle towards MapInput(x) by at most the largest step.
    double Limit(double x);

    double myLower;
    double myUpper;
    double myMaxStep;
    double myCurrent = 0.5;
};

class TransferFunctionPoweredCardanX : public MotorDrive, public CommonTransfer
{
public:
    TransferFunctionPoweredCardanX(GCPtr<Cardan> cardan, double lower, double upper);
    double Evaluate(double input) override;

    GCPtr<Cardan> myCardan;
    int myWarmUp = 2;
};

class TransferFunctionPoweredCardanY : public MotorDrive, public CommonTransfer
{
public:
    TransferFunctionPoweredCardanY(GCPtr<Cardan> cardan, double lower, double upper);
    double Evaluate(double input) override;

    GCPtr<Cardan> myCardan;
    int myWarmUp = 2;
};

class TransferFunctionPoweredCardanZ : public MotorDrive, public CommonTransfer
{
public:
    TransferFunctionPoweredCardanZ(GCPtr<Cardan> cardan, double lower, double upper);
    double Evaluate(double input) override;

    GCPtr<Cardan> myCardan;
    int myWarmUp = 2;
};

// The input is used as given: angle = lower + (upper - lower) × input, about the x axis of
// the hinge's drive frame.
class TransferFunctionPoweredHinge : public MotorDrive
{
public:
    TransferFunctionPoweredHinge(GCPtr<Hinge> hinge, double lower, double upper);
    double Evaluate(double input) override;
    void SetLower(double lower) { myLower = lower; }
    void SetUpper(double upper) { myUpper = upper; }

    GCPtr<Hinge> myHinge;
    double myLower;
    double myUpper;
};

// 1.0 while a contact callback of the sensor body holds contacts, else 0.0.
class AccumulatorFunctionIntrusionSensor : public MotorReading
{
public:
    explicit AccumulatorFunctionIntrusionSensor(GCPtr<Body> sensor);
    double Update() override;

    GCPtr<Body> mySensor;
};

// What the neural accumulators read of a body: alive while the body exists.
class LocatableNeuralBody : public MotorBodyPose
{
public:
    explicit LocatableNeuralBody(GCPtr<Locatable> locatable) : myLocatable(locatable) {}
    bool IsAlive() const override { return myLocatable.IsValid(); }
    Vector GetPosition() const override { return myLocatable->GetPosition(); }
    Quatn GetRotation() const override { return myLocatable->GetRotation(); }

private:
    GCPtr<Locatable> myLocatable;
};
