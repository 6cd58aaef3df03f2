#include "Platform/Physics/BoxHull.h"

#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Physics
{
namespace
{
// Hull points come from floats, each off its place by up to 6e-8 of its distance from the
// frame's origin: a corner counts as on its place within a hundred-thousandth of the box's
// diagonal and a millionth of its distance from the origin. Edges as square as kSquare (the cosine of
// their angle) may be a box's: the corners decide.
constexpr double kSquare = 1.5e-3;
constexpr double kOnCorner = 1e-5;
constexpr double kFloatPlace = 1e-6;

// The rotation whose matrix has the columns x, y, z (orthonormal, right-handed).
Quat FromColumns(const Vec3& x, const Vec3& y, const Vec3& z)
{
    const double m[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    double trace = m[0][0] + m[1][1] + m[2][2];
    Quat q;
    if (trace > 0.0)
    {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q = Quat{0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        q = Quat{(m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    }
    else if (m[1][1] > m[2][2])
    {
        double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        q = Quat{(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s};
    }
    else
    {
        double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        q = Quat{(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s};
    }
    return Normalised(q);
}

double Component(const Vec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Unit length by division, which leaves an axis-aligned direction exact.
Vec3 Unit(const Vec3& v)
{
    double length = Length(v);
    return Vec3{v.x / length, v.y / length, v.z / length};
}

// The three edges from the first point to its neighbours: of the seven lines to the other
// points of a box, only its edges are at right angles to each other, all three, and add up to
// the line to the farthest corner. False when no three are.
bool FindEdges(const std::vector<Vec3>& points, double tolerance, std::array<Vec3, 3>& edges)
{
    std::array<Vec3, 7> lines;
    std::array<double, 7> lengths;
    std::size_t farthest = 0;
    for (std::size_t k = 1; k < 8; k++)
    {
        lines[k - 1] = Sub(points[k], points[0]);
        lengths[k - 1] = Length(lines[k - 1]);
        if (!(lengths[k - 1] > 0.0))
            return false;
        if (lengths[k - 1] > lengths[farthest])
            farthest = k - 1;
    }
    auto square = [&](std::size_t i, std::size_t k)
    { return std::fabs(Dot(lines[i], lines[k])) <= kSquare * lengths[i] * lengths[k]; };
    for (std::size_t i = 0; i < 7; i++)
        for (std::size_t j = i + 1; j < 7; j++)
        {
            if (!square(i, j))
                continue;
            for (std::size_t k = j + 1; k < 7; k++)
            {
                Vec3 sum = Add(Add(lines[i], lines[j]), lines[k]);
                if (square(i, k) && square(j, k) && Length(Sub(sum, lines[farthest])) <= tolerance)
                {
                    edges = {lines[i], lines[j], lines[k]};
                    return true;
                }
            }
        }
    return false;
}
} // namespace

bool FindBoxForm(const std::vector<Vec3>& points, const std::vector<std::vector<unsigned>>& faces,
                 BoxForm& box)
{
    if (points.size() != 8 || faces.size() != 12)
        return false;
    double diagonal = 0.0;
    double farthest = 0.0;
    for (const Vec3& p : points)
    {
        diagonal = std::max(diagonal, Length(Sub(p, points[0])));
        farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    double tolerance = kOnCorner * diagonal + kFloatPlace * farthest;
    std::array<Vec3, 3> edges;
    if (!FindEdges(points, tolerance, edges))
        return false;
    // The axes from the edges, the longest first: a direction taken from a long edge is the
    // surest, and the others are squared to it.
    std::sort(edges.begin(), edges.end(), [](const Vec3& a, const Vec3& b) { return Length(a) > Length(b); });
    std::vector<Vec3> axes;
    axes.push_back(Unit(edges[0]));
    axes.push_back(Unit(Sub(edges[1], Scale(axes[0], Dot(edges[1], axes[0])))));
    axes.push_back(Cross(axes[0], axes[1]));
    // The box's x and y along the axes nearest the frame's own x and y, pointing their way, so
    // that a box lined up with its frame takes no turn at all.
    std::array<Vec3, 3> frame;
    for (int target = 0; target < 2; target++)
    {
        auto nearest =
            std::max_element(axes.begin(), axes.end(),
                             [&](const Vec3& a, const Vec3& b)
                             { return std::fabs(Component(a, target)) < std::fabs(Component(b, target)); });
        frame[target] = Component(*nearest, target) < 0.0 ? Scale(*nearest, -1.0) : *nearest;
        axes.erase(nearest);
    }
    frame[2] = Cross(frame[0], frame[1]);
    double low[3];
    double high[3];
    for (int axis = 0; axis < 3; axis++)
    {
        low[axis] = high[axis] = Dot(points[0], frame[axis]);
        for (const Vec3& p : points)
        {
            low[axis] = std::min(low[axis], Dot(p, frame[axis]));
            high[axis] = std::max(high[axis], Dot(p, frame[axis]));
        }
    }
    // Every vertex on a corner, and every corner taken once.
    unsigned corners = 0;
    for (const Vec3& p : points)
    {
        unsigned corner = 0;
        for (int axis = 0; axis < 3; axis++)
        {
            double along = Dot(p, frame[axis]);
            if (std::fabs(along - high[axis]) <= tolerance)
                corner |= 1u << axis;
            else if (!(std::fabs(along - low[axis]) <= tolerance))
                return false;
        }
        corners |= 1u << corner;
    }
    if (corners != 0xffu || !(high[0] - low[0] > tolerance) || !(high[1] - low[1] > tolerance) ||
        !(high[2] - low[2] > tolerance))
        return false;
    box.myEdges = Vec3{high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    Vec3 centre{0, 0, 0};
    for (int axis = 0; axis < 3; axis++)
        centre = Add(centre, Scale(frame[axis], 0.5 * (low[axis] + high[axis])));
    box.myPlacement = Pose{centre, FromColumns(frame[0], frame[1], frame[2])};
    return true;
}
} // namespace Physics
