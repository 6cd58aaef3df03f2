/*
 * Builds collision shapes with a placement and keeps the placements of an aggregate's members in
 * step with the model that carries them. Most constructors make the shape first and then set the
 * transform; one takes both over from another geometry. An aggregate's shape is built from
 * pointers to its members' shapes, so it holds on to the members and deletes them after its own
 * shape. SetInstance must have recorded the model and member numbers before NotifyLocation can
 * read member poses back.
 */
#include "Core/KarmaSimulator/Geometry.h"

#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/ShapeFile.h"

#include <algorithm>

// Matrices here keep the translation in the fourth row. A pose has only a position and a rotation,
// so scale has no place in it.
Physics::Pose PoseFromMatrix(const Matrix& matrix)
{
    Quatn q = matrix.GetRotation();
    return Physics::Pose{Physics::Vec3{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]},
                         Physics::Quat{q.w, q.x, q.y, q.z}};
}

Matrix MatrixFromPose(const Physics::Pose& pose)
{
    Matrix matrix;
    float w = static_cast<float>(pose.rotation.w);
    float x = static_cast<float>(pose.rotation.x);
    float y = static_cast<float>(pose.rotation.y);
    float z = static_cast<float>(pose.rotation.z);
    // The rows are the turned axes, for vectors multiplied from the left. A quarter turn about z
    // (w = z = 0.7071) makes the first row (0, 1, 0). The quaternion must have unit length, since
    // a length of 2 would scale the rows by 4.
    float rows[3][3] = {{w * w + x * x - y * y - z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y},
                        {2 * x * y - 2 * w * z, w * w - x * x + y * y - z * z, 2 * y * z + 2 * w * x},
                        {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, w * w - x * x - y * y + z * z}};
    for (int i = 0; i < 3; i++)
    {
        for (int j = 0; j < 3; j++)
            matrix.m[i][j] = rows[i][j];
        matrix.m[i][3] = 0.0f;
    }
    matrix.m[3][0] = static_cast<float>(pose.position.x);
    matrix.m[3][1] = static_cast<float>(pose.position.y);
    matrix.m[3][2] = static_cast<float>(pose.position.z);
    matrix.m[3][3] = 1.0f;
    return matrix;
}

Geometry::Geometry(KarmaSimulator* simulator, GCPtr<Geometry> other) : mySim(simulator)
{
    Geometry* source = other.operator->();
    if (source->mySim != mySim)
        ReleaseAssertFailed(__FILE__, __LINE__, "&mySim == &(other->mySim)");
    // Shape and placement are moved rather than copied, so deleting the source below cannot free
    // what this geometry now owns.
    myGeometry = std::move(source->myGeometry);
    myTransform = std::move(source->myTransform);
    myInstance = source->myInstance;
    myMemberIndex = source->myMemberIndex;
    myShapeCode = source->myShapeCode;
    // The members go with the shape that refers to them.
    myAggregates = std::move(source->myAggregates);
    // The source's destructor deletes the members it still lists, so its list must be surely empty
    // before it goes.
    source->myAggregates.clear();
    // The source may already be in the middle of its own deletion, which must not be started
    // twice.
    if (other.IsValid() && !other.GetRefBlock()->myDeleting)
        other.DeleteObject();
}

Geometry::Geometry(KarmaSimulator* simulator, const Vector& dimensions, const Vector& position,
                   const Quatn& rotation, int shape, const std::string& fileName)
    : mySim(simulator)
{
    CreateShape(shape, dimensions, fileName);
    SetTransform(position, rotation);
}

Geometry::Geometry(KarmaSimulator* simulator, const Vector& dimensions, const Matrix& matrix, int shape,
                   const std::string& fileName)
    : mySim(simulator)
{
    CreateShape(shape, dimensions, fileName);
    SetTransform(matrix);
}

Geometry::Geometry(KarmaSimulator* simulator, const Vector& scale, const Matrix& matrix,
                   const std::vector<Vector>& points)
    : mySim(simulator)
{
    MakeHull(scale, points);
    SetTransform(matrix);
}

Geometry::Geometry(KarmaSimulator* simulator, const Vector& scale, const Vector& position,
                   const Quatn& rotation, const std::vector<Vector>& points)
    : mySim(simulator)
{
    MakeHull(scale, points);
    SetTransform(position, rotation);
}

Geometry::Geometry(KarmaSimulator* simulator, const Vector& position, const Quatn& rotation,
                   const std::vector<GCPtr<Geometry>>& geometries)
    : mySim(simulator)
{
    MakeAggregate(geometries);
    SetTransform(position, rotation);
}

Geometry::Geometry(KarmaSimulator* simulator, const Matrix& matrix,
                   const std::vector<GCPtr<Geometry>>& geometries)
    : mySim(simulator)
{
    MakeAggregate(geometries);
    SetTransform(matrix);
}

Geometry::~Geometry()
{
    // The aggregate shape goes first because it refers to the shapes of the members deleted below.
    myGeometry.reset();
    myTransform.reset();
    for (GCPtr<Geometry>& member : myAggregates)
    {
        // A member may have been deleted on its own earlier, or be going right now; both are left
        // alone.
        if (member.IsValid() && !member.GetRefBlock()->myDeleting)
            member.DeleteObject();
    }
    myAggregates.clear();
}

Vector Geometry::GetPosition()
{
    // A geometry whose placement was taken over by another has no transform and reports the
    // default position.
    if (!myTransform)
        return Vector();
    return Vector(myTransform->m[3][0], myTransform->m[3][1], myTransform->m[3][2]);
}

Quatn Geometry::GetRotation()
{
    if (!myTransform)
        return Quatn();
    return myTransform->GetRotation();
}

void Geometry::NotifyLocation(bool force)
{
    if (!force && !myPlacementChanged)
        return;
    if (myLocationCallbacks.empty() && myAggregates.empty())
        return;
    Locatable::NotifyLocation(force);
    for (GCPtr<Geometry>& member : myAggregates)
    {
        if (!member.IsValid())
            continue;
        // The model carries the members: their placements follow it.
        if (member->myInstance && member->myTransform)
            *member->myTransform = MatrixFromPose(member->myInstance->GetMemberPose(member->myMemberIndex));
        // Writing the transform directly does not touch the member's own changed flag, so the
        // notice has to be forced to get past the check at the top.
        member->NotifyLocation(true);
    }
}

// The scale goes into the points themselves, as the placement cannot carry it. The shape code is
// left alone: a hull made through CreateShape keeps the code set there, one made from a point list
// stays at -1.
void Geometry::MakeHull(const Vector& scale, const std::vector<Vector>& points)
{
    std::vector<Physics::Vec3> scaled;
    scaled.reserve(points.size());
    for (const Vector& point : points)
    {
        Vector p;
        Vector::Multiply(p, point, scale);
        scaled.push_back(Physics::Vec3{p.x, p.y, p.z});
    }
    myGeometry = Physics::Shape::MakeConvex(scaled);
}

// The meaning of the dimensions depends on the shape: edge lengths for the box hull, a diameter
// and a length for cylinder and capsule, a vector whose length counts for the sphere.
void Geometry::CreateShape(int shape, const Vector& d, const std::string& fileName)
{
    myShapeCode = shape;
    switch (shape)
    {
    case kGeometryBox:
        myGeometry = Physics::Shape::MakeBox(Physics::Vec3{d.x, d.y, d.z});
        break;
    case kGeometrySphere:
        // All three components count: (3, 0, 4) gives 5.
        myGeometry = Physics::Shape::MakeSphere(d.Length());
        break;
    case kGeometryFile:
    {
        std::vector<Vector> points;
        ReadShapeFileOfType(fileName + kShapeFileExtension, d, kShapeConvexHull, points);
        // The dimensions already went to the reader, so the hull is made with a scale of one.
        MakeHull(Vector(1.0f, 1.0f, 1.0f), points);
        break;
    }
    case kGeometryBoxHull:
    {
        std::vector<Vector> corners;
        // Dimensions are full edge lengths, so the corners lie half of each to either side of the
        // centre: (2, 4, 6) gives eight corners at x ±1, y ±2, z ±3.
        for (float sx : {-0.5f, 0.5f})
            for (float sy : {-0.5f, 0.5f})
                for (float sz : {-0.5f, 0.5f})
                    corners.emplace_back(sx * d.x, sy * d.y, sz * d.z);
        MakeHull(Vector(1.0f, 1.0f, 1.0f), corners);
        break;
    }
    case kGeometryPlane:
        myGeometry = Physics::Shape::MakePlane();
        break;
    case kGeometryCylinder:
        // x is the diameter and z the length, while y is ignored: (2, 9, 5) passes 1 and 5.
        myGeometry = Physics::Shape::MakeCylinder(d.x / 2.0f, d.z);
        break;
    case kGeometryCapsule:
        myGeometry = Physics::Shape::MakeCapsule(d.x / 2.0f, d.z);
        break;
    // kGeometryNone and unknown codes leave the shape null, which MakeAggregate fills in when such
    // a geometry becomes a member.
    default:
        break;
    }
}

void Geometry::SetTransform(const Matrix& matrix)
{
    myTransform = std::make_unique<Matrix>(matrix);
}

void Geometry::SetTransform(const Vector& position, const Quatn& rotation)
{
    // Going through a pose gives the same matrix layout that GetPose reads back.
    myTransform = std::make_unique<Matrix>(
        MatrixFromPose(Physics::Pose{Physics::Vec3{position.x, position.y, position.z},
                                     Physics::Quat{rotation.w, rotation.x, rotation.y, rotation.z}}));
}

void Geometry::MakeAggregate(const std::vector<GCPtr<Geometry>>& geometries)
{
    std::vector<std::pair<const Physics::Shape*, Physics::Pose>> members;
    for (const GCPtr<Geometry>& member : geometries)
    {
        Geometry* g = member.operator->();
        // Aggregates are one level deep: a member may not have members of its own.
        if (!g->myAggregates.empty())
            ReleaseAssertFailed(__FILE__, __LINE__, "geometries[g]->myAggregates.empty()");
        // A member listed twice would be held twice; it counts as taken already.
        bool listed = std::find(myAggregates.begin(), myAggregates.end(), member) != myAggregates.end();
        if (g->myInstance != nullptr || listed)
            ReleaseAssertFailed(__FILE__, __LINE__, "geometries[g]->myInstance == NULL");
        // A member without a shape still gets a null one, so that it takes up a place and the
        // member numbers match the positions in myAggregates.
        if (!g->myGeometry)
            g->myGeometry = Physics::Shape::MakeNull();
        // The member's placement at this moment becomes its pose inside the aggregate, so it must
        // be given relative to the aggregate and not to the world.
        members.emplace_back(g->myGeometry.get(), g->GetPose());
        myAggregates.push_back(member);
    }
    myGeometry = Physics::Shape::MakeAggregate(members);
}

void Geometry::SetInstance(Physics::Model* model)
{
    myInstance = model;
    // The index counts members that have gone as well, because the shape was built with all of
    // them: if member 0 is gone, the next one still gets number 1.
    for (std::size_t i = 0; i < myAggregates.size(); i++)
    {
        // A member whose segment went first (an agent's parts go in any order) is passed over.
        if (!myAggregates[i].IsValid())
            continue;
        myAggregates[i]->myInstance = model;
        myAggregates[i]->myMemberIndex = static_cast<int>(i);
    }
}

Physics::Pose Geometry::GetPose() const
{
    // Without a transform the kit's default pose is returned, so callers need no check of their
    // own.
    if (!myTransform)
        return Physics::Pose{};
    return PoseFromMatrix(*myTransform);
}
