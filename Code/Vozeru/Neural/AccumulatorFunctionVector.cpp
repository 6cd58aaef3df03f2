/*
 * Turns the angle of a fixed world direction, as seen from the body, into a value in [0, 1]. The
 * frame change is a free function because the target accumulator uses it too.
 */
#include "Vozeru/Neural/AccumulatorFunctionVector.h"

#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Quatn.h"

#include <cmath>

// The value for a direction straight ahead, the middle of the [0, 1] range.
static constexpr double kVectorStraightAhead = 0.5;

Vector IntoBodyFrame(const Vector& d, const Quatn& q)
{
    Vector local = d;
    // Negating x, y and z gives the conjugate, which undoes the body's rotation only for a unit
    // quaternion.
    return local.Rotate(Quatn(q.w, -q.x, -q.y, -q.z));
}

double AccumulatorFunctionVector::Update()
{
    double result = kVectorStraightAhead;
    if (myBody && myBody->IsAlive() && myVariableType != NeuralAngleType::None)
    {
        const Vector local = IntoBodyFrame(myDirection, myBody->GetRotation());
        if (myVariableType == NeuralAngleType::X_Angle)
            result = kVectorStraightAhead - std::atan2(local.x, local.z);
        else
            result = std::atan2(local.y, local.z) + kVectorStraightAhead;
        // The angle is in radians, so a direction more than 0.5 rad (about 29 degrees) off centre
        // saturates at 0 or 1.
        if (result > 1.0)
            result = 1.0;
        if (result < 0.0)
            result = 0.0;
    }
    Trace(GetReleaseChannels(),
          "AccumulatorFunctionVector::Update myVariableType %d myDirection (%f,%f,%f) Returning %f\n",
          static_cast<int>(myVariableType), myDirection.x, myDirection.y, myDirection.z, result);
    return result;
}
