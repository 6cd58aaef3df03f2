#include "Core/KarmaSimulator/Polysoup.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Intersection.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/ShapeFile.h"

#include <algorithm>
#include <cmath>

std::uint32_t Polysoup::ourQueryCounter = 1;

namespace
{
constexpr int kLeafSize = 5;

float Component(const Vector& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void SetComponent(Vector& v, int axis, float value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// Per axis within the half extent plus the radius, then the squared excess beyond the
// half extents at most the radius squared.
bool SphereTouchesBox(const Vector& centre, float radius, float radiusSquared, const Vector& low,
                      const Vector& high)
{
    float excess = 0.0f;
    for (int axis = 0; axis < 3; axis++)
    {
        float half = (Component(high, axis) - Component(low, axis)) * 0.5f;
        float middle = (Component(high, axis) + Component(low, axis)) * 0.5f;
        float distance = std::fabs(Component(centre, axis) - middle);
        if (distance > half + radius)
            return false;
        if (distance > half)
            excess += (distance - half) * (distance - half);
    }
    return excess <= radiusSquared;
}

Quatn Hamilton(const Quatn& a, const Quatn& b)
{
    return Quatn(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}
} // namespace

void PolysoupTreeNode::Build(const std::vector<PolysoupTriangle*>& triangles, const Vector& low,
                             const Vector& high, int depth, const std::vector<Vector>& points)
{
    myLow = low;
    myHigh = high;
    if (depth == 0 || triangles.size() < kLeafSize)
    {
        myTriangles = triangles;
        return;
    }
    int axis = 0;
    Vector extent = high - low;
    if (extent.y > Component(extent, axis))
        axis = 1;
    if (extent.z > Component(extent, axis))
        axis = 2;
    std::vector<PolysoupTriangle*> ordered = triangles;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [axis](const PolysoupTriangle* a, const PolysoupTriangle* b)
                     { return Component(a->myCentre, axis) < Component(b->myCentre, axis); });
    float split = Component(ordered[ordered.size() / 2]->myCentre, axis);
    Vector firstHigh = high;
    SetComponent(firstHigh, axis, split);
    Vector secondLow = low;
    SetComponent(secondLow, axis, split);
    std::vector<PolysoupTriangle*> first;
    std::vector<PolysoupTriangle*> second;
    auto touches = [&](const PolysoupTriangle* t, const Vector& boxLow, const Vector& boxHigh)
    {
        if (!SphereTouchesBox(t->myCentre, t->myRadius, t->myRadiusSquared, boxLow, boxHigh))
            return false;
        return IntersectBoxTriangle(boxLow, boxHigh, points[t->myFirst], points[t->myFirst + 1],
                                    points[t->myFirst + 2]);
    };
    for (PolysoupTriangle* t : triangles)
    {
        if (touches(t, low, firstHigh))
            first.push_back(t);
        if (touches(t, secondLow, high))
            second.push_back(t);
    }
    if (first.size() == triangles.size() || second.size() == triangles.size())
    {
        myTriangles = triangles;
        return;
    }
    myFirst = std::make_unique<PolysoupTreeNode>();
    mySecond = std::make_unique<PolysoupTreeNode>();
    myFirst->Build(first, low, firstHigh, depth - 1, points);
    mySecond->Build(second, secondLow, high, depth - 1, points);
}

void PolysoupTreeNode::Collect(std::vector<const PolysoupTriangle*>& out, int& capacityLeft,
                               const PolysoupSphere& sphere, std::uint32_t query)
{
    PolysoupTreeNode* node = this;
    while (!node->IsLeaf())
    {
        if (SphereTouchesBox(sphere.myCentre, sphere.myRadius, sphere.myRadiusSquared, node->myFirst->myLow,
                             node->myFirst->myHigh))
            node->myFirst->Collect(out, capacityLeft, sphere, query);
        if (!SphereTouchesBox(sphere.myCentre, sphere.myRadius, sphere.myRadiusSquared, node->mySecond->myLow,
                              node->mySecond->myHigh))
            return;
        node = node->mySecond.get();
    }
    for (PolysoupTriangle* t : node->myTriangles)
    {
        if (t->myStamp == query)
            continue;
        Vector d = t->myCentre - sphere.myCentre;
        if (t->myRadiusSquared + sphere.myRadiusSquared < d.Dot(d))
            continue;
        t->myStamp = query;
        if (capacityLeft > 0)
        {
            out.push_back(t);
            capacityLeft--;
        }
        else
        {
            TraceRelease("max triangle count is too low, inaccurate polysoup collisions");
        }
    }
}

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
    std::uint16_t type = ReadShapeFile(name + kShapeFileExtension, scale, myPoints);
    if (type != kShapeTriangleSoup)
        ReleaseAssertFailed(__FILE__, __LINE__, "\"IPF shape type is not a triangle soup\"");
    SetPlacement(position, orientation);
    BuildCollision();
}

Polysoup::~Polysoup()
{
    DestroyModel();
    myTree.reset();
}

void Polysoup::SetPlacement(const Vector& position, const Quatn& orientation)
{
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
        t.myNormal.Cross(p1 - p0, p2 - p0);
        t.myNormal.Normalise();
        t.myStamp = 0;
        myTriangles.push_back(t);
    }
    Vector low;
    Vector high;
    Vector::Average(myPoints, low, high);
    std::vector<PolysoupTriangle*> all;
    for (PolysoupTriangle& t : myTriangles)
        all.push_back(&t);
    myTree = std::make_unique<PolysoupTreeNode>();
    myTree->Build(all, low, high, kTreeDepth, myPoints);
    myGeometry = Physics::Shape::MakeTriangleList(Physics::Vec3{low.x, low.y, low.z},
                                                  Physics::Vec3{high.x, high.y, high.z}, kMaxTriangles, this);
    SetModel(mySimulator->GetUniverse().CreateFixedModel(*myGeometry, Physics::Pose{}));
}

int Polysoup::GetTriangles(Physics::Triangle* buffer, int capacity, const Physics::Vec3& centre,
                           double radius)
{
    float r = static_cast<float>(radius);
    PolysoupSphere sphere{
        r * r, r,
        Vector(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z))};
    std::uint32_t query = ++ourQueryCounter;
    std::vector<const PolysoupTriangle*> found;
    int capacityLeft = std::min(capacity, kMaxTriangles);
    myTree->Collect(found, capacityLeft, sphere, query);
    auto toKit = [](const Vector& v) { return Physics::Vec3{v.x, v.y, v.z}; };
    int count = 0;
    for (const PolysoupTriangle* t : found)
    {
        buffer[count++] = Physics::Triangle{
            {toKit(myPoints[t->myFirst]), toKit(myPoints[t->myFirst + 1]), toKit(myPoints[t->myFirst + 2])},
            toKit(t->myNormal)};
    }
    return count;
}
