/*
 * Drives a body back and forth along a straight leg with a speed that ramps up, holds and ramps
 * down. The constructor turns leg time and cruise fraction into a ramp time and an acceleration,
 * then Update folds the running time into a cycle of two legs and works out distance and speed
 * from them. Both go to the path constraint, position first. The path is registered with the
 * simulator on construction and must be taken off again before its constraint is released.
 */
#include "Core/KarmaSimulator/FixedPath.h"

#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <cmath>

namespace
{
// A cruise of 1 would leave no time for the ramps and make the acceleration divide by zero.
constexpr float kMaxCruise = 0.99f;
}

FixedPath::FixedPath(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float legTime,
                     float cruise, float phase, const Vector& offset)
    : Connector(simulator, kPhysicsJoint, parent, child), myTime(2.0 * legTime * phase), myLegTime(legTime),
      myPathSimulator(simulator)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(legTime > 0.0f) || !std::isfinite(legTime))
        ThrowException("A fixed path needs a positive leg time, got %g", static_cast<double>(legTime));
    if (cruise > kMaxCruise)
        cruise = kMaxCruise;
    Physics::Model* first = ParentModel();
    Physics::Model* second = ChildModel();
    myParent->SetStatic(true);
    myConstraint = new Physics::PathJoint(simulator->GetUniverse(), first, second);
    myStart = myParent->GetPosition();
    myEnd = myStart + offset;
    simulator->AddFixedPath(this);
    // The two ramps share the time that is not cruise: a leg of 4 seconds with cruise 0.5 has
    // ramps of 1 second each.
    myRampTime = static_cast<float>((1.0f - cruise) * myLegTime * 0.5);
    myDistance = static_cast<float>((myStart - myEnd).Length());
    // The distance is the area under the speed curve, two ramps plus the cruise, solved for the
    // acceleration. With ramps of 1, a leg of 4, cruise 0.5 and distance 6 this is 6 / (2 + 1) =
    // 2.
    myAcceleration =
        static_cast<float>(myDistance / (myRampTime * cruise * myLegTime + myRampTime * myRampTime));
    if (!std::isfinite(myAcceleration))
        myAcceleration = 0.0f;
}

FixedPath::~FixedPath()
{
    myPathSimulator->RemoveFixedPath(this);
    // Release takes a reference to a base joint pointer, which the derived pointer cannot bind to,
    // so a copy is passed and the member is cleared by hand.
    Physics::Joint* joint = myConstraint;
    Release(joint);
    myConstraint = nullptr;
}

void FixedPath::Update(float dt)
{
    double a = myLegTime;
    // fmod keeps the sign of its first argument, so a negative phase or step needs a whole cycle
    // added to land in range.
    myTime = std::fmod(myTime + dt, 2.0 * a);
    if (myTime < 0.0)
        myTime += 2.0 * a;
    double u = std::fmod(myTime, a);
    bool outward = myTime < a;
    const Vector& from = outward ? myStart : myEnd;
    const Vector& to = outward ? myEnd : myStart;
    double r = myRampTime;
    double A = myAcceleration;
    double D = myDistance;
    double v;
    double s;
    if (u < r)
    {
        v = A * u;
        s = v * u * 0.5;
    }
    else if (u < a - r)
    {
        v = A * r;
        s = A * r * r * 0.5 + (u - r) * v;
    }
    else
    {
        // Braking is measured back from the end of the leg, so the distance meets D exactly. In
        // the example above, 3.5 seconds in leaves w = 0.5, speed 1 and distance 5.75.
        double w = a - u;
        v = A * w;
        s = D - A * w * w * 0.5;
    }
    // A zero offset has no direction, and the divisions by D below would fail.
    if (D == 0.0)
    {
        SetPosition(from);
        SetVelocity(Vector());
        return;
    }
    // This vector has length D, not 1, which is why distance and speed are divided by D.
    Vector direction = to - from;
    SetPosition(from + direction * static_cast<float>(s / D));
    SetVelocity(direction * static_cast<float>(v / D));
}

void FixedPath::SetPosition(const Vector& point)
{
    myConstraint->SetPoint(Physics::Vec3{point.x, point.y, point.z});
    myConstraint->Enable();
    myParent->Wake();
}

void FixedPath::SetVelocity(const Vector& velocity)
{
    myConstraint->SetVelocity(Physics::Vec3{velocity.x, velocity.y, velocity.z});
}
