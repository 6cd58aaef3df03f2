// The angle at which the body sees a fixed world direction, mapped to [0, 1] around 0.5:
// 0.5 - atan2(x, z) for X_Angle, atan2(y, z) + 0.5 for Y_Angle, the direction taken into
// the body's frame. 0.5 without a live body or without an angle type. Every update traces
// its result on the release channels.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/NeuralBodyInterface.h"

#include <memory>

class AccumulatorFunctionVector : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_vector";

    explicit AccumulatorFunctionVector(const Vector& direction = Vector(0.0f, 0.0f, 1.0f))
        : myDirection(direction)
    {
    }

    double Update() override;

    void SetBody(std::unique_ptr<NeuralBodyInterface> body) { myBody = std::move(body); }
    void SetType(NeuralAngleType type) { myVariableType = type; }
    NeuralAngleType GetType() const { return myVariableType; }
    void SetDirection(const Vector& direction) { myDirection = direction; }
    const Vector& GetDirection() const { return myDirection; }

private:
    std::unique_ptr<NeuralBodyInterface> myBody;
    NeuralAngleType myVariableType = NeuralAngleType::None;
    Vector myDirection;
};

// d seen from a body turned by q: d rotated by the conjugate of q, in single precision.
Vector IntoBodyFrame(const Vector& d, const Quatn& q);
