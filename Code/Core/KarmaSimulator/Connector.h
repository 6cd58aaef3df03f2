// A joint between a parent body and a child body or, without a child, the world. Every
// kind holds one constraint of the kit (a powered cardan and a driven hinge hold a second,
// angular one) and releases it when it is destroyed.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/PhysicsObject.h"

class Connector : public PhysicsObject
{
public:
    Connector(KarmaSimulator* simulator, int type, GCPtr<Body> parent, GCPtr<Body> child);
    ~Connector() override;

    GCPtr<Body> myParent;
    GCPtr<Body> myChild;

protected:
    // The kit model of the parent ("Bad GCPtr dereference" when it has gone) and of the
    // child (null for the world).
    Physics::Model* ParentModel() const;
    Physics::Model* ChildModel() const;
    void Release(Physics::Joint*& joint);
};

// A ball joint at the parent's centre whose position, twist and swing are soft limits with
// the stiffness and damping of the "Skeletal_SoftLimit" settings.
class Rod : public Connector
{
public:
    Rod(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child);
    ~Rod() override;

    Physics::Joint* myConstraint = nullptr;
};

class Hinge : public Connector
{
public:
    Hinge(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& position,
          const Vector& axis);
    ~Hinge() override;

    // Radians; the stops are passed on without comparing them.
    void SetLimits(float lower, float upper);
    void SetMotor(float velocity, float maxForce);
    double GetPosition();
    // The angular constraint that a powered hinge motor turns, made on first use, and its
    // child-side frame as recorded then.
    void EnsureDrive();

    Physics::HingeJoint* myConstraint = nullptr;
    Physics::AngularJoint* myDriveConstraint = nullptr;
    Vector myDriveFrame[2];
};

class Prismatic : public Connector
{
public:
    Prismatic(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& axis);
    ~Prismatic() override;

    void SetLimits(float lower, float upper);

    Physics::SliderJoint* myConstraint = nullptr;
};

class BallAndSocket : public Connector
{
public:
    // The anchor in the child's frame (the world's without a child).
    BallAndSocket(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float x, float y,
                  float z);
    ~BallAndSocket() override;

    Physics::Joint* myConstraint = nullptr;
};

// The parent's centre stays on the line along the direction through where it was.
class KeepOnLine : public Connector
{
public:
    KeepOnLine(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& direction);
    ~KeepOnLine() override;

    Physics::Joint* myConstraint = nullptr;
};

// The parent's point stays in a plane through the point; the plane's normal is the world x
// axis, the default primary axis of the kit's joints.
class KeepOnPlane : public Connector
{
public:
    KeepOnPlane(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& point);
    ~KeepOnPlane() override;

    Physics::Joint* myConstraint = nullptr;
};

class NoRotate : public Connector
{
public:
    NoRotate(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child);
    ~NoRotate() override;

    Physics::Joint* myConstraint = nullptr;
};

class RotateOneAxis : public Connector
{
public:
    RotateOneAxis(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& axis);
    ~RotateOneAxis() override;

    Physics::Joint* myConstraint = nullptr;
};

// A ball joint; a powered one also has an angular constraint whose child-side frame the
// drive angles turn, so that the parent is pulled towards the turned frame.
class Cardan : public Connector
{
public:
    Cardan(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float x, float y, float z,
           bool powered);
    ~Cardan() override;

    void SetXAngle(float angle);
    void SetYAngle(float angle);
    void SetZAngle(float angle);
    void DriveXAngle(float target);
    void DriveYAngle(float target);
    void ApplyDriveAngles();
    // The drive constraint's spring; nothing happens on an unpowered cardan.
    void SetDriveStiffness(float stiffness);
    void SetDriveDamping(float damping);

    Physics::Joint* myConstraint = nullptr;
    Physics::AngularJoint* myDriveConstraint = nullptr;
    Vector myDriveFrame[2];
    float myZAngle = 0.0f;
    float myXAngle = 0.0f;
    float myYAngle = 0.0f;
    float myAppliedXAngle = 100.0f;
    float myAppliedYAngle = 100.0f;
    float myApproachSpeed;
    float myMinAngleWake;
};

// A's frame axes turned by the Hamilton product qx ⊗ qy of rotations about x and y.
void TurnFrame(const Vector frame[2], float xAngle, float yAngle, Vector out[2]);
