/*
 * A rigid body is built here as one object that is both a contact source and a geometry, and is
 * driven through a physics model. Each constructor sets up the geometry first, then creates the
 * model from it, then registers the body with the simulator. A dynamic body keeps its model in
 * myKitBody and takes its placement from there, while a fixed one leaves myKitBody null and takes
 * its placement from the geometry's matrix. Setters for targets and held values just store state,
 * which AutoUpdate turns into forces, torques and velocities. When a target is reached AutoUpdate
 * sets a pending flag, and DoCallbacks later delivers it.
 */
#include "Core/KarmaSimulator/Body.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kNoShapeInertia = 0.4;

// The Hamilton product a ⊗ b: b applied first.
Quatn Hamilton(const Quatn& a, const Quatn& b)
{
    // Arguments go to Quatn with w first, then x, y, z.
    return Quatn(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

Physics::Vec3 ToKit(const Vector& v)
{
    return Physics::Vec3{v.x, v.y, v.z};
}

Vector FromKit(const Physics::Vec3& v)
{
    return Vector(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

Vector Axes(const Vector& v)
{
    // A mask with 1 on the axes that are in use: (0, -5, 0) gives (0, 1, 0). AutoUpdate multiplies
    // by it so that a held force or torque leaves the other axes alone.
    return Vector(v.x != 0.0f ? 1.0f : 0.0f, v.y != 0.0f ? 1.0f : 0.0f, v.z != 0.0f ? 1.0f : 0.0f);
}
} // namespace

void Body::ArrivedCallback::Detach()
{
    // The body may be gone already, or may hold a newer callback; its field is cleared only while
    // it still points here.
    if (Body* body = myBody.Get(); body && body->myArrivedCallback == this)
        body->myArrivedCallback = nullptr;
    myBody.Reset();
}

void Body::ArrivedCallback::SetBody(const GCPtr<Body>& body)
{
    // Leaves the former body first, or that one would keep a pointer to a callback that now serves
    // another body.
    if (myBody.IsValid())
        Detach();
    myBody = body;
    // Hands this callback to the body, which deletes a different one it held before.
    myBody->SetArrivedCallback(this);
}

void Body::TurnedCallback::Detach()
{
    if (Body* body = myBody.Get(); body && body->myTurnedCallback == this)
        body->myTurnedCallback = nullptr;
    myBody.Reset();
}

void Body::TurnedCallback::SetBody(const GCPtr<Body>& body)
{
    // As for arrival: the former body must let go before the new one takes over.
    if (myBody.IsValid())
        Detach();
    myBody = body;
    myBody->SetTurnedCallback(this);
}

// Shares the shape of an existing geometry. This is the constructor that lets the caller choose
// the angular damping; the others start with 0.
Body::Body(KarmaSimulator* simulator, bool dynamic, GCPtr<Geometry> geometry, double& density,
           float angularDamping)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, geometry), myDynamic(dynamic)
{
    // Needs the Geometry base to be complete, since the model is made from its shape and pose.
    CreateKitBody(density, angularDamping);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& dimensions, const Vector& position,
           const Quatn& rotation, int shape, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, dimensions, position, rotation, shape, ""),
      myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& dimensions, const Matrix& matrix, int shape,
           double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, dimensions, matrix, shape, ""),
      myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Vector& position,
           const Quatn& rotation, const std::string& fileName, double& density)
    : ContactObject(simulator, kPhysicsBody),
      Geometry(simulator, scale, position, rotation, kGeometryFile, fileName), myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Matrix& matrix,
           const std::string& fileName, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, scale, matrix, kGeometryFile, fileName),
      myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Vector& position,
           const Quatn& rotation, const std::vector<Vector>& points, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, scale, position, rotation, points),
      myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Matrix& matrix,
           const std::vector<Vector>& points, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, scale, matrix, points), myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, const Vector& position, const Quatn& rotation,
           const std::vector<GCPtr<Geometry>>& geometries, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, position, rotation, geometries),
      myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

Body::Body(KarmaSimulator* simulator, bool dynamic, Matrix matrix,
           const std::vector<GCPtr<Geometry>>& geometries, double& density)
    : ContactObject(simulator, kPhysicsBody), Geometry(simulator, matrix, geometries), myDynamic(dynamic)
{
    CreateKitBody(density, 0.0f);
    mySimulator->AddAutoBody(Self());
}

// Lets go in dependency order: the callbacks first, then the joint that refers to the model, then
// the model itself.
Body::~Body()
{
    mySimulator->RemoveAutoBody(Self());
    if (ArrivedCallback* arrived = myArrivedCallback)
    {
        // Cleared before Release, so that a Detach set off by it finds no match in this body.
        myArrivedCallback = nullptr;
        arrived->Release();
    }
    if (TurnedCallback* turned = myTurnedCallback)
    {
        myTurnedCallback = nullptr;
        turned->Release();
    }
    // The joint was built on myKitBody, so it has to go while the model still exists.
    RemoveAxisConstraint();
    DestroyModel();
    myKitBody = nullptr;
    SetInstance(nullptr);
}

GCPtr<Body> Body::Self()
{
    return GCPtr<Body>(this);
}

// Makes the model for the shape and placement that the Geometry base has set up. Density and
// damping matter for a dynamic body alone.
void Body::CreateKitBody(double density, float angularDamping)
{
    // A geometry without a shape gets a null shape, so that the dereferences below and in SetMass
    // are valid. SetMass recognises this kind and treats it apart.
    if (!myGeometry)
        myGeometry = Physics::Shape::MakeNull();
    Physics::Universe& universe = mySimulator->GetUniverse();
    Physics::Model* model;
    if (myDynamic)
    {
        model = universe.CreateDynamicModel(*myGeometry, GetPose(), static_cast<float>(density));
        model->SetLinearDamping(Config::GetValue<double>("LinearVelocityDamping", 0.0));
        model->SetAngularDamping(angularDamping);
        // The handler captures this, so the model must not outlive the body; the destructor
        // destroys it.
        model->SetMovedHandler([this] { myPlacementChanged = true; });
        // Set in this branch only, which is why the methods below check myDynamic before they use
        // myKitBody.
        myKitBody = model;
        SetModel(model);
    }
    else
    {
        model = universe.CreateFixedModel(*myGeometry, GetPose());
        model->SetFrozen(true);
        SetModel(model);
        SetStatic(true);
    }
    SetInstance(model);
}

// Reports in a fixed order: arrival, turning, contacts, then the change of location. After each of
// the first three the body may be gone, so self is tested before any member is touched again.
void Body::DoCallbacks()
{
    // A script told of an event may delete this body.
    GCPtr<PhysicsObject> self = mySelf;
    if (myArrivalPending && myArrivedCallback)
    {
        // Cleared before Fire, because afterwards this object may no longer exist to be written
        // to.
        myArrivalPending = false;
        myArrivedCallback->Fire(myMoveTarget);
        if (!self.IsValid())
            return;
    }
    if (myTurnPending && myTurnedCallback)
    {
        myTurnPending = false;
        myTurnedCallback->Fire(myTurnTarget);
        if (!self.IsValid())
            return;
    }
    ContactObject::DoCallbacks();
    if (!self.IsValid())
        return;
    // Comes last and touches no member afterwards, so no further test of self is needed.
    Geometry::NotifyLocation(false);
}

Vector Body::GetPosition()
{
    // The dynamics move the model by themselves, so its pose is the current one for a dynamic
    // body.
    if (myDynamic && myKitBody)
        return FromKit(myKitBody->GetPose().position);
    return Geometry::GetPosition();
}

Quatn Body::GetRotation()
{
    if (myDynamic && myKitBody)
    {
        Physics::Quat q = myKitBody->GetPose().rotation;
        Quatn rotation(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
                       static_cast<float>(q.z));
        // Conversion to float can leave the length slightly off 1, while Rotate and the conjugate
        // in AutoUpdate rely on a unit quaternion.
        return rotation.Normalise();
    }
    return Geometry::GetRotation();
}

// Tries a placement out: the matrix and the model are both moved, then the simulator is asked
// whether the model touches anything. If it does, both go back to the old placement and the result
// is false, so matrix and model stay in step either way.
bool Body::MoveFixed(const Matrix& placement)
{
    Matrix previous = *myTransform;
    *myTransform = placement;
    myModel->SetFrozen(false);
    // Must follow the change of the matrix, from which GetPose takes the placement.
    myModel->SetPose(GetPose());
    if (!mySimulator->IsTouchingAny(myModel, true))
    {
        myPlacementChanged = true;
        return true;
    }
    *myTransform = previous;
    myModel->SetPose(GetPose());
    myModel->SetFrozen(true);
    return false;
}

// A dynamic body is put in place without a contact test and the result is true. A fixed body goes
// through MoveFixed and may be refused.
bool Body::SetPosition(const Vector& position)
{
    if (myDynamic)
    {
        Physics::Pose pose = myKitBody->GetPose();
        pose.position = ToKit(position);
        myKitBody->SetPose(pose);
        myPlacementChanged = true;
        return true;
    }
    Matrix placement = *myTransform;
    // Points are row vectors [x y z 1], so the translation lies in the fourth row; rotation and
    // scale in the other rows are kept.
    placement.m[3][0] = position.x;
    placement.m[3][1] = position.y;
    placement.m[3][2] = position.z;
    return MoveFixed(placement);
}

bool Body::SetRotation(const Quatn& rotation)
{
    if (myDynamic)
    {
        // Starts from the current pose so that the position stays as it is.
        Physics::Pose pose = myKitBody->GetPose();
        pose.rotation = Physics::Quat{rotation.w, rotation.x, rotation.y, rotation.z};
        myKitBody->SetPose(pose);
        myPlacementChanged = true;
        return true;
    }
    Matrix placement = *myTransform;
    placement.SetRotation(rotation);
    return MoveFixed(placement);
}

Vector Body::GetLinearVelocity()
{
    // A fixed or frozen body reports zero.
    if (!myDynamic || !myKitBody || myKitBody->IsFrozen())
        return Vector();
    return FromKit(myKitBody->GetLinearVelocity());
}

Vector Body::GetAngularVelocity()
{
    if (!myDynamic || !myKitBody || myKitBody->IsFrozen())
        return Vector();
    return FromKit(myKitBody->GetAngularVelocity());
}

void Body::SetLinearVelocity(const Vector& velocity)
{
    if (!myDynamic)
        return;
    // Woken first, so that the new velocity acts on a body that was at rest.
    myKitBody->Wake();
    myKitBody->SetLinearVelocity(ToKit(velocity));
}

void Body::SetAngularVelocity(const Vector& velocity)
{
    if (!myDynamic)
        return;
    myKitBody->Wake();
    myKitBody->SetAngularVelocity(ToKit(velocity));
}

float Body::GetLinearVelocityDamping()
{
    return myDynamic ? static_cast<float>(myKitBody->GetLinearDamping()) : 0.0f;
}

void Body::SetLinearVelocityDamping(float damping)
{
    if (myDynamic)
        myKitBody->SetLinearDamping(damping);
}

float Body::GetAngularVelocityDamping()
{
    return myDynamic ? static_cast<float>(myKitBody->GetAngularDamping()) : 0.0f;
}

void Body::SetAngularVelocityDamping(float damping)
{
    if (myDynamic)
        myKitBody->SetAngularDamping(damping);
}

void Body::AddForce(const Vector& force)
{
    if (!myDynamic)
        return;
    myKitBody->Wake();
    myKitBody->AddForce(ToKit(force));
}

void Body::AddTorque(const Vector& torque)
{
    if (!myDynamic)
        return;
    myKitBody->Wake();
    myKitBody->AddTorque(ToKit(torque));
}

void Body::AddImpulse(const Vector& impulse, const Vector& position)
{
    if (!myDynamic)
        return;
    myKitBody->Wake();
    myKitBody->AddImpulse(ToKit(impulse), ToKit(position));
}

// Makes AutoUpdate set this velocity again before each step. A zero velocity ends the hold and
// also stops the body, whereas CancelConstantLinearVelocity ends the hold and lets the body drift
// on.
void Body::SetConstantLinearVelocity(const Vector& velocity)
{
    myConstantLinearVelocity = velocity;
    myHoldLinearVelocity = !(velocity == Vector());
    if (!myHoldLinearVelocity)
        SetLinearVelocity(Vector());
}

void Body::CancelConstantLinearVelocity()
{
    myConstantLinearVelocity = Vector();
    myHoldLinearVelocity = false;
}

// Zero ends the hold and stops the spin; CancelConstantAngularVelocity leaves the present spin as
// it is.
void Body::SetConstantAngularVelocity(const Vector& velocity)
{
    myConstantAngularVelocity = velocity;
    myHoldAngularVelocity = !(velocity == Vector());
    if (!myHoldAngularVelocity)
        SetAngularVelocity(Vector());
}

void Body::CancelConstantAngularVelocity()
{
    myConstantAngularVelocity = Vector();
    myHoldAngularVelocity = false;
}

void Body::SetConstantForce(const Vector& force)
{
    myConstantForce = force;
    // Axes with a zero component are not held, so other forces along them stay untouched.
    myForceAxes = Axes(force);
    myHoldForce = !(force == Vector());
}

void Body::CancelConstantForce()
{
    myConstantForce = Vector();
    // The axis mask may keep its old value, as AutoUpdate reads it only while the hold is on.
    myHoldForce = false;
}

void Body::SetConstantTorque(const Vector& torque)
{
    myConstantTorque = torque;
    myTorqueAxes = Axes(torque);
    myHoldTorque = !(torque == Vector());
}

void Body::CancelConstantTorque()
{
    myConstantTorque = Vector();
    myHoldTorque = false;
}

void Body::MoveTo(const Vector& target, const Vector& gain, float threshold)
{
    myMoveTarget = target;
    myMoveGain = gain;
    // Stored squared so that AutoUpdate can compare it with a squared distance and needs no root:
    // a threshold of 0.5 becomes 0.25, and a body 0.4 away gives 0.16 and has arrived.
    myMoveThreshold = threshold * threshold;
    // A gain of zero on all three axes switches the move off.
    myMoving = !(gain == Vector());
}

// The offset is in the body's own frame. It is turned into a world target once, here, so later
// turning of the body does not bend the move.
void Body::MoveBy(const Vector& offset, const Vector& gain, float threshold)
{
    Vector turned = offset;
    turned.Rotate(GetRotation());
    MoveTo(GetPosition() + turned, gain, threshold);
}

void Body::RotateTo(const Quatn& target, float gain, float threshold)
{
    myTurnTarget = target;
    myTurnGain = gain;
    // An angle in radians, kept as it is and not squared like the move threshold.
    myTurnThreshold = threshold;
    myTurning = gain != 0.0f;
}

void Body::RotateTowards(const Vector& point, float gain, float threshold)
{
    // The direction runs from the point to the body. It is taken once, so the target does not
    // follow if the body moves later.
    Vector d = GetPosition() - point;
    Quatn target(d);
    target.Normalise();
    RotateTo(target, gain, threshold);
}

void Body::Freeze()
{
    // Sleep is not a lasting stop: the setters for velocity, force and torque wake the body, so a
    // held velocity or an active target rouses it at the next AutoUpdate.
    if (myDynamic)
        myKitBody->Sleep();
}

void Body::Wake()
{
    if (myDynamic)
        myKitBody->Wake();
}

void Body::ConstrainAxis(const Vector& axis, double angle)
{
    if (!myDynamic)
        return;
    // Compared exactly, so (0, 0, -1) or an axis that is slightly off unit length fails the
    // assertion. Fixed bodies have returned before this.
    RELEASE_ASSERT(axis == Vector(1, 0, 0) || axis == Vector(0, 1, 0) || axis == Vector(0, 0, 1));
    // A body has one axis constraint at most; a new one replaces the old.
    RemoveAxisConstraint();
    myAxisConstraint = new Physics::ConeLimitJoint(mySimulator->GetUniverse(), myKitBody, ToKit(axis),
                                                   static_cast<float>(angle));
}

void Body::RemoveAxisConstraint()
{
    if (!myAxisConstraint)
        return;
    myAxisConstraint->Disable();
    mySimulator->GetUniverse().DestroyJoint(myAxisConstraint);
    myAxisConstraint = nullptr;
}

void Body::SetMass(float mass)
{
    if (!myDynamic)
        return;
    myKitBody->SetMass(mass);
    // When this setting is off, just the mass changes here and the inertia is not recomputed.
    if (!GetConfigBool("auto_set_inertial_tensor", true))
        return;
    double inertia[3][3] = {};
    Physics::MassProperties properties = myGeometry->GetMassProperties();
    // Also keeps the division by volume below from meeting zero.
    if (myGeometry->GetKind() == Physics::Shape::Kind::Null || properties.volume <= 0.0)
    {
        // Without a usable volume the body gets a plain diagonal: a mass of 10 gives 4 on each
        // axis.
        for (int i = 0; i < 3; i++)
            inertia[i][i] = kNoShapeInertia * mass;
    }
    else
    {
        const Physics::Vec3& c = properties.centroid;
        const double offset[3] = {c.x, c.y, c.z};
        double square = c.x * c.x + c.y * c.y + c.z * c.z;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
            {
                // Inertia per unit mass, shifted from the centroid to the body's origin by the
                // parallel axis theorem. With the centroid at (0, 2, 0) the square is 4, so a mass
                // of 3 adds 12 about x and z, and 4 - 4 = 0 about y.
                double about = properties.inertia[i][j] / properties.volume +
                               ((i == j ? square : 0.0) - offset[i] * offset[j]);
                inertia[i][j] = about * mass;
            }
    }
    myKitBody->SetInertia(inertia);
}

float Body::GetMass()
{
    return myDynamic ? static_cast<float>(myKitBody->GetMass()) : 0.0f;
}

void Body::SetFriction(const double& friction, const double& coefficient, const double& primarySlip,
                       const double& secondarySlip, const double& restitution, const double& maxAdhesiveForce)
{
    const double values[6] = {friction,      coefficient, primarySlip,
                              secondarySlip, restitution, maxAdhesiveForce};
    int material = mySimulator->CreateMaterial(true, true, values);
    SetMaterial(material);
}

// The body takes charge of the callback and deletes a different one it held. Setting the same one
// again keeps it.
void Body::SetArrivedCallback(ArrivedCallback* callback)
{
    if (myArrivedCallback && myArrivedCallback != callback)
        delete myArrivedCallback;
    // Assigned after the delete, since the old callback's destructor detaches and may clear this
    // field.
    myArrivedCallback = callback;
}

void Body::ClearArrivedCallback()
{
    // Deleting null does nothing, so this may be called without a callback.
    delete myArrivedCallback;
    myArrivedCallback = nullptr;
}

void Body::SetTurnedCallback(TurnedCallback* callback)
{
    if (myTurnedCallback && myTurnedCallback != callback)
        delete myTurnedCallback;
    myTurnedCallback = callback;
}

void Body::ClearTurnedCallback()
{
    delete myTurnedCallback;
    myTurnedCallback = nullptr;
}

// Steers, then applies the held values, first for rotation and then for translation. The order
// counts: a held velocity overrides the stop at a target, and a held force or torque is topped up
// after steering has added its share.
void Body::AutoUpdate()
{
    if (myTurning)
    {
        Quatn q = GetRotation();
        // The conjugate, which is the inverse of a unit quaternion.
        Quatn c(q.w, -q.x, -q.y, -q.z);
        // The rotation still to be made, in world axes: applied after the current rotation it
        // gives the target.
        Quatn r = Hamilton(myTurnTarget, c);
        // Rounding can push w just past 1, where acos would return NaN. A w of 0.7071 gives about
        // 1.571, a quarter turn.
        float angle = 2.0f * std::acos(std::clamp(r.w, -1.0f, 1.0f));
        Vector axis(r.x, r.y, r.z);
        axis.Normalise();
        if (myTurnThreshold < angle)
        {
            // A spring towards the target less a damping term. With gain 10, angle 0.5, mass 3,
            // damping 0.1 and a spin of 2 about the axis, that is 5 - 0.6 = 4.4.
            Vector torque = axis * (myTurnGain * angle) -
                            GetAngularVelocity() * (GetMass() * GetAngularVelocityDamping());
            AddTorque(torque);
        }
        else
        {
            myTurning = false;
            // Only noted here; DoCallbacks fires it later, when a script can safely be run.
            myTurnPending = myTurnedCallback != nullptr;
            SetAngularVelocity(Vector());
        }
    }
    if (myHoldAngularVelocity)
        SetAngularVelocity(myConstantAngularVelocity);
    if (myHoldTorque && myDynamic)
    {
        // Adds just what is missing from the torque gathered so far. To hold (0, 5, 0) with (1, 3,
        // 0) already there, the difference is (-1, 2, 0) and the mask leaves (0, 2, 0).
        Vector difference = myConstantTorque - FromKit(myKitBody->GetTorque());
        Vector torque;
        Vector::Multiply(torque, difference, myTorqueAxes);
        AddTorque(torque);
    }
    if (myMoving)
    {
        Vector d = myMoveTarget - GetPosition();
        // Both sides are squares. A distance equal to the threshold counts as arrived.
        if (myMoveThreshold < d.Dot(d))
        {
            Vector v = GetLinearVelocity();
            // An axis without gain is not steered, so its speed is left out of the damping as
            // well.
            if (myMoveGain.x == 0.0f)
                v.x = 0.0f;
            if (myMoveGain.y == 0.0f)
                v.y = 0.0f;
            if (myMoveGain.z == 0.0f)
                v.z = 0.0f;
            Vector force;
            Vector::Multiply(force, d, myMoveGain);
            AddForce(force - v * (GetMass() * GetLinearVelocityDamping()));
        }
        else
        {
            myMoving = false;
            myArrivalPending = myArrivedCallback != nullptr;
            // Stops the body on all three axes, including those without gain.
            SetLinearVelocity(Vector());
        }
    }
    if (myHoldLinearVelocity)
        SetLinearVelocity(myConstantLinearVelocity);
    if (myHoldForce && myDynamic)
    {
        // As with the torque: the move force added above counts towards the held force on the
        // masked axes.
        Vector difference = myConstantForce - FromKit(myKitBody->GetForce());
        Vector force;
        Vector::Multiply(force, difference, myForceAxes);
        AddForce(force);
    }
}
