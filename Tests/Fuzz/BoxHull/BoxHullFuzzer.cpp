// Convex shapes of fuzzed points: eight points as they come, or the corners of a box of fuzzed
// edges, turn and place with each corner nudged by a fuzzed share of the box's size. Whatever
// the points, a shape that collides as a box has its box's corners on its hull's points and
// every hull point on a corner of its box, and points that span no volume are refused with the
// physics layer's failure, never a crash.
#include "Platform/Physics/Physics.h"
#include "Platform/Physics/PhysicsFailure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Physics::Quat;
using Physics::Vec3;

Vec3 Rotate(const Quat& q, const Vec3& v)
{
    double tx = 2.0 * (q.y * v.z - q.z * v.y);
    double ty = 2.0 * (q.z * v.x - q.x * v.z);
    double tz = 2.0 * (q.x * v.y - q.y * v.x);
    return Vec3{v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

double Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::vector<Vec3> BoxCorners(const Vec3& edges, const Physics::Pose& pose)
{
    std::vector<Vec3> corners;
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5})
            for (double z : {-0.5, 0.5})
            {
                Vec3 r = Rotate(pose.rotation, Vec3{x * edges.x, y * edges.y, z * edges.z});
                corners.push_back(Vec3{r.x + pose.position.x, r.y + pose.position.y, r.z + pose.position.z});
            }
    return corners;
}

// The nearest of the points to p.
double Nearest(const std::vector<Vec3>& points, const Vec3& p)
{
    double nearest = INFINITY;
    for (const Vec3& q : points)
        nearest = std::min(nearest, Distance(p, q));
    return nearest;
}

// Eight points from the floats: as they are, or the nudged corners of a box they describe.
bool MakePoints(const float* f, bool box, std::vector<Vec3>& points)
{
    if (!box)
    {
        for (int k = 0; k < 8; k++)
            points.push_back(Vec3{f[3 * k], f[3 * k + 1], f[3 * k + 2]});
        return true;
    }
    Vec3 edges{std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])};
    double length =
        std::sqrt(double(f[3]) * f[3] + double(f[4]) * f[4] + double(f[5]) * f[5] + double(f[6]) * f[6]);
    if (!(length > 1e-6) || !std::isfinite(length))
        return false;
    Physics::Pose pose{Vec3{f[7], f[8], f[9]},
                       Quat{f[3] / length, f[4] / length, f[5] / length, f[6] / length}};
    double size = std::max({edges.x, edges.y, edges.z});
    for (Vec3& corner : BoxCorners(edges, pose))
    {
        // Most nudges are none: a sixteenth of the byte's range moves the corner at all.
        std::size_t k = points.size();
        float nudge = std::fabs(f[10 + k]) < 1.0f ? 0.0f : f[10 + k] * 1e-4f;
        points.push_back(Vec3{static_cast<float>(corner.x + nudge * size), static_cast<float>(corner.y),
                              static_cast<float>(corner.z - nudge * size)});
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + 24 * sizeof(float))
        return 0;
    float f[24];
    std::memcpy(f, data + 1, sizeof(f));
    std::vector<Vec3> points;
    if (!MakePoints(f, data[0] & 1, points))
        return 0;
    double farthest = 0.0;
    for (const Vec3& p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return 0;
        farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    std::unique_ptr<Physics::Shape> shape;
    try
    {
        shape = Physics::Shape::MakeConvex(points);
    }
    catch (const Physics::Failure&)
    {
        return 0;
    }
    if (!shape->IsBox())
        return 0;
    const Vec3& edges = shape->GetBoxEdges();
    if (!(edges.x > 0.0 && edges.y > 0.0 && edges.z > 0.0) || !std::isfinite(edges.x + edges.y + edges.z))
        std::abort();
    // Twice what the box finder allows, for the rounding of this check's own sums.
    double within = 2.0 * (1e-5 * std::sqrt(edges.x * edges.x + edges.y * edges.y + edges.z * edges.z) +
                           1e-6 * farthest) +
                    1e-12;
    std::vector<Vec3> corners = BoxCorners(edges, shape->GetBoxPlacement());
    for (const Vec3& corner : corners)
        if (!(Nearest(shape->GetHullPoints(), corner) <= within))
            std::abort();
    for (const Vec3& p : shape->GetHullPoints())
        if (!(Nearest(corners, p) <= within))
            std::abort();
    return 0;
}
