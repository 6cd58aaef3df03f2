// The Karma functions that move the bodies of an agent's segments: velocities and their
// damping, impulses, forces and torques, constants held from step to step, and the drives
// that carry a body to a position or turn it to a rotation.
#include "Core/KarmaSimulator/Body.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/KarmaArguments.h"

namespace Karma
{
namespace
{
// The product is not commutative: swapping a and b flips the sign of the cross terms, and RotateBy
// would no longer turn the body about its own axes.
Quatn Hamilton(const Quatn& a, const Quatn& b)
{
    return Quatn(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

// The motion functions that take a body and one vector, or a body alone.
template <void (Body::*Operation)(const Vector&)>
int BodyVector(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)(VectorArgument(L, 2));
    return 0;
}

template <void (Body::*Operation)()>
int BodyOnly(lua_State*)
{
    CheckArgCount(1);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)();
    return 0;
}

// The one shape here with a result: the returned 1 tells Lua to take the pushed Vector from the
// stack, where the others return 0.
template <Vector (Body::*Operation)()>
int BodyGetVector(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Body> body = Part<Body>(1);
    UserDataTypeHandler<Vector>::Push(L, ((*body).*Operation)());
    return 1;
}

template <void (Body::*Operation)(float)>
int BodyNumber(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)(FloatArgument(L, 2));
    return 0;
}

int AddImpulse(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Body> body = Part<Body>(1);
    // Read into a local because C++ leaves the evaluation order of call arguments open; argument 2
    // is thus read before argument 3.
    Vector impulse = VectorArgument(L, 2);
    body->AddImpulse(impulse, VectorArgument(L, 3));
    return 0;
}

// MoveBy and MoveTo share this shape; whether argument 2 is a distance or a place is up to the
// Body method.
template <void (Body::*Operation)(const Vector&, const Vector&, float)>
int BodyMove(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<Body> body = Part<Body>(1);
    Vector target = VectorArgument(L, 2);
    Vector gains = VectorArgument(L, 3);
    ((*body).*Operation)(target, gains, FloatArgument(L, 4));
    return 0;
}

// Two call shapes, told apart by their count: body, quaternion, strength, tolerance, or body,
// axis, degrees, strength, tolerance. The extra angle moves the last two along by one, which next
// accounts for.
int RotateTo(lua_State* L)
{
    static const int kCounts[2] = {4, 5};
    CheckArgCountOneOf(kCounts, 2);
    GCPtr<Body> body = Part<Body>(1);
    Quatn target;
    int next = 3;
    if (lua_gettop(L) == 4)
    {
        target = QuatnArgument(L, 2);
    }
    else
    {
        Vector axis = VectorArgument(L, 2);
        target.FromAxisAngle(axis, FloatArgument(L, 3) * kDegrees);
        next = 4;
    }
    float strength = FloatArgument(L, next);
    // The tolerance is in degrees, scaled like the axis angle; strength goes through unscaled.
    body->RotateTo(target, strength, FloatArgument(L, next + 1) * kDegrees);
    return 0;
}

int RotateTowards(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<Body> body = Part<Body>(1);
    Vector point = VectorArgument(L, 2);
    float strength = FloatArgument(L, 3);
    body->RotateTowards(point, strength, FloatArgument(L, 4) * kDegrees);
    return 0;
}

// Angles about z, x and y (degrees), composed onto the base as base x Rx x Ry x Rz, each factor
// only when its angle is not 0: the body turns about its own axes. A base given as argument 7
// is overwritten with the target.
int RotateBy(lua_State* L)
{
    static const int kCounts[2] = {6, 7};
    CheckArgCountOneOf(kCounts, 2);
    GCPtr<Body> body = Part<Body>(1);
    // Scripts give the angles as z, x, y, while the turns below are composed x, y, z; the table
    // does the reordering.
    float az = FloatArgument(L, 2);
    float ax = FloatArgument(L, 3);
    float ay = FloatArgument(L, 4);
    float strength = FloatArgument(L, 5);
    float tolerance = FloatArgument(L, 6);
    Quatn* given = nullptr;
    Quatn base;
    if (lua_gettop(L) == 7)
    {
        UserDataTypeHandler<Quatn>::GetArgument(L, 6, given);
        base = *given;
    }
    else
    {
        // Without a given base the turn counts from where the body is now.
        base = body->GetRotation();
    }
    const struct
    {
        float angle;
        Vector axis;
    } turns[3] = {{ax, Vector(1, 0, 0)}, {ay, Vector(0, 1, 0)}, {az, Vector(0, 0, 1)}};
    // With az = 90 and the others 0 the target is base x Rz(90) alone; with all three 0 it is the
    // base itself.
    for (const auto& turn : turns)
    {
        if (turn.angle == 0.0f)
            continue;
        Quatn factor;
        factor.FromAxisAngle(turn.axis, turn.angle * kDegrees);
        base = Hamilton(base, factor);
    }
    // Written back so that a script passing the same quaternion again adds up its turns: three
    // calls with az = 10 aim at 10, 20 and 30 degrees from the first base, however far the body
    // has lagged.
    if (given)
        *given = base;
    body->RotateTo(base, strength, tolerance * kDegrees);
    return 0;
}
} // namespace

// A new Body method whose signature matches a template needs one line here; one that takes degrees
// or a choice of arguments needs a function of its own, as the rotations do.
void AddMotionFunctions(FunctionTable& table)
{
    table["GetLinearVelocity"] = Guarded<BodyGetVector<&Body::GetLinearVelocity>>;
    table["SetLinearVelocity"] = Guarded<BodyVector<&Body::SetLinearVelocity>>;
    table["SetConstantLinearVelocity"] = Guarded<BodyVector<&Body::SetConstantLinearVelocity>>;
    table["CancelConstantLinearVelocity"] = Guarded<BodyOnly<&Body::CancelConstantLinearVelocity>>;
    table["SetLinearVelocityDamping"] = Guarded<BodyNumber<&Body::SetLinearVelocityDamping>>;
    table["GetAngularVelocity"] = Guarded<BodyGetVector<&Body::GetAngularVelocity>>;
    // The vector is handed on without the degree scaling that the rotation functions apply.
    table["SetAngularVelocity"] = Guarded<BodyVector<&Body::SetAngularVelocity>>;
    table["SetConstantAngularVelocity"] = Guarded<BodyVector<&Body::SetConstantAngularVelocity>>;
    table["CancelConstantAngularVelocity"] = Guarded<BodyOnly<&Body::CancelConstantAngularVelocity>>;
    table["SetAngularVelocityDamping"] = Guarded<BodyNumber<&Body::SetAngularVelocityDamping>>;
    table["AddImpulse"] = Guarded<AddImpulse>;
    table["AddForce"] = Guarded<BodyVector<&Body::AddForce>>;
    table["SetConstantForce"] = Guarded<BodyVector<&Body::SetConstantForce>>;
    table["CancelConstantForce"] = Guarded<BodyOnly<&Body::CancelConstantForce>>;
    table["AddTorque"] = Guarded<BodyVector<&Body::AddTorque>>;
    table["SetConstantTorque"] = Guarded<BodyVector<&Body::SetConstantTorque>>;
    table["CancelConstantTorque"] = Guarded<BodyOnly<&Body::CancelConstantTorque>>;
    table["MoveBy"] = Guarded<BodyMove<&Body::MoveBy>>;
    table["RotateBy"] = Guarded<RotateBy>;
    table["MoveTo"] = Guarded<BodyMove<&Body::MoveTo>>;
    table["RotateTo"] = Guarded<RotateTo>;
    table["RotateTowards"] = Guarded<RotateTowards>;
}
} // namespace Karma
