/*
 * Builds a fixed triangle mesh for collision from an indexed mesh or a shape file. Both
 * constructors fill myPoints with scaled corners, three to a triangle, then SetPlacement moves
 * them into world terms and BuildCollision derives the triangle records, the shape and the model
 * from them. SetPlacement changes only the points and the stored placement, so a later move needs
 * BuildCollision again before collisions follow it.
 */
#include "Core/KarmaSimulator/Polysoup.h"

#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/ShapeFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// The order of the factors matters: a * b and b * a differ unless the turns share an axis.
Quatn Hamilton(const Quatn& a, const Quatn& b)
{
    return Quatn(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}
} // namespace

Polysoup::Polysoup(KarmaSimulator* simulator, const Vector& scale, const Vector& position,
                   const Quatn& orientation, const std::vector<Vector>& vertices,
                   const std::vector<int>& indices)
    : ContactObject(simulator, kPhysicsPolysoup)
{
    for (int index : indices)
    {
        // An index outside the vertex list names no vertex and is left out.
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            continue;
        Vector point;
        Vector::Multiply(point, vertices[static_cast<std::size_t>(index)], scale);
        myPoints.push_back(point);
    }
    SetPlacement(position, orientation);
    BuildCollision();
    SetStatic(true);
}

Polysoup::Polysoup(KarmaSimulator* simulator, const Vector& scale, const Vector& position,
                   const Quatn& orientation, const std::string& name)
    : ContactObject(simulator, kPhysicsPolysoup)
{
    ReadShapeFileOfType(name + kShapeFileExtension, scale, kShapeTriangleSoup, myPoints);
    SetPlacement(position, orientation);
    BuildCollision();
}

// The model goes first, while myGeometry, which it was created from, still exists; members are
// destroyed only after this body.
Polysoup::~Polysoup()
{
    DestroyModel();
}

void Polysoup::SetPlacement(const Vector& position, const Quatn& orientation)
{
    // The points already carry the old orientation, so they are turned by the new one times the
    // old one's conjugate, which is its inverse only at unit length. Going from 30 to 90 degrees
    // about one axis turns them by 60.
    Quatn r =
        Hamilton(orientation, Quatn(myOrientation.w, -myOrientation.x, -myOrientation.y, -myOrientation.z));
    for (Vector& point : myPoints)
    {
        Vector local = point - myPosition;
        local.Rotate(r);
        point = position + local;
    }
    myPosition = position;
    myOrientation = orientation;
}

void Polysoup::BuildCollision()
{
    if (myPoints.empty())
        ReleaseAssertFailed(__FILE__, __LINE__, "\"This ipf file has no myPoints\"");
    if (myPoints.size() % 3 != 0)
        ReleaseAssertFailed(__FILE__, __LINE__,
                            "floor(((float)myPoints.size())/3) == (((float)myPoints.size())/3)");
    // The old model refers to the shape and the triangles about to be replaced.
    DestroyModel();
    myTriangles.clear();
    myTriangles.reserve(myPoints.size() / 3);
    for (std::size_t k = 0; k < myPoints.size(); k += 3)
    {
        const Vector& p0 = myPoints[k];
        const Vector& p1 = myPoints[k + 1];
        const Vector& p2 = myPoints[k + 2];
        PolysoupTriangle t{};
        t.myFirst = k;
        // Corners (0,0,0), (3,0,0) and (0,3,0) give the centre (1,1,0), squared distances 2, 5 and
        // 5, and so a radius of about 2.24 that encloses the triangle.
        t.myCentre = Vector(((p0.x + p1.x) + p2.x) * 0.33333334f, ((p0.y + p1.y) + p2.y) * 0.33333334f,
                            ((p0.z + p1.z) + p2.z) * 0.33333334f);
        float largest = 0.0f;
        for (const Vector* p : {&p0, &p1, &p2})
        {
            Vector d = *p - t.myCentre;
            largest = std::max(largest, d.Dot(d));
        }
        t.myRadiusSquared = largest;
        t.myRadius = std::sqrt(largest);
        // The corner order decides which way the normal points; swapping two corners flips it.
        t.myNormal.Cross(p1 - p0, p2 - p0);
        t.myNormal.Normalise();
        myTriangles.push_back(t);
    }
    std::vector<Physics::Vec3> points;
    points.reserve(myPoints.size());
    for (const Vector& p : myPoints)
        points.push_back(Physics::Vec3{p.x, p.y, p.z});
    // Each corner has its own point, so the indices simply count up.
    std::vector<unsigned> indices(myPoints.size());
    for (std::size_t k = 0; k < indices.size(); k++)
        indices[k] = static_cast<unsigned>(k);
    myGeometry = Physics::Shape::MakeTriangleMesh(points, indices);
    // The pose adds no placement, because the points already contain position and orientation.
    SetModel(mySimulator->GetUniverse().CreateFixedModel(*myGeometry, Physics::Pose{}));
}
