/*
 * Joins a shape to ODE: one collision geom for each primitive in it and, for a dynamic model, a
 * body that carries them. The constructor works out mass and inertia, creates the body, and then
 * lets AddGeoms flatten the shape into geoms and PlaceGeoms position those that no body moves.
 * Geoms, offsets, box placements and plane flags lie in parallel arrays under one index. The pose
 * of a dynamic model is read from its ODE body, that of a static one from myPose. Joints, the
 * universe and other models hold plain pointers to a model, which its destructor has to clear.
 */
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsFailure.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <cmath>

namespace Physics
{
namespace
{
// The inertia factor of a body whose shape has no volume: that of a ball of radius 1.
constexpr double kNoVolumeInertia = 0.4;

// Tests the three leading minors, which for a symmetric matrix are all positive exactly when it is
// positive definite. A NaN fails the comparisons, and the last test stops an infinite determinant.
bool IsPositiveDefinite(const double m[3][3])
{
    double d1 = m[0][0];
    double d2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    double d3 = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return d1 > 0.0 && d2 > 0.0 && d3 > 0.0 && std::isfinite(d3);
}

// The centre of mass goes to the body's origin, where ODE requires it, so the inertia must be
// taken about that origin. Only the upper triangle of the tensor is read.
void SetBodyMass(dBodyID body, double mass, const double inertia[3][3])
{
    dMass m;
    dMassSetZero(&m);
    dMassSetParameters(&m, mass, 0.0, 0.0, 0.0, inertia[0][0], inertia[1][1], inertia[2][2], inertia[0][1],
                       inertia[0][2], inertia[1][2]);
    dBodySetMass(body, &m);
}

// Divides the adjugate by the determinant. A singular matrix gives all zeros, with which
// AddImpulse leaves the spin unchanged.
void Invert(const double m[3][3], double out[3][3])
{
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double f = det != 0.0 ? 1.0 / det : 0.0;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * f;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * f;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * f;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * f;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * f;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * f;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * f;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * f;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * f;
}

// The comparison is exact. A pose that is off by rounding counts as a real offset, which costs
// some work but gives the same placement.
bool IsIdentity(const Pose& pose)
{
    const Vec3& p = pose.position;
    const Quat& q = pose.rotation;
    return p.x == 0.0 && p.y == 0.0 && p.z == 0.0 && q.w == 1.0 && q.x == 0.0 && q.y == 0.0 && q.z == 0.0;
}

// Makes the geom in no space, at its default placement; AddGeoms adds it to the space and places
// it. Shapes without a primitive of their own give null.
dGeomID CreatePrimitive(const Shape& shape)
{
    const Vec3& size = shape.GetSize();
    switch (shape.GetKind())
    {
    case Shape::Kind::Box:
        return dCreateBox(nullptr, size.x, size.y, size.z);
    case Shape::Kind::Sphere:
        return dCreateSphere(nullptr, size.x);
    case Shape::Kind::Capsule:
        return dCreateCapsule(nullptr, size.x, size.z);
    case Shape::Kind::Plane:
        // Starts as the plane z = 0. PlaceGeoms sets the real equation.
        return dCreatePlane(nullptr, 0.0, 0.0, 1.0, 0.0);
    case Shape::Kind::Cylinder:
        return dCreateCylinder(nullptr, size.x, size.z);
    // A hull collides as the mesh of its faces, unless it is a box: the library's convex
    // colliders give one contact point per pair, on which a body resting on a face rocks and
    // drifts, where its box colliders give every corner that bears.
    case Shape::Kind::Convex:
        if (shape.IsBox())
        {
            const Vec3& edges = shape.GetBoxEdges();
            return dCreateBox(nullptr, edges.x, edges.y, edges.z);
        }
        return dCreateTriMesh(nullptr, shape.GetMeshData()->myData, nullptr, nullptr, nullptr);
    case Shape::Kind::TriangleMesh:
        // The geom refers to the shape's mesh data without owning it, so that data must outlive
        // the geom.
        return dCreateTriMesh(nullptr, shape.GetMeshData()->myData, nullptr, nullptr, nullptr);
    case Shape::Kind::HeightGrid:
        // The last argument makes the field placeable, which positioning it later depends on.
        return dCreateHeightfield(nullptr, shape.GetHeightData()->myData, 1);
    case Shape::Kind::Null:
    case Shape::Kind::Aggregate:
        break;
    }
    return nullptr;
}
} // namespace

static_assert(sizeof(Vec3) == 3 * sizeof(dReal), "hull points are handed over as an array of reals");

// The pose's rotation is normalised before use. A model that is not dynamic skips the mass work
// and has no body.
Model::Model(Universe& universe, const Shape& shape, const Pose& pose, double density, bool dynamic)
    : myUniverse(&universe), myPose(Pose{pose.position, Normalised(pose.rotation)})
{
    if (dynamic)
    {
        MassProperties properties = shape.GetMassProperties();
        double inertia[3][3] = {};
        double mass = properties.volume * density;
        if (properties.volume > 0.0)
        {
            double shift[3][3];
            // The shape's inertia is about its centroid, but the body turns about its origin, so
            // the parallel-axis term is added before scaling by density.
            ParallelAxis(properties.centroid, properties.volume, shift);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    inertia[i][j] = (properties.inertia[i][j] + shift[i][j]) * density;
        }
        // A shape without volume takes the density itself as its mass: density 5 gives mass 5 and
        // 2 on the inertia's diagonal. If only the inertia is unusable, the mass found from the
        // volume is kept.
        if (!(mass > 0.0) || !IsPositiveDefinite(inertia))
        {
            if (!(mass > 0.0))
                mass = density;
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    inertia[i][j] = i == j ? kNoVolumeInertia * mass : 0.0;
        }
        if (!std::isfinite(mass))
            Physics::Fail("Physics: a dynamic body needs a finite mass");
        myBody = dBodyCreate(universe.myWorld);
        SetBodyMass(myBody, mass, inertia);
        dBodySetData(myBody, this);
        dBodySetPosition(myBody, myPose.position.x, myPose.position.y, myPose.position.z);
        const Quat& q = myPose.rotation;
        const dReal quaternion[4] = {q.w, q.x, q.y, q.z};
        dBodySetQuaternion(myBody, quaternion);
    }
    // Must follow the creation of the body, because AddGeoms binds the geoms to it.
    AddGeoms(shape, Pose{});
    PlaceGeoms();
}

Model::~Model()
{
    // Joints outlive the models they hold. With the pointer cleared, their FirstBody or SecondBody
    // returns null, which they treat as the world.
    for (Joint* joint : myUniverse->myJoints)
    {
        if (joint->myFirst == this)
            joint->myFirst = nullptr;
        if (joint->mySecond == this)
            joint->mySecond = nullptr;
    }
    // Each disabled pair is listed on both sides, so the other model's entry must go, or it would
    // be left pointing at a destroyed model.
    for (const Model* other : myDisabledWith)
    {
        std::vector<const Model*>& theirs = other->myDisabledWith;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    }
    if (myBody)
        myUniverse->ForgetBody(this);
    myUniverse->myModels.erase(this);
    for (dGeomID geom : myGeoms)
    {
        // The mark is kept by geom handle, so it has to go before the handle is freed and can be
        // used again.
        ForgetHullGeom(geom);
        dGeomDestroy(geom);
    }
    // Destroying an ODE body does not destroy its geoms, which is why they were destroyed one by
    // one above.
    if (myBody)
        dBodyDestroy(myBody);
}

// Either list can answer, because a pair is entered in both.
bool Model::IsPairDisabled(const Model* other) const
{
    // Each list holds a body's few jointed neighbours; the shorter one is searched.
    const std::vector<const Model*>& mine = myDisabledWith;
    const std::vector<const Model*>& theirs = other->myDisabledWith;
    if (mine.size() <= theirs.size())
        return std::find(mine.begin(), mine.end(), other) != mine.end();
    return std::find(theirs.begin(), theirs.end(), this) != theirs.end();
}

// Walks nested aggregates depth first, combining the offsets on the way down. The order in which
// geoms are added here is the index that GetMemberPose takes; a null shape adds none and so takes
// no index.
void Model::AddGeoms(const Shape& shape, const Pose& offset)
{
    if (shape.GetKind() == Shape::Kind::Aggregate)
    {
        for (const auto& member : shape.GetMembers())
            AddGeoms(*member.first, Compose(offset, member.second));
        return;
    }
    dGeomID geom = CreatePrimitive(shape);
    if (!geom)
        return;
    Pose placement = offset;
    // ODE centres a height field on its own frame, while the grid starts at its corner, so the
    // geom needs this extra placement.
    if (shape.GetKind() == Shape::Kind::HeightGrid)
        placement = Compose(offset, HeightGridPlacement(*shape.GetHeightData()));
    Pose box;
    // A hull that is really a box collides as one, and the box has a frame of its own within the
    // hull. That frame is remembered so that GetMemberPose can take it out again.
    if (shape.IsBox() && !IsIdentity(shape.GetBoxPlacement()))
    {
        box = shape.GetBoxPlacement();
        placement = Compose(offset, box);
    }
    dGeomSetData(geom, this);
    if (shape.GetKind() == Shape::Kind::Convex)
        MarkHullGeom(geom);
    dSpaceAdd(myUniverse->mySpace, geom);
    // An ODE plane has no position or rotation and cannot be attached to a body, so it is placed
    // through its equation instead.
    bool worldGeom = shape.GetKind() == Shape::Kind::Plane;
    if (myBody && !worldGeom)
    {
        dGeomSetBody(geom, myBody);
        // A geom without an offset shares its body's placement; one with an offset, even a
        // null one, has its own worked out again every step.
        if (!IsIdentity(placement))
        {
            dGeomSetOffsetPosition(geom, placement.position.x, placement.position.y, placement.position.z);
            const dReal quaternion[4] = {placement.rotation.w, placement.rotation.x, placement.rotation.y,
                                         placement.rotation.z};
            dGeomSetOffsetQuaternion(geom, quaternion);
        }
    }
    // The four arrays must grow together, since every reader uses one index for all of them.
    myGeoms.push_back(geom);
    myOffsets.push_back(placement);
    myBoxPlacements.push_back(box);
    myWorldGeoms.push_back(worldGeom);
}

// Positions the geoms that no body carries: all those of a static model, and planes. ODE moves the
// rest with their body.
void Model::PlaceGeoms()
{
    for (std::size_t i = 0; i < myGeoms.size(); i++)
    {
        if (myBody && !myWorldGeoms[i])
            continue;
        Pose world = Compose(myPose, myOffsets[i]);
        if (myWorldGeoms[i])
        {
            Vec3 normal = Rotate(world.rotation, Vec3{0, 0, 1});
            // A plane is the set of points whose dot product with the normal equals the last
            // value. Unrotated and placed at z = 2, it gets the normal (0, 0, 1) and the value 2.
            dGeomPlaneSetParams(myGeoms[i], normal.x, normal.y, normal.z, Dot(normal, world.position));
            continue;
        }
        dGeomSetPosition(myGeoms[i], world.position.x, world.position.y, world.position.z);
        const dReal quaternion[4] = {world.rotation.w, world.rotation.x, world.rotation.y, world.rotation.z};
        dGeomSetQuaternion(myGeoms[i], quaternion);
    }
}

Pose Model::GetPose() const
{
    // Once the world has stepped, myPose is out of date for a dynamic model, so only static ones
    // use it.
    if (!myBody)
        return myPose;
    const dReal* q = dBodyGetQuaternion(myBody);
    return Pose{ToVec3(dBodyGetPosition(myBody)), Quat{q[0], q[1], q[2], q[3]}};
}

// Moves the model outright; its velocities stay as they were.
void Model::SetPose(const Pose& pose)
{
    myPose = Pose{pose.position, Normalised(pose.rotation)};
    if (myBody)
    {
        dBodySetPosition(myBody, myPose.position.x, myPose.position.y, myPose.position.z);
        const dReal quaternion[4] = {myPose.rotation.w, myPose.rotation.x, myPose.rotation.y,
                                     myPose.rotation.z};
        dBodySetQuaternion(myBody, quaternion);
    }
    PlaceGeoms();
}

Pose Model::GetMemberPose(int member) const
{
    // An index outside the list gives the pose of the whole model.
    if (member < 0 || member >= static_cast<int>(myGeoms.size()))
        return GetPose();
    // ODE keeps no placement for a plane, so its pose is put together from the stored offset.
    if (myWorldGeoms[member])
        return Compose(GetPose(), myOffsets[member]);
    dQuaternion q;
    dGeomGetQuaternion(myGeoms[member], q);
    Pose geom{ToVec3(dGeomGetPosition(myGeoms[member])), Quat{q[0], q[1], q[2], q[3]}};
    const Pose& box = myBoxPlacements[member];
    if (IsIdentity(box))
        return geom;
    // Multiplies by the inverse of the box placement to get from the box's frame back to the
    // hull's. With an unrotated box at (1, 0, 0) in the hull, a geom found at (5, 0, 0) means the
    // hull is at (4, 0, 0).
    Quat back = Conjugate(box.rotation);
    return Compose(geom, Pose{Scale(Rotate(back, box.position), -1.0), back});
}

void Model::GetBounds(Vec3& low, Vec3& high) const
{
    Pose pose = GetPose();
    // A model without geoms has just its position as bounds. Otherwise the first geom replaces
    // that point, so an origin lying away from the shape does not widen the box.
    low = high = pose.position;
    bool first = true;
    for (dGeomID geom : myGeoms)
    {
        dReal box[6];
        dGeomGetAABB(geom, box);
        if (first)
        {
            low = Vec3{box[0], box[2], box[4]};
            high = Vec3{box[1], box[3], box[5]};
            first = false;
            continue;
        }
        low = Vec3{std::min(low.x, box[0]), std::min(low.y, box[2]), std::min(low.z, box[4])};
        high = Vec3{std::max(high.x, box[1]), std::max(high.y, box[3]), std::max(high.z, box[5])};
    }
}

// A static model has no body and reports zero here, as it does for spin, force and torque; the
// matching setters ignore it.
Vec3 Model::GetLinearVelocity() const
{
    return myBody ? ToVec3(dBodyGetLinearVel(myBody)) : Vec3{};
}

Vec3 Model::GetAngularVelocity() const
{
    return myBody ? ToVec3(dBodyGetAngularVel(myBody)) : Vec3{};
}

void Model::SetLinearVelocity(const Vec3& v)
{
    if (myBody)
        dBodySetLinearVel(myBody, v.x, v.y, v.z);
}

void Model::SetAngularVelocity(const Vec3& w)
{
    if (myBody)
        dBodySetAngularVel(myBody, w.x, w.y, w.z);
}

Vec3 Model::GetForce() const
{
    return myBody ? ToVec3(dBodyGetForce(myBody)) : Vec3{};
}

Vec3 Model::GetTorque() const
{
    return myBody ? ToVec3(dBodyGetTorque(myBody)) : Vec3{};
}

// Forces and torques add up in ODE until the next step uses and clears them, unlike AddImpulse,
// which changes the velocity at once.
void Model::AddForce(const Vec3& f)
{
    if (myBody)
        dBodyAddForce(myBody, f.x, f.y, f.z);
}

void Model::AddTorque(const Vec3& t)
{
    if (myBody)
        dBodyAddTorque(myBody, t.x, t.y, t.z);
}

// Changes both velocities at once, as if struck at the given world point. An impulse of (0, 0, 10)
// on mass 2 adds 5 to the z velocity; struck 1 along x from the centre, it has the moment (0, -10,
// 0), which the inverse inertia turns into spin.
void Model::AddImpulse(const Vec3& impulse, const Vec3& point)
{
    if (!myBody)
        return;
    dMass m;
    dBodyGetMass(myBody, &m);
    Vec3 v = Add(GetLinearVelocity(), Scale(impulse, 1.0 / m.mass));
    dBodySetLinearVel(myBody, v.x, v.y, v.z);
    double local[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            local[i][j] = m.I[i * 4 + j];
    Pose pose = GetPose();
    double world[3][3];
    // The tensor is stored in the body's frame, but the moment and the spin are in world space, so
    // it is rotated before being inverted.
    RotateTensor(pose.rotation, local, world);
    double inverse[3][3];
    Invert(world, inverse);
    Vec3 t = Cross(Sub(point, pose.position), impulse);
    Vec3 w = GetAngularVelocity();
    w.x += inverse[0][0] * t.x + inverse[0][1] * t.y + inverse[0][2] * t.z;
    w.y += inverse[1][0] * t.x + inverse[1][1] * t.y + inverse[1][2] * t.z;
    w.z += inverse[2][0] * t.x + inverse[2][1] * t.y + inverse[2][2] * t.z;
    dBodySetAngularVel(myBody, w.x, w.y, w.z);
}

double Model::GetMass() const
{
    if (!myBody)
        return 0.0;
    dMass m;
    dBodyGetMass(myBody, &m);
    return m.mass;
}

// The check comes first, so a bad mass fails for a static model too. Only the mass changes and the
// inertia stays as it was. Joint softness is derived from the mass of jointed groups, so the
// universe must be told.
void Model::SetMass(double mass)
{
    if (!(mass > 0.0) || !std::isfinite(mass))
        Physics::Fail("Physics: a body's mass must be a positive number, got %g", mass);
    if (!myBody)
        return;
    dMass m;
    dBodyGetMass(myBody, &m);
    m.mass = mass;
    dBodySetMass(myBody, &m);
    myUniverse->SoftnessChanged();
}

// Takes the tensor in the body's own frame, about its origin, and keeps the mass.
void Model::SetInertia(const double inertia[3][3])
{
    if (!IsPositiveDefinite(inertia))
        Physics::Fail("Physics: an inertia tensor must be positive definite");
    if (myBody)
        SetBodyMass(myBody, GetMass(), inertia);
}

void Model::Wake()
{
    if (myBody)
        dBodyEnable(myBody);
}

void Model::Sleep()
{
    if (myBody)
        dBodyDisable(myBody);
}

// A static model is never awake.
bool Model::IsAwake() const
{
    return myBody && dBodyIsEnabled(myBody);
}
} // namespace Physics
