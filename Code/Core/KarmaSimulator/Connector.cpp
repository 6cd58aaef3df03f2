/*
 * Joints between a parent body and a child body are created, driven and destroyed here. Each
 * connector's constructor builds a joint from the models of its two bodies, and its destructor
 * hands that joint to Connector::Release before the base class drops the bodies. The parent is
 * required; the child may be null for the types that go through ChildModel. Powered connectors add
 * an angular joint whose second frame is saved at creation. TurnFrame rotates that saved frame by
 * the wanted angles, and Cardan writes the result back to steer its bodies.
 */
#include "Core/KarmaSimulator/Connector.h"

#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <cfloat>
#include <cmath>

namespace
{
Physics::Vec3 ToKit(const Vector& v)
{
    return Physics::Vec3{v.x, v.y, v.z};
}

Vector FromKit(const Physics::Vec3& v)
{
    return Vector(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

Quatn Hamilton(const Quatn& a, const Quatn& b)
{
    // The product a ⊗ b: turning by the result applies b first, then a.
    return Quatn(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

// (2w² - 1)p + 2w(v × p) + 2(v · p)v
Vector Turn(const Quatn& q, const Vector& p)
{
    // Rotates p by q, which must be a unit quaternion. For a quarter turn about z, w and v.z are
    // 0.7071: p = (1, 0, 0) loses its first term, the cross term gives (0, 1, 0), and the last is
    // zero.
    Vector v(q.x, q.y, q.z);
    Vector cross;
    cross.Cross(v, p);
    return p * (2.0f * q.w * q.w - 1.0f) + cross * (2.0f * q.w) + v * (2.0f * v.Dot(p));
}

// The anchor of a ball joint: given in the child's frame, or the world's without a child.
Physics::Vec3 ChildAnchor(const GCPtr<Body>& child, float x, float y, float z)
{
    Vector anchor(x, y, z);
    // A child at (10, 0, 0) without rotation and an anchor of (1, 0, 0) give (11, 0, 0) in the
    // world.
    if (Body* body = child.Get())
        anchor = body->GetPosition() + Turn(body->GetRotation(), anchor);
    return ToKit(anchor);
}
} // namespace

// Turns the two axes of a frame by yAngle about y and then by xAngle about x, both in radians. The
// input frame is left as it was.
void TurnFrame(const Vector frame[2], float xAngle, float yAngle, Vector out[2])
{
    // A quaternion holds the sine and cosine of half the angle it turns by.
    Quatn qx(std::cos(xAngle / 2.0f), std::sin(xAngle / 2.0f), 0.0f, 0.0f);
    Quatn qy(std::cos(yAngle / 2.0f), 0.0f, std::sin(yAngle / 2.0f), 0.0f);
    Quatn q = Hamilton(qx, qy);
    out[0] = Turn(q, frame[0]);
    out[1] = Turn(q, frame[1]);
}

Connector::Connector(KarmaSimulator* simulator, int type, GCPtr<Body> parent, GCPtr<Body> child)
    : PhysicsObject(simulator, type), myParent(parent), myChild(child)
{
}

// The joints are gone by now: derived destructors run first and release them while both bodies are
// still referenced here.
Connector::~Connector()
{
    myChild.Reset();
    myParent.Reset();
}

Physics::Model* Connector::ParentModel() const
{
    // Read without a test, so a connector needs a valid parent.
    return myParent->myModel;
}

Physics::Model* Connector::ChildModel() const
{
    // Null stands for no child and is passed on to the joint in place of a second model.
    Body* child = myChild.Get();
    return child ? child->myModel : nullptr;
}

// Disables and destroys the joint, then clears the caller's pointer through the reference, so a
// second call does nothing.
void Connector::Release(Physics::Joint*& joint)
{
    if (!joint)
        return;
    joint->Disable();
    mySimulator->GetUniverse().DestroyJoint(joint);
    joint = nullptr;
}

Rod::Rod(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child)
    : Connector(simulator, kPhysicsRod, parent, child)
{
    Physics::Model* first = ParentModel();
    Physics::Model* second = ChildModel();
    // Each limit comes from the configuration, with 1.0 where no value is set.
    Physics::SoftLimits limits;
    limits.radialStiffness = Config::GetValue<double>("Skeletal_SoftLimitRadialStiffness", 1.0);
    limits.twistStiffness = Config::GetValue<double>("Skeletal_SoftLimitTwistStiffness", 1.0);
    limits.swingStiffness = Config::GetValue<double>("Skeletal_SoftLimitSwingStiffness", 1.0);
    limits.radialDamping = Config::GetValue<double>("Skeletal_SoftLimitRadialDamping", 1.0);
    limits.twistDamping = Config::GetValue<double>("Skeletal_SoftLimitTwistDamping", 1.0);
    limits.swingDamping = Config::GetValue<double>("Skeletal_SoftLimitSwingDamping", 1.0);
    // Jointed at the parent's centre, with the world axes as the joint's frame.
    myConstraint =
        new Physics::SkeletalJoint(simulator->GetUniverse(), first, second, first->GetPose().position,
                                   Physics::Vec3{1, 0, 0}, Physics::Vec3{0, 1, 0}, limits);
}

Rod::~Rod()
{
    Release(myConstraint);
}

Hinge::Hinge(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& position,
             const Vector& axis)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    myConstraint =
        new Physics::HingeJoint(simulator->GetUniverse(), first, ChildModel(), ToKit(position), ToKit(axis));
}

Hinge::~Hinge()
{
    // Release takes a reference to a plain Joint pointer, to which a pointer of a derived type
    // cannot bind. Hence the copy, and the field is cleared by hand.
    Physics::Joint* drive = myDriveConstraint;
    Release(drive);
    myDriveConstraint = nullptr;
    Physics::Joint* joint = myConstraint;
    Release(joint);
    myConstraint = nullptr;
}

void Hinge::SetLimits(float lower, float upper)
{
    myConstraint->SetLimits(lower, upper, FLT_MAX, 0.0);
}

void Hinge::SetMotor(float velocity, float maxForce)
{
    myConstraint->SetMotor(velocity, maxForce);
    myConstraint->Enable();
    // Bodies at rest would not answer to the motor, so both are woken; the child may be missing.
    myParent->Wake();
    if (Body* child = myChild.Get())
        child->Wake();
}

double Hinge::GetPosition()
{
    return myConstraint->GetAngle();
}

// Creates the drive joint on first need and keeps it, so repeated calls are cheap. Unlike the
// hinge itself, the drive needs a child.
void Hinge::EnsureDrive()
{
    if (myDriveConstraint)
        return;
    Physics::Model* first = ParentModel();
    Physics::Model* second = myChild->myModel;
    myDriveConstraint = new Physics::AngularJoint(mySimulator->GetUniverse(), first, second, false);
    myDriveConstraint->SetStiffness(Config::GetValue<double>("Cardan_Stiffness", 1e38));
    myDriveConstraint->SetDamping(Config::GetValue<double>("Cardan_Damping", 1e38));
    Physics::Vec3 primary;
    Physics::Vec3 orthogonal;
    // Read right after creation, so the saved axes are the frame before any drive angle was
    // applied.
    myDriveConstraint->GetSecondFrame(primary, orthogonal);
    myDriveFrame[0] = FromKit(primary);
    myDriveFrame[1] = FromKit(orthogonal);
}

Prismatic::Prismatic(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, const Vector& axis)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    myConstraint = new Physics::SliderJoint(simulator->GetUniverse(), first, ChildModel(), ToKit(axis));
}

Prismatic::~Prismatic()
{
    // Copied for the same reason as in the Hinge destructor: Release needs a plain Joint pointer.
    Physics::Joint* joint = myConstraint;
    Release(joint);
    myConstraint = nullptr;
}

void Prismatic::SetLimits(float lower, float upper)
{
    myConstraint->SetLimits(lower, upper, FLT_MAX, 0.0);
}

BallAndSocket::BallAndSocket(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float x,
                             float y, float z)
    : Connector(simulator, kPhysicsBallAndSocket, parent, child)
{
    Physics::Model* first = ParentModel();
    myConstraint =
        new Physics::BallJoint(simulator->GetUniverse(), first, ChildModel(), ChildAnchor(myChild, x, y, z));
}

BallAndSocket::~BallAndSocket()
{
    Release(myConstraint);
}

KeepOnLine::KeepOnLine(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child,
                       const Vector& direction)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    // The line goes through the place the parent has at this moment; it is not updated here when
    // the parent moves.
    myConstraint = new Physics::PointOnLineJoint(simulator->GetUniverse(), first, ChildModel(),
                                                 ToKit(myParent->GetPosition()), ToKit(direction));
}

KeepOnLine::~KeepOnLine()
{
    Release(myConstraint);
}

KeepOnPlane::KeepOnPlane(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child,
                         const Vector& point)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    // The caller picks the point, while the direction passed with it is fixed to the x axis.
    myConstraint = new Physics::PointOnPlaneJoint(simulator->GetUniverse(), first, ChildModel(), ToKit(point),
                                                  Physics::Vec3{1, 0, 0});
}

KeepOnPlane::~KeepOnPlane()
{
    Release(myConstraint);
}

NoRotate::NoRotate(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    // Passes false and no axis; RotateOneAxis builds the same joint type with true and an axis.
    myConstraint = new Physics::AngularJoint(simulator->GetUniverse(), first, ChildModel(), false);
}

NoRotate::~NoRotate()
{
    Release(myConstraint);
}

RotateOneAxis::RotateOneAxis(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child,
                             const Vector& axis)
    : Connector(simulator, kPhysicsJoint, parent, child)
{
    Physics::Model* first = ParentModel();
    myConstraint =
        new Physics::AngularJoint(simulator->GetUniverse(), first, ChildModel(), true, ToKit(axis));
}

RotateOneAxis::~RotateOneAxis()
{
    Release(myConstraint);
}

// A ball joint that holds the two bodies together, with an angular drive on top if powered. The
// two settings are read once, so later changes to them do not reach an existing joint.
Cardan::Cardan(KarmaSimulator* simulator, GCPtr<Body> parent, GCPtr<Body> child, float x, float y, float z,
               bool powered)
    : Connector(simulator, kPhysicsCardan, parent, child),
      myApproachSpeed(static_cast<float>(Config::GetValue<double>("AngularApproachSpeed", 2.0))),
      myMinAngleWake(static_cast<float>(Config::GetValue<double>("MinAngleWake", 0.001)))
{
    // Goes to the child directly, so a child is required here even though ChildAnchor could do
    // without.
    Physics::Model* second = myChild->myModel;
    Physics::Model* first = ParentModel();
    Physics::Universe& universe = simulator->GetUniverse();
    myConstraint = new Physics::BallJoint(universe, first, second, ChildAnchor(myChild, x, y, z));
    // Without a drive, the angle setters just store their values and the stiffness and damping
    // setters do nothing.
    if (!powered)
        return;
    myDriveConstraint = new Physics::AngularJoint(universe, first, second, false);
    Physics::Vec3 primary;
    Physics::Vec3 orthogonal;
    // The frame at rest, from which ApplyDriveAngles starts each time.
    myDriveConstraint->GetSecondFrame(primary, orthogonal);
    myDriveFrame[0] = FromKit(primary);
    myDriveFrame[1] = FromKit(orthogonal);
}

Cardan::~Cardan()
{
    // The drive goes before the ball joint, through a copy that Release can bind to.
    Physics::Joint* drive = myDriveConstraint;
    Release(drive);
    myDriveConstraint = nullptr;
    Release(myConstraint);
}

// Applies the angle at once, without the easing of DriveXAngle.
void Cardan::SetXAngle(float angle)
{
    myXAngle = angle;
    ApplyDriveAngles();
}

void Cardan::SetYAngle(float angle)
{
    myYAngle = angle;
    ApplyDriveAngles();
}

void Cardan::SetZAngle(float angle)
{
    myZAngle = angle;
    ApplyDriveAngles();
}

void Cardan::DriveYAngle(float target)
{
    // Covers a fraction of the remaining way per call. With a speed of 2, going from 0 to 1 passes
    // 0.5, 0.75 and 0.875. A speed of 1 would arrive in one call, and larger values are slower.
    myYAngle = myYAngle - (myYAngle - target) / myApproachSpeed;
    // Compared with the angle last applied by this method, not with the previous call, so small
    // steps add up until they matter. Smaller changes do not wake the bodies, which can then come
    // to rest.
    if (std::fabs(myAppliedYAngle - myYAngle) > myMinAngleWake)
    {
        myAppliedYAngle = myYAngle;
        ApplyDriveAngles();
    }
}

void Cardan::DriveXAngle(float target)
{
    // When the simulator collects lines, adds one from child to parent on each call, even if the
    // angle hardly changes.
    if (mySimulator->myPhysicsLines)
    {
        PhysicsLine line;
        line.myPoints.push_back(myChild->GetPosition());
        line.myPoints.push_back(myParent->GetPosition());
        std::copy(kPhysicsLineCyan, kPhysicsLineCyan + 4, line.myColour);
        mySimulator->myLines.push_back(line);
    }
    // The same easing and wake threshold as in DriveYAngle, with its own applied angle.
    myXAngle = myXAngle - (myXAngle - target) / myApproachSpeed;
    if (std::fabs(myAppliedXAngle - myXAngle) > myMinAngleWake)
    {
        myAppliedXAngle = myXAngle;
        ApplyDriveAngles();
    }
}

void Cardan::ApplyDriveAngles()
{
    if (!myDriveConstraint)
        return;
    Vector turned[2];
    // Works from the saved frame and the full angles rather than from the last result, so rounding
    // does not build up over many calls.
    TurnFrame(myDriveFrame, myXAngle, myYAngle, turned);
    myDriveConstraint->SetSecondFrame(ToKit(turned[0]), ToKit(turned[1]));
    // A new frame would have no effect on bodies at rest, so both are woken.
    myParent->Wake();
    myChild->Wake();
}

void Cardan::SetDriveStiffness(float stiffness)
{
    // Ignored for a joint that was made without power.
    if (myDriveConstraint)
        myDriveConstraint->SetStiffness(stiffness);
}

void Cardan::SetDriveDamping(float damping)
{
    if (myDriveConstraint)
        myDriveConstraint->SetDamping(damping);
}
