// What the physics offers a creature's brain, in the physics layer's own terms: a drive that
// turns a value into a joint's motion, a reading that a sensor gives, and a body's pose. The
// neural side, above this layer, wraps them into its neurons' functions; the physics knows
// nothing of neurons.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"

// Called once per neural step with the neuron's input; returns what the neuron puts out.
class MotorDrive
{
public:
    MotorDrive() = default;
    MotorDrive(const MotorDrive&) = delete;
    MotorDrive& operator=(const MotorDrive&) = delete;
    virtual ~MotorDrive() = default;

    virtual double Evaluate(double input) = 0;
};

// Called once per neural step; the value is the neuron's raw input.
class MotorReading
{
public:
    MotorReading() = default;
    MotorReading(const MotorReading&) = delete;
    MotorReading& operator=(const MotorReading&) = delete;
    virtual ~MotorReading() = default;

    virtual double Update() = 0;
};

// A body as the brain's pose readers see it: alive while the body exists.
class MotorBodyPose
{
public:
    MotorBodyPose() = default;
    MotorBodyPose(const MotorBodyPose&) = delete;
    MotorBodyPose& operator=(const MotorBodyPose&) = delete;
    virtual ~MotorBodyPose() = default;

    virtual bool IsAlive() const = 0;
    // World position and orientation; only asked while alive.
    virtual Vector GetPosition() const = 0;
    virtual Quatn GetRotation() const = 0;
};
