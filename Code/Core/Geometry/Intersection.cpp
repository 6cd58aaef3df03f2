#include "Core/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>

namespace
{
// A determinant this small means the ray runs parallel to the triangle's plane.
constexpr float kParallelLimit = 0.000001f;

// Whether axis separates the triangle from the box, the triangle's extent on it being set by
// the two corners p and q (its third corner projects onto one of them).
bool SeparatedOn(const Vector& axis, const Vector& p, const Vector& q, const Vector& halfSize)
{
    const float a = axis.Dot(p);
    const float b = axis.Dot(q);
    const float radius =
        std::fabs(axis.x) * halfSize.x + std::fabs(axis.y) * halfSize.y + std::fabs(axis.z) * halfSize.z;
    return std::min(a, b) > radius || std::max(a, b) < -radius;
}

bool SeparatedOnBoxFace(float c0, float c1, float c2, float halfSize)
{
    return std::min({c0, c1, c2}) > halfSize || std::max({c0, c1, c2}) < -halfSize;
}
} // namespace

int IntersectRayTriangle(const Vector& origin, const Vector& direction, const Vector& a, const Vector& b,
                         const Vector& c, double& t, double& u, double& v)
{
    const Vector e1 = b - a;
    const Vector e2 = c - a;
    Vector p;
    p.Cross(direction, e2);
    const float det = e1.Dot(p);
    if (det > -kParallelLimit && det < kParallelLimit)
        return 0;

    const double inverse = 1.0 / det;
    const Vector s = origin - a;
    u = s.Dot(p) * inverse;
    // Written so that a not-a-number from the inputs is a miss rather than a hit at NaN.
    if (!(u >= 0.0 && u <= 1.0))
        return 0;

    Vector q;
    q.Cross(s, e1);
    v = direction.Dot(q) * inverse;
    if (!(v >= 0.0 && u + v <= 1.0))
        return 0;

    t = e2.Dot(q) * inverse;
    return det >= 0.0f ? 1 : -1;
}

bool IntersectBoxTriangle(const Vector& boxMin, const Vector& boxMax, const Vector& a, const Vector& b,
                          const Vector& c)
{
    const Vector centre = (boxMin + boxMax) * 0.5f;
    const Vector halfSize = (boxMax - boxMin) * 0.5f;
    const Vector triangle[3] = {a, b, c};
    return TriangleBoxOverlap(centre, halfSize, triangle);
}

bool TriangleBoxOverlap(const Vector& centre, const Vector& halfSize, const Vector triangle[3])
{
    const Vector t[3] = {triangle[0] - centre, triangle[1] - centre, triangle[2] - centre};
    const Vector edges[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
    const Vector boxAxes[3] = {Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)};

    // Edge i runs from corner i to corner i + 1, which project alike on any axis across the
    // edge; corner i and the opposite corner give the triangle's extent.
    for (int i = 0; i < 3; ++i)
    {
        for (const Vector& boxAxis : boxAxes)
        {
            Vector axis;
            axis.Cross(boxAxis, edges[i]);
            if (SeparatedOn(axis, t[i], t[(i + 2) % 3], halfSize))
                return false;
        }
    }

    if (SeparatedOnBoxFace(t[0].x, t[1].x, t[2].x, halfSize.x) ||
        SeparatedOnBoxFace(t[0].y, t[1].y, t[2].y, halfSize.y) ||
        SeparatedOnBoxFace(t[0].z, t[1].z, t[2].z, halfSize.z))
        return false;

    Vector normal;
    normal.Cross(edges[0], edges[1]);
    return PlaneBoxOverlap(normal, -normal.Dot(t[0]), halfSize);
}

bool PlaneBoxOverlap(const Vector& normal, float d, const Vector& halfSize)
{
    // The near corner lies furthest against the normal, the far corner furthest along it.
    const auto corners = [](float n, float h, float& nearCorner, float& farCorner)
    {
        nearCorner = n > 0.0f ? -h : h;
        farCorner = n > 0.0f ? h : -h;
    };
    Vector nearCorner, farCorner;
    corners(normal.x, halfSize.x, nearCorner.x, farCorner.x);
    corners(normal.y, halfSize.y, nearCorner.y, farCorner.y);
    corners(normal.z, halfSize.z, nearCorner.z, farCorner.z);
    if (normal.Dot(nearCorner) + d > 0.0f)
        return false;
    return normal.Dot(farCorner) + d >= 0.0f;
}
