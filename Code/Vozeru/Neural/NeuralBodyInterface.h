// What the vector and target accumulators read of the physics body of their neuron's
// segment. The physics layer sits above the neural one, so it hands the creature builder
// an implementation over its own located object; that implementation holds the counted
// reference and answers IsAlive false once the body is gone.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"

class NeuralBodyInterface
{
public:
    NeuralBodyInterface() = default;
    NeuralBodyInterface(const NeuralBodyInterface&) = delete;
    NeuralBodyInterface& operator=(const NeuralBodyInterface&) = delete;
    virtual ~NeuralBodyInterface() = default;

    virtual bool IsAlive() const = 0;
    // World position and orientation; only asked while alive.
    virtual Vector GetPosition() const = 0;
    virtual Quatn GetRotation() const = 0;
};

// Which angle a vector or target accumulator measures in the body's frame.
enum class NeuralAngleType
{
    X_Angle = 0, // about the body's up axis: atan2(x, z)
    Y_Angle = 1, // about the body's right axis: atan2(y, z)
    None,
};
