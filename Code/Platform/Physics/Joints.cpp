/*
 * Builds every joint kind from ODE joints, small helper bodies and angular motors. Each
 * constructor creates its ODE joints through Attach, in an order that later calls index, and the
 * base Joint destroys them together with the helpers. Joints that need work ahead of a step enter
 * the universe's pre-step list through StepBefore. There, PreStep reads the current poses, turns
 * the misalignment of two stored frames into a motor velocity and softness, and hands these to the
 * motor, while RefreshSoftness fits ball and fixed rows to the mass they carry. A null body stands
 * for the world throughout.
 */
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsFailure.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Physics
{
namespace
{
// Helper bodies carry the kinematic chains of the point-on-line and point-on-plane joints;
// their mass is this fraction of the first body's.
constexpr double kHelperMassFraction = 0.01;
// Stiffnesses from this value up, infinity included, count as hard both in SpringRates and in the
// two SetLimits.
constexpr double kHard = 1e30;
// Hard stops take almost no softness, so that the strongest motor cannot bend them open, and
// correct a reached stop at this fraction per step.
constexpr double kHardStopSoftness = 1e-9;
constexpr double kHardStopCorrection = 0.8;

Quat BodyRotation(dBodyID body)
{
    if (!body)
        return Quat{};
    // ODE stores quaternions with the scalar part first, which is the order Quat is filled in
    // here.
    const dReal* q = dBodyGetQuaternion(body);
    return Quat{q[0], q[1], q[2], q[3]};
}

// Two unit vectors that make a right-handed frame with the unit vector n.
void Perpendiculars(const Vec3& n, Vec3& u, Vec3& v)
{
    // The cross product needs a second axis well away from n. Below 0.6 in x the x axis is far
    // enough; otherwise n.y is at most 0.8 and the y axis will do, so the product is never shorter
    // than 0.6. For n = (1, 0, 0) the y axis is taken, giving u = (0, 0, 1) and v = (0, -1, 0).
    Vec3 other = std::fabs(n.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = Normalised(Cross(n, other));
    v = Cross(n, u);
}

// Makes a light body that only links two ODE joints. Its mass follows that of the body given, so a
// body of mass 50 gets a helper of 0.5, and with no body it is the bare fraction, 0.01. The caller
// must add it to myHelpers, or nothing here destroys it.
dBodyID MakeHelper(dWorldID world, dBodyID like, const Vec3& position)
{
    dBodyID helper = dBodyCreate(world);
    dMass m;
    double mass = kHelperMassFraction;
    if (like)
    {
        dBodyGetMass(like, &m);
        mass = m.mass * kHelperMassFraction;
    }
    dMassSetSphereTotal(&m, mass, 1.0);
    dBodySetMass(helper, &m);
    // With gravity on, the helper's own weight would hang on the joints it links.
    dBodySetGravityMode(helper, 0);
    dBodySetPosition(helper, position.x, position.y, position.z);
    return helper;
}

// The rates of a spring of the stiffness and damping as a correction fraction and a
// softness. "Hard" values take the world's correction and the softness of hard stops: at the
// world's softness a hard drive would be a spring that lets a heavy limb swing past its target.
void SpringRates(dWorldID world, double h, double stiffness, double damping, double& erp, double& cfm)
{
    // A stiffness near the largest float stands for a hard constraint, as an infinite one.
    if (std::isinf(stiffness) || std::isinf(damping) || stiffness >= kHard)
    {
        erp = dWorldGetERP(world);
        cfm = kHardStopSoftness;
        return;
    }
    // With h = 0.01, stiffness 1000 and damping 10 the denominator is 20, so half the error is
    // corrected per step at a softness of 0.05. Infinite values had to leave above, since here
    // they would divide infinity by infinity.
    double denominator = h * stiffness + damping;
    // With neither stiffness nor damping there is nothing to divide by. The row then corrects no
    // error and is left very soft. The negated test also catches a NaN.
    if (!(denominator > 0.0))
    {
        erp = 0.0;
        cfm = 1.0;
        return;
    }
    erp = h * stiffness / denominator;
    cfm = 1.0 / denominator;
}

// ODE names the parameters of each motor axis separately; these three tables are indexed by the
// same row number, 0 to 2.
const int kVelocity[3] = {dParamVel, dParamVel2, dParamVel3};
const int kForce[3] = {dParamFMax, dParamFMax2, dParamFMax3};
const int kSoftness[3] = {dParamCFM, dParamCFM2, dParamCFM3};
} // namespace

// Rejects a joint between two things that cannot move, then registers with the universe. The
// derived constructor attaches the ODE joints only after this has run, so no row's softness can be
// set here; the universe is just told that the jointed groups have changed.
Joint::Joint(Universe& universe, Kind kind, Model* first, Model* second)
    : myUniverse(&universe), myKind(kind), myFirst(first), mySecond(second)
{
    bool moves = (first && first->IsDynamic()) || (second && second->IsDynamic());
    if (!moves)
        Physics::Fail("Physics: a joint needs a dynamic body");
    universe.myJoints.insert(this);
    universe.SoftnessChanged();
}

// Destroys the ODE joints before the helper bodies they hold, so that no joint is left attached to
// a body that is gone. The two models are not owned and stay untouched.
Joint::~Joint()
{
    for (dJointID joint : myJoints)
        dJointDestroy(joint);
    for (dBodyID helper : myHelpers)
        dBodyDestroy(helper);
    if (myStepsBefore)
        myUniverse->ForgetPreStep(this);
    myUniverse->myJoints.erase(this);
    myUniverse->SoftnessChanged();
}

// Enters the joint in the universe's pre-step list. The joints here that pass false have no
// PreStep of their own but hold a ball or fixed row, whose softness depends on the mass of the
// jointed group. Hinges and sliders have neither, and do not call this.
void Joint::StepBefore(bool everyStep)
{
    myStepsBefore = true;
    myStepsEveryStep = everyStep;
    // Read before the push, so that it is this joint's own slot: with three joints listed it
    // becomes 3.
    myPreStepIndex = myUniverse->myPreStepJoints.size();
    myUniverse->myPreStepJoints.push_back(this);
}

// Null both for a missing model and for a static one, which has no ODE body; ODE takes null as the
// world. The model's destructor clears myFirst, so a joint that outlives its model ends up here
// with null too.
dBodyID Joint::FirstBody() const
{
    return myFirst ? myFirst->myBody : nullptr;
}

dBodyID Joint::SecondBody() const
{
    return mySecond ? mySecond->myBody : nullptr;
}

// Takes ownership of the ODE joint and fixes its place in myJoints, which other methods rely on:
// the single-joint kinds use front(), and SkeletalJoint finds its motor at index 1. Anchors and
// axes are set after this call, because ODE stores them relative to the attached bodies.
dJointID Joint::Attach(dJointID joint, dBodyID a, dBodyID b)
{
    dJointAttach(joint, a, b);
    myJoints.push_back(joint);
    return joint;
}

// A row's softness follows the load it may carry: every body jointed together with its own,
// helpers included; a row on no dynamic body keeps the unit softness.
void Joint::RefreshSoftness()
{
    // Records which state of the universe these values belong to, so that a later change can be
    // told from it.
    mySoftnessGeneration = myUniverse->mySoftnessGeneration;
    double epsilon = myUniverse->myEpsilon;
    for (dJointID joint : myJoints)
    {
        int type = dJointGetType(joint);
        // Only ball and fixed rows are scaled by mass; sliders and hinges keep what they have, and
        // motors get their softness in PreStep.
        if (type != dJointTypeBall && type != dJointTypeFixed)
            continue;
        dBodyID a = dJointGetBody(joint, 0);
        dBodyID b = dJointGetBody(joint, 1);
        // A kinematic body, such as PathJoint's helper, is not the load, so the other end is asked
        // for its group. A heavier group gets a harder row: at an epsilon of 1e-5, a group of mass
        // 50 gives 2e-7.
        double mass = myUniverse->GroupMass(a && !dBodyIsKinematic(a) ? a : b);
        double softness = mass > 0.0 ? epsilon / mass : epsilon;
        if (type == dJointTypeBall)
            dJointSetBallParam(joint, dParamCFM, softness);
        else
            dJointSetFixedParam(joint, dParamCFM, softness);
    }
}

void Joint::Enable()
{
    myEnabled = true;
    for (dJointID joint : myJoints)
        dJointEnable(joint);
}

// A disabled ODE joint stays attached and keeps its anchors and axes, so Enable can bring it back
// without building it again.
void Joint::Disable()
{
    myEnabled = false;
    for (dJointID joint : myJoints)
        dJointDisable(joint);
}

BallJoint::BallJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor)
    : Joint(universe, Kind::Ball, first, second)
{
    StepBefore(false);
    dJointID joint = Attach(dJointCreateBall(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    dJointSetBallAnchor(joint, anchor.x, anchor.y, anchor.z);
}

HingeJoint::HingeJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor, const Vec3& axis)
    : Joint(universe, Kind::Hinge, first, second)
{
    dJointID joint = Attach(dJointCreateHinge(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    dJointSetHingeAnchor(joint, anchor.x, anchor.y, anchor.z);
    // A zero axis has no direction to turn about, so the hinge falls back to z.
    Vec3 a = Length(axis) > 0.0 ? axis : Vec3{0, 0, 1};
    dJointSetHingeAxis(joint, a.x, a.y, a.z);
}

// Stops bounce by the restitution and are either springs or hard, as the stiffness decides. The
// angles are measured as in GetAngle, from the pose in which the hinge was built.
void HingeJoint::SetLimits(double lower, double upper, double stiffness, double restitution)
{
    dJointID joint = myJoints.front();
    // Both stops are opened first so that no new stop is ever paired with an old one. Going from
    // 0..1 straight to 2..3, the lower stop of 2 would for a moment lie above the old upper stop
    // of 1.
    dJointSetHingeParam(joint, dParamLoStop, -dInfinity);
    dJointSetHingeParam(joint, dParamHiStop, dInfinity);
    dJointSetHingeParam(joint, dParamLoStop, lower);
    dJointSetHingeParam(joint, dParamHiStop, upper);
    dJointSetHingeParam(joint, dParamBounce, restitution);
    if (stiffness < kHard)
    {
        // The softness is the inverse of stiffness times step: 1000 at a step of 0.01 gives 0.1.
        // The floor keeps a zero stiffness from dividing by zero and leaves a stop that hardly
        // resists. The step size is the one in force at this call.
        dJointSetHingeParam(joint, dParamStopCFM, 1.0 / std::max(stiffness * myUniverse->myStepSize, 1e-12));
        return;
    }
    dJointSetHingeParam(joint, dParamStopCFM, kHardStopSoftness);
    dJointSetHingeParam(joint, dParamStopERP, kHardStopCorrection);
}

// A force of zero switches the ODE motor off, and negative forces are raised to that.
void HingeJoint::SetMotor(double velocity, double maxForce)
{
    dJointID joint = myJoints.front();
    dJointSetHingeParam(joint, dParamVel, velocity);
    dJointSetHingeParam(joint, dParamFMax, std::max(maxForce, 0.0));
}

// Zero is the relative pose at the moment the constructor set the axis.
double HingeJoint::GetAngle() const
{
    return dJointGetHingeAngle(myJoints.front());
}

SliderJoint::SliderJoint(Universe& universe, Model* first, Model* second, const Vec3& axis)
    : Joint(universe, Kind::Slider, first, second)
{
    dJointID joint = Attach(dJointCreateSlider(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    // Without a usable direction the slider runs along x.
    Vec3 a = Length(axis) > 0.0 ? axis : Vec3{1, 0, 0};
    dJointSetSliderAxis(joint, a.x, a.y, a.z);
}

// Works as the hinge's limits do, with distances along the axis in place of angles: the stops are
// opened before the new pair is set, and stiffness chooses between a spring and a hard stop.
void SliderJoint::SetLimits(double lower, double upper, double stiffness, double restitution)
{
    dJointID joint = myJoints.front();
    dJointSetSliderParam(joint, dParamLoStop, -dInfinity);
    dJointSetSliderParam(joint, dParamHiStop, dInfinity);
    dJointSetSliderParam(joint, dParamLoStop, lower);
    dJointSetSliderParam(joint, dParamHiStop, upper);
    dJointSetSliderParam(joint, dParamBounce, restitution);
    if (stiffness < kHard)
    {
        dJointSetSliderParam(joint, dParamStopCFM, 1.0 / std::max(stiffness * myUniverse->myStepSize, 1e-12));
        return;
    }
    dJointSetSliderParam(joint, dParamStopCFM, kHardStopSoftness);
    dJointSetSliderParam(joint, dParamStopERP, kHardStopCorrection);
}

// Measured along the axis from where the bodies stood when the constructor set it.
double SliderJoint::GetPosition() const
{
    return dJointGetSliderPosition(myJoints.front());
}

FixedJoint::FixedJoint(Universe& universe, Model* first, Model* second)
    : Joint(universe, Kind::Fixed, first, second)
{
    StepBefore(false);
    dJointID joint = Attach(dJointCreateFixed(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    // Stores the present relative pose as the one to hold, so the bodies must already be in place.
    dJointSetFixed(joint);
}

PointOnLineJoint::PointOnLineJoint(Universe& universe, Model* first, Model* second, const Vec3& point,
                                   const Vec3& direction)
    : Joint(universe, Kind::PointOnLine, first, second)
{
    StepBefore(false);
    // The helper slides along a line fixed in the second body, and the ball pins the first body's
    // point to the helper. The first body may thus move along the line and turn freely, but cannot
    // leave the line. The helper is sized after the first body, or after the second when the first
    // is static.
    dBodyID helper = MakeHelper(universe.GetWorld(), FirstBody() ? FirstBody() : SecondBody(), point);
    myHelpers.push_back(helper);
    Vec3 d = Length(direction) > 0.0 ? direction : Vec3{1, 0, 0};
    dJointID slider = Attach(dJointCreateSlider(universe.GetWorld(), nullptr), helper, SecondBody());
    dJointSetSliderAxis(slider, d.x, d.y, d.z);
    dJointID ball = Attach(dJointCreateBall(universe.GetWorld(), nullptr), FirstBody(), helper);
    dJointSetBallAnchor(ball, point.x, point.y, point.z);
}

PointOnPlaneJoint::PointOnPlaneJoint(Universe& universe, Model* first, Model* second, const Vec3& point,
                                     const Vec3& normal)
    : Joint(universe, Kind::PointOnPlane, first, second)
{
    StepBefore(false);
    Vec3 n = Length(normal) > 0.0 ? Normalised(normal) : Vec3{1, 0, 0};
    Vec3 u;
    Vec3 v;
    // The two vectors span the plane, so a slider along each reaches every point of it while
    // motion along n stays blocked.
    Perpendiculars(n, u, v);
    dBodyID like = FirstBody() ? FirstBody() : SecondBody();
    dBodyID along = MakeHelper(universe.GetWorld(), like, point);
    dBodyID across = MakeHelper(universe.GetWorld(), like, point);
    myHelpers.push_back(along);
    myHelpers.push_back(across);
    // The chain runs from the second body through along and across to the first body. Each helper
    // adds one direction of sliding, and the ball at the end leaves the first body free to turn.
    dJointID outer = Attach(dJointCreateSlider(universe.GetWorld(), nullptr), along, SecondBody());
    dJointSetSliderAxis(outer, u.x, u.y, u.z);
    dJointID inner = Attach(dJointCreateSlider(universe.GetWorld(), nullptr), across, along);
    dJointSetSliderAxis(inner, v.x, v.y, v.z);
    dJointID ball = Attach(dJointCreateBall(universe.GetWorld(), nullptr), FirstBody(), across);
    dJointSetBallAnchor(ball, point.x, point.y, point.z);
}

// Holds the relative orientation of two bodies, or with primaryFree only the direction of the
// primary axis. Stiffness and damping start infinite, which SpringRates treats as hard.
AngularJoint::AngularJoint(Universe& universe, Model* first, Model* second, bool primaryFree,
                           const Vec3& axis)
    : Joint(universe, Kind::Angular, first, second), myPrimaryFree(primaryFree),
      myStiffness(std::numeric_limits<double>::infinity()), myDamping(std::numeric_limits<double>::infinity())
{
    StepBefore();
    dJointID motor = Attach(dJointCreateAMotor(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    dJointSetAMotorMode(motor, dAMotorUser);
    // With the primary axis free, one row fewer is used, and no row resists the twist about that
    // axis.
    dJointSetAMotorNumAxes(motor, primaryFree ? 2 : 3);
    Vec3 primary = Length(axis) > 0.0 ? Normalised(axis) : Vec3{1, 0, 0};
    Vec3 orthogonal;
    Vec3 unused;
    // A primary along x is paired with y, where Perpendiculars would have returned z.
    if (Dot(primary, Vec3{1, 0, 0}) > 0.999999)
        orthogonal = Vec3{0, 1, 0};
    else
        Perpendiculars(primary, orthogonal, unused);
    Quat q1 = BodyRotation(FirstBody());
    Quat q2 = BodyRotation(SecondBody());
    // The same world axes are stored in each body's own frame. They coincide now, so the pose at
    // construction is the rest pose with zero error, and PreStep turns them back into world space
    // to see how far they have parted.
    myFirstPrimary = Rotate(Conjugate(q1), primary);
    myFirstOrthogonal = Rotate(Conjugate(q1), orthogonal);
    mySecondPrimary = Rotate(Conjugate(q2), primary);
    mySecondOrthogonal = Rotate(Conjugate(q2), orthogonal);
}

void AngularJoint::GetSecondFrame(Vec3& primary, Vec3& orthogonal) const
{
    primary = mySecondPrimary;
    orthogonal = mySecondOrthogonal;
}

// Changes the orientation the joint aims for, since PreStep drives the two frames together. A
// primary without length leaves the old frame in place.
void AngularJoint::SetSecondFrame(const Vec3& primary, const Vec3& orthogonal)
{
    Vec3 p = Normalised(primary);
    if (Length(p) <= 0.0)
        return;
    // Removes the part of the orthogonal along the primary: for p = (1, 0, 0), an orthogonal of
    // (1, 1, 0) becomes (0, 1, 0). If next to nothing remains, the two were parallel and any
    // perpendicular is taken.
    Vec3 o = Sub(orthogonal, Scale(p, Dot(orthogonal, p)));
    if (Length(o) <= 1e-9)
    {
        Vec3 unused;
        Perpendiculars(p, o, unused);
    }
    mySecondPrimary = p;
    mySecondOrthogonal = Normalised(o);
}

namespace
{
// The small rotation that would carry the second frame (a2, b2) onto the first (a1, b1).
Vec3 FrameError(const Vec3& a1, const Vec3& b1, const Vec3& a2, const Vec3& b2)
{
    // Each pair of matching axes adds a cross product, and half their sum is the rotation axis
    // scaled by the sine of the angle. If the first frame is turned by 0.1 about z from the
    // second, the x and y pairs each give 0.0998 and the z pair 0, so the error is 0.0998 along z.
    Vec3 c1 = Cross(a1, b1);
    Vec3 c2 = Cross(a2, b2);
    return Scale(Add(Add(Cross(a2, a1), Cross(b2, b1)), Cross(c2, c1)), 0.5);
}

// Sets motor row i to turn the error about the axis away at the spring's rates. The motor
// drives the first attached body's turn relative to the second; reversed is set when the
// second body was attached first (the first was the world).
void SetSpringRow(dJointID motor, int i, const Vec3& axis, const Vec3& error, double erp, double cfm,
                  double h, bool reversed = false)
{
    // The axis is given in world space (the 0), so it has to be set anew for each step as the
    // bodies turn.
    dJointSetAMotorAxis(motor, i, 0, axis.x, axis.y, axis.z);
    // The error carries the second frame onto the first, so the first body must turn the opposite
    // way, hence the minus sign. With erp 0.2, h 0.01 and an error of 0.1 about the axis, the
    // target is -2 radians per second.
    dJointSetAMotorParam(motor, kVelocity[i], (reversed ? erp : -erp) / h * Dot(error, axis));
    // The force is unlimited, so the softness alone decides how far the row yields.
    dJointSetAMotorParam(motor, kForce[i], dInfinity);
    dJointSetAMotorParam(motor, kSoftness[i], cfm);
}
} // namespace

void AngularJoint::PreStep(double h)
{
    // Both models may have gone or lost their bodies, which leaves nothing to turn.
    if (!FirstBody() && !SecondBody())
        return;
    dJointID motor = myJoints.front();
    Quat q1 = BodyRotation(FirstBody());
    Quat q2 = BodyRotation(SecondBody());
    Vec3 a1 = Rotate(q1, myFirstPrimary);
    Vec3 b1 = Rotate(q1, myFirstOrthogonal);
    Vec3 a2 = Rotate(q2, mySecondPrimary);
    Vec3 b2 = Rotate(q2, mySecondOrthogonal);
    Vec3 error;
    Vec3 axes[3];
    int count;
    if (myPrimaryFree)
    {
        // This error is perpendicular to a1, so the two axes built around a1 cover all of it, and
        // a twist about the primary does not enter.
        error = Cross(a2, a1);
        Perpendiculars(Normalised(a1), axes[0], axes[1]);
        count = 2;
    }
    else
    {
        error = FrameError(a1, b1, a2, b2);
        // The error is a world vector, so the three world axes resolve it completely.
        axes[0] = Vec3{1, 0, 0};
        axes[1] = Vec3{0, 1, 0};
        axes[2] = Vec3{0, 0, 1};
        count = 3;
    }
    double erp;
    double cfm;
    SpringRates(myUniverse->GetWorld(), h, myStiffness, myDamping, erp, cfm);
    for (int i = 0; i < count; i++)
        SetSpringRow(motor, i, axes[i], error, erp, cfm, h);
}

SkeletalJoint::SkeletalJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor,
                             const Vec3& primary, const Vec3& orthogonal, const SoftLimits& limits)
    : Joint(universe, Kind::Skeletal, first, second), myLimits(limits)
{
    StepBefore();
    // The ball must be attached before the motor, because PreStep addresses the motor as
    // myJoints[1].
    dJointID ball = Attach(dJointCreateBall(universe.GetWorld(), nullptr), FirstBody(), SecondBody());
    dJointSetBallAnchor(ball, anchor.x, anchor.y, anchor.z);
    // The motor goes on the dynamic body first, so that it never has the world in first place.
    dJointID motor = FirstBody()
                         ? Attach(dJointCreateAMotor(universe.GetWorld(), nullptr), FirstBody(), SecondBody())
                         : Attach(dJointCreateAMotor(universe.GetWorld(), nullptr), SecondBody(), nullptr);
    dJointSetAMotorMode(motor, dAMotorUser);
    dJointSetAMotorNumAxes(motor, 3);
    Vec3 p = Length(primary) > 0.0 ? Normalised(primary) : Vec3{1, 0, 0};
    Vec3 o = Sub(orthogonal, Scale(p, Dot(orthogonal, p)));
    if (Length(o) <= 1e-9)
    {
        Vec3 unused;
        Perpendiculars(p, o, unused);
    }
    o = Normalised(o);
    Quat q1 = BodyRotation(FirstBody());
    Quat q2 = BodyRotation(SecondBody());
    myFirstPrimary = Rotate(Conjugate(q1), p);
    myFirstOrthogonal = Rotate(Conjugate(q1), o);
    mySecondPrimary = Rotate(Conjugate(q2), p);
    mySecondOrthogonal = Rotate(Conjugate(q2), o);
}

// The ball stays a constraint at the world's rates: the soft limits bend and twist the joint,
// they never let its two ends part.
void SkeletalJoint::PreStep(double h)
{
    double erp;
    double cfm;
    dWorldID world = myUniverse->GetWorld();
    Quat q1 = BodyRotation(FirstBody());
    Quat q2 = BodyRotation(SecondBody());
    Vec3 a1 = Rotate(q1, myFirstPrimary);
    Vec3 b1 = Rotate(q1, myFirstOrthogonal);
    Vec3 error = FrameError(a1, b1, Rotate(q2, mySecondPrimary), Rotate(q2, mySecondOrthogonal));
    // The rows follow the first body's frame, so that twist, radial and swing keep their own
    // stiffness whichever way the body faces. The second axis is squared against the first again
    // to remove rounding.
    Vec3 twist = Normalised(a1);
    Vec3 orthogonal = Normalised(Sub(b1, Scale(twist, Dot(b1, twist))));
    Vec3 third = Cross(twist, orthogonal);
    // When the first body is the world, the constructor put the motor on the second body, and the
    // target velocities must change sign.
    bool reversed = !FirstBody();
    // Each SpringRates call overwrites erp and cfm, so it has to stand directly before the row
    // that uses them.
    SpringRates(world, h, myLimits.twistStiffness, myLimits.twistDamping, erp, cfm);
    SetSpringRow(myJoints[1], 0, twist, error, erp, cfm, h, reversed);
    SpringRates(world, h, myLimits.radialStiffness, myLimits.radialDamping, erp, cfm);
    SetSpringRow(myJoints[1], 1, orthogonal, error, erp, cfm, h, reversed);
    SpringRates(world, h, myLimits.swingStiffness, myLimits.swingDamping, erp, cfm);
    SetSpringRow(myJoints[1], 2, third, error, erp, cfm, h, reversed);
}

// Keeps an axis of the body within halfAngle of a fixed world axis. That body axis is the one
// lying along the world axis at construction, so the body starts at the centre of the cone.
ConeLimitJoint::ConeLimitJoint(Universe& universe, Model* body, const Vec3& worldAxis, double halfAngle)
    : Joint(universe, Kind::ConeLimit, body, nullptr), myWorldAxis(Normalised(worldAxis)),
      myHalfAngle(halfAngle)
{
    if (!FirstBody())
        Physics::Fail("Physics: a cone limit holds a dynamic body");
    StepBefore();
    dJointID motor = Attach(dJointCreateAMotor(universe.GetWorld(), nullptr), FirstBody(), nullptr);
    dJointSetAMotorMode(motor, dAMotorUser);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, 1, 0, 0);
    // With no force the motor is idle; PreStep gives it an axis and a force only while the body is
    // outside the cone.
    dJointSetAMotorParam(motor, dParamFMax, 0.0);
    myBodyAxis = Rotate(Conjugate(BodyRotation(FirstBody())), myWorldAxis);
}

void ConeLimitJoint::PreStep(double h)
{
    if (!FirstBody())
        return;
    dJointID motor = myJoints.front();
    Vec3 axis = Rotate(BodyRotation(FirstBody()), myBodyAxis);
    // Rounding can push the dot product just past 1, for which acos would return NaN.
    double angle = std::acos(std::clamp(Dot(axis, myWorldAxis), -1.0, 1.0));
    Vec3 away = Cross(myWorldAxis, axis);
    // Inside the cone the motor is released. It is also released when the two axes are parallel or
    // opposite, where the cross product gives no axis to turn about.
    if (angle <= myHalfAngle || Length(away) <= 1e-12)
    {
        dJointSetAMotorParam(motor, dParamFMax, 0.0);
        return;
    }
    away = Normalised(away);
    dJointSetAMotorAxis(motor, 0, 0, away.x, away.y, away.z);
    double erp = dWorldGetERP(myUniverse->GetWorld());
    // A positive turn about away opens the angle. Outward spin counts as zero, and inward spin is
    // kept, so that the motor does not slow a body already returning.
    double rate = std::min(Dot(myFirst->GetAngularVelocity(), away), 0.0);
    // For a half angle of 0.5, an angle of 0.6, erp 0.2 and h 0.01 the correction is -2; a body
    // already returning at -1 is given -3.
    dJointSetAMotorParam(motor, dParamVel, rate - erp / h * (angle - myHalfAngle));
    dJointSetAMotorParam(motor, dParamFMax, dInfinity);
}

// Ties the first body to a helper that SetPoint and SetVelocity move along. The first model is
// read at once and must not be null.
PathJoint::PathJoint(Universe& universe, Model* first, Model* second)
    : Joint(universe, Kind::Path, first, second)
{
    StepBefore();
    Vec3 position = first->GetPose().position;
    dBodyID helper = dBodyCreate(universe.GetWorld());
    // A kinematic body moves by its set velocity and is not pushed back by the ball, so the path
    // leads and the body follows.
    dBodySetKinematic(helper);
    dBodySetPosition(helper, position.x, position.y, position.z);
    myHelpers.push_back(helper);
    dJointID ball = Attach(dJointCreateBall(universe.GetWorld(), nullptr), FirstBody(), helper);
    dJointSetBallAnchor(ball, position.x, position.y, position.z);
    // With a second model the point is kept in that model's frame, otherwise in world space.
    // SetPoint expects the same frame.
    myPoint = mySecond ? Rotate(Conjugate(mySecond->GetPose().rotation),
                                Sub(position, mySecond->GetPose().position))
                       : position;
}

void PathJoint::SetPoint(const Vec3& point)
{
    myPoint = point;
    myDirty = true;
    // Run at once, so the helper has moved before the next step or query.
    PreStep(myUniverse->myStepSize);
}

void PathJoint::SetVelocity(const Vec3& velocity)
{
    myVelocity = velocity;
    myDirty = true;
    PreStep(myUniverse->myStepSize);
}

// Between two settings the point moves on by its velocity, so that the sub-steps of one
// world step do not pull it back.
void PathJoint::PreStep(double)
{
    // Without a second model the helper travels on by its own velocity and needs placing only
    // after a change. With one, the target is worked out every time, because that model may have
    // moved.
    if (!myDirty && !mySecond)
        return;
    myDirty = false;
    dBodyID helper = myHelpers.front();
    Vec3 point = myPoint;
    Vec3 velocity = myVelocity;
    if (mySecond)
    {
        Pose pose = mySecond->GetPose();
        point = Add(pose.position, Rotate(pose.rotation, myPoint));
        velocity = Add(Rotate(pose.rotation, myVelocity), mySecond->GetLinearVelocity());
    }
    dBodySetPosition(helper, point.x, point.y, point.z);
    // The velocity makes the ball carry the body along with the helper, where a position alone
    // would act only through error correction.
    dBodySetLinearVel(helper, velocity.x, velocity.y, velocity.z);
}
} // namespace Physics
