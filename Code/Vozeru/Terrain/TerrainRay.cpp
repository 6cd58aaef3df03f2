/*
 * Finds where a ray first strikes the terrain by walking the grid cells beneath it instead of
 * testing every triangle. RayCast takes the first cell from RayEnter, tests that cell's two
 * triangles, and lets RayStep choose the next cell until there is a hit or the walk leaves the
 * grid. The parameter t counts in lengths of direction, which is not normalised here, so the fixed
 * thresholds apply to its raw components.
 */
#include "Vozeru/Terrain/TerrainMap.h"

#include <algorithm>
#include <cmath>

namespace
{
// The search rectangle and each cell's box reach this far beyond their edges, so that a ray
// along a grid line is not lost between two cells.
constexpr float kEdgeMargin = 0.01f;
// Direction components in (-kFlat, kFlat] do not move the walk along their axis.
constexpr float kFlat = 0.001f;
// Compared with the dot product of an unnormalised triangle normal and the direction, so the
// cut-off depends on triangle area and direction length as well as on angle.
constexpr float kParallel = 1e-5f;
// Accepts points slightly outside a triangle, so that rounding does not make a ray on a shared
// edge miss both neighbours.
constexpr float kBarycentricSlack = 0.001f;

bool IsFlat(float component)
{
    return component > -kFlat && component <= kFlat;
}

// trunc(value) clamped to 0..last; not-a-number gives 0.
int CellIndex(double value, int last)
{
    if (!(value >= 0.0))
        return 0;
    // The limit is tested before the cast, because converting a double beyond the range of int is
    // undefined.
    return value >= static_cast<double>(last) ? last : static_cast<int>(value);
}

Vector Cross(const Vector& a, const Vector& b)
{
    Vector result;
    result.Cross(a, b);
    return result;
}
} // namespace

// Meets the ray with the triangle's plane, then accepts the point by its weights towards b and c.
// The outputs are written only on success, and t may be negative, so callers must reject hits
// behind the origin themselves.
bool RayTriangleIntersect(const Vector& origin, const Vector& direction, const Vector& a, const Vector& b,
                          const Vector& c, float& t, float& u, float& v, Vector& hit, Vector& normal)
{
    Vector e1 = b - a;
    Vector e2 = c - a;
    Vector n = Cross(e1, e2);
    float facing = n.Dot(direction);
    // Written as a negated test so that not-a-number is refused too. A triangle without area has a
    // zero normal and also ends here, before the divisions below.
    if (!(std::fabs(facing) >= kParallel))
        return false;
    Vector offset = origin - a;
    float along = -n.Dot(offset) / facing;
    Vector p = offset + along * direction;
    float ee = e1.Dot(e1);
    float ef = e1.Dot(e2);
    float ff = e2.Dot(e2);
    float pe = p.Dot(e1);
    float pf = p.Dot(e2);
    // Solves p = weightB * e1 + weightC * e2 from dot products. With e1 = (1, 0, 0), e2 = (0, 0,
    // 1) and p = (0.25, 0, 0.5), k is 1 and the weights are 0.25 and 0.5.
    float k = 1.0f / (ee * ff - ef * ef);
    float weightB = (pe * ff - pf * ef) * k;
    float weightC = (pf * ee - pe * ef) * k;
    if (!(weightB >= -kBarycentricSlack && weightC >= -kBarycentricSlack &&
          weightB + weightC <= 1.0f + kBarycentricSlack))
        return false;
    n.Normalise();
    t = along;
    u = weightB;
    v = weightC;
    hit = origin + along * direction;
    normal = n;
    return true;
}

// Corner order is (x, z), (x+1, z), (x, z+1), (x+1, z+1), which RayCast's triangles rely on. Both
// ix + 1 and iz + 1 must be grid points.
void TerrainMap::GetCellCorners(int ix, int iz, Vector corners[4]) const
{
    const Vector& s = myGrid.scale;
    auto point = [&](int x, int z)
    {
        return Vector(myOrigin.x + static_cast<float>(x) * s.x, myOrigin.y + HeightOf(x, z),
                      myOrigin.z + static_cast<float>(z) * s.z);
    };
    corners[0] = point(ix, iz);
    corners[1] = point(ix + 1, iz);
    corners[2] = point(ix, iz + 1);
    corners[3] = point(ix + 1, iz + 1);
}

bool TerrainMap::RayEnter(const Vector& origin, const Vector& direction, int& ix, int& iz) const
{
    const Vector& s = myGrid.scale;
    const float lowX = myOrigin.x - kEdgeMargin;
    const float highX = myOrigin.x + static_cast<float>(myGrid.width) * s.x + kEdgeMargin;
    const float lowZ = myOrigin.z - kEdgeMargin;
    const float highZ = myOrigin.z + static_cast<float>(myGrid.height) * s.z + kEdgeMargin;

    // The parameter at which the ray reaches the near edge of one axis, for an origin outside
    // the rectangle on that axis; false when it moves away (or not at all) along it.
    auto edge = [](float o, float d, float low, float high, bool& outside, float& at)
    {
        outside = false;
        if (o < low)
        {
            if (d <= 0.0f)
                return false;
            outside = true;
            at = (low - o) / d;
        }
        else if (o >= high)
        {
            if (d >= 0.0f)
                return false;
            outside = true;
            at = (high - o) / d;
        }
        return true;
    };
    bool outsideX = false;
    bool outsideZ = false;
    float atX = 0.0f;
    float atZ = 0.0f;
    if (!edge(origin.x, direction.x, lowX, highX, outsideX, atX) ||
        !edge(origin.z, direction.z, lowZ, highZ, outsideZ, atZ))
        return false;
    float enter = 0.0f;
    if (outsideX)
        enter = atX;
    // With both axes outside, the later crossing counts, since only then has the ray passed both
    // near edges: atX = 3 and atZ = 5 enter at 5.
    if (outsideZ && (!outsideX || atZ > atX))
        enter = atZ;
    Vector entry = origin + enter * direction;
    // The last cell starts at the second to last point, so a width of 5 allows cells 0 to 3.
    // Clamping also absorbs the margin around the rectangle.
    ix = CellIndex((static_cast<double>(entry.x) - myOrigin.x) / s.x, static_cast<int>(myGrid.width) - 2);
    iz = CellIndex((static_cast<double>(entry.z) - myOrigin.z) / s.z, static_cast<int>(myGrid.height) - 2);
    return true;
}

bool TerrainMap::RayStep(const Vector& origin, const Vector& direction, int& ix, int& iz) const
{
    const Vector& s = myGrid.scale;
    bool flatX = IsFlat(direction.x);
    bool flatZ = IsFlat(direction.z);
    // A ray that is nearly vertical stays over its first cell, so there is no next cell to try.
    if (flatX && flatZ)
        return false;
    int stepX = direction.x > 0.0f ? 1 : -1;
    int stepZ = direction.z > 0.0f ? 1 : -1;
    if (flatZ)
        ix += stepX;
    else if (flatX)
        iz += stepZ;
    else
    {
        // The cell border the ray is heading for, pushed out by the margin. With scale 1 and the
        // terrain at 0, a ray from x = 0.5, z = 0.2 in cell (0, 0) along (1, ·, 1) gets atX = 0.51
        // and atZ = 0.81, so it steps in x.
        float farX = direction.x > 0.0f ? static_cast<float>(ix + 1) * s.x + myOrigin.x + kEdgeMargin
                                        : static_cast<float>(ix) * s.x + myOrigin.x - kEdgeMargin;
        float farZ = direction.z > 0.0f ? static_cast<float>(iz + 1) * s.z + myOrigin.z + kEdgeMargin
                                        : static_cast<float>(iz) * s.z + myOrigin.z - kEdgeMargin;
        float atX = (farX - origin.x) / direction.x;
        float atZ = (farZ - origin.z) / direction.z;
        if (atX <= atZ)
            ix += stepX;
        else
            iz += stepZ;
    }
    // ix and iz have already moved by now, so after false they may name a cell outside the grid.
    return ix >= 0 && iz >= 0 && ix <= static_cast<int>(myGrid.width) - 2 &&
           iz <= static_cast<int>(myGrid.height) - 2;
}

bool TerrainMap::RayCast(const Vector& origin, const Vector& direction, Vector& hit, Vector& normal,
                         float& t) const
{
    int ix = 0;
    int iz = 0;
    if (!RayEnter(origin, direction, ix, iz))
        return false;
    // Every step moves one cell along the direction's sign on one axis, so the walk ends within
    // width + height steps; the bound only guards against a broken step.
    const int maxCells = static_cast<int>(myGrid.width + myGrid.height);
    for (int visited = 0; visited <= maxCells; visited++)
    {
        Vector corners[4];
        GetCellCorners(ix, iz, corners);
        float tB = 0.0f;
        float tA = 0.0f;
        float u = 0.0f;
        float v = 0.0f;
        Vector hitB, normalB, hitA, normalA;
        // The cell is split along the diagonal from corner 0 to corner 3. Both tests reuse u and
        // v, which are not needed here; the hits stay apart so that they can be compared.
        bool inB = RayTriangleIntersect(origin, direction, corners[0], corners[1], corners[3], tB, u, v, hitB,
                                        normalB) &&
                   tB >= 0.0f;
        bool inA = RayTriangleIntersect(origin, direction, corners[0], corners[3], corners[2], tA, u, v, hitA,
                                        normalA) &&
                   tA >= 0.0f;
        // The nearer triangle wins and a tie goes to the first. The caller's hit, normal and t are
        // written only when true is returned.
        if (inB && (!inA || tB <= tA))
        {
            hit = hitB;
            normal = normalB;
            t = tB;
            return true;
        }
        if (inA)
        {
            hit = hitA;
            normal = normalA;
            t = tA;
            return true;
        }
        if (!RayStep(origin, direction, ix, iz))
            return false;
    }
    return false;
}
