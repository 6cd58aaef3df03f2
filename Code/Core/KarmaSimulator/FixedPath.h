// A connector that carries its parent back and forth between its start and an end point
// without forces: each world step moves the path point along the leg with a ramped speed
// (accelerate, cruise, decelerate) and the kit holds the parent to it.
#pragma once

#include "Core/KarmaSimulator/Connector.h"

class FixedPath : public Connector
{
public:
    // A leg takes legTime seconds; cruise is the fraction of it at full speed (at most 0.99);
    // phase the starting fraction of the whole cycle. A leg time that is not positive is
    // refused.
    FixedPath(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float legTime, float cruise,
              float phase, const Vector& offset);
    ~FixedPath() override;

    void Update(float dt);
    void SetPosition(const Vector& point);
    void SetVelocity(const Vector& velocity);

    Physics::PathJoint* myConstraint = nullptr;
    double myTime;
    double myLegTime;
    Vector myStart;
    Vector myEnd;
    KarmaSimulator* myPathSimulator;
    float myRampTime;
    float myDistance;
    float myAcceleration;
};
