#include "Vozeru/Neural/AccumulatorFunctionTarget.h"

#include "Core/Geometry/MathsConstants.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/HLBInterface.h"

#include <cmath>

namespace
{
// The share of the new angle in each update; the rest is the previous result.
constexpr double kTargetNewShare = 0.05;
constexpr double kTargetOldShare = 0.95;
// Angles further out than this many turns are reduced with fmod first, so that a huge
// deviance cannot make the wrapping loops below run (almost) for ever.
constexpr double kTargetMaxLoopTurns = 64.0;
} // namespace

double AccumulatorFunctionTarget::Update()
{
    if (!myBody || !myBody->IsAlive())
        return 0.0;
    const Vector target = GetHighLevelBrain().GetTarget().position;
    if (myVariableType == NeuralAngleType::None)
        return myFiltered;

    const Vector local = IntoBodyFrame(target - myBody->GetPosition(), myBody->GetRotation());
    double angle = myVariableType == NeuralAngleType::X_Angle ? std::atan2(local.x, local.z)
                                                              : std::atan2(local.y, local.z);
    angle += myAngleDeviance;

    const double pi = static_cast<double>(kPi);
    if (!(std::fabs(angle) <= kTargetMaxLoopTurns * 2.0 * pi))
        angle = std::fmod(angle, 2.0 * pi); // not a number for infinities, which then flows on
    while (angle > pi)
        angle -= 2.0 * pi;
    while (angle < -pi)
        angle += 2.0 * pi;

    myFiltered = angle * mySensitivity * kTargetNewShare + myFiltered * kTargetOldShare;
    return myFiltered;
}
