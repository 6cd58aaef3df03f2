/*
 * Keeps a position for each grid point and two face normals for each cell, and finds the triangles
 * near a sphere. SetSource must supply the height array first; Update then refreshes the dirty
 * points and the cells between them. GatherTriangles turns the sphere into a range of cells and
 * keeps the triangles that DistanceSquared finds close enough. Its answers point into the two
 * arrays, which keep their size for the object's lifetime, so the pointers stay valid while a
 * later Update changes the values behind them.
 */
#include "Vozeru/Terrain/TerrainCollision.h"

#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Vozeru/Terrain/TerrainDirtyRegion.h"
#include "Vozeru/Terrain/TerrainPhysics.h"

#include <cmath>

namespace
{
const Vector kDegenerateNormal(1.0f, 0.0f, 0.0f);

Vector UnitNormal(const Vector& a, const Vector& b)
{
    Vector normal;
    normal.Cross(a, b);
    // The negated test also catches a length that is not a number, so the normal is a unit vector
    // or the fixed fallback.
    if (!(normal.Length() > 0.0))
        return kDegenerateNormal;
    normal.Normalise();
    return normal;
}

// trunc(value) clamped to 0..last; not-a-number gives 0.
int CellIndex(double value, int last)
{
    if (!(value >= 0.0))
        return 0;
    return value >= static_cast<double>(last) ? last : static_cast<int>(value);
}

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

TerrainCollision::TerrainCollision(const TerrainGrid& grid)
    : myGrid(grid), myVertices(grid.Points()),
      myNormals(static_cast<std::size_t>(grid.width - 1) * (grid.height - 1) * 2, Vector(0.0f, 1.0f, 0.0f))
{
    // Without a current simulator the pointer stays null, and queries work all the same.
    if (KarmaSimulator::ourCurrent)
        myPhysics = GCPtr<TerrainPhysics>(new TerrainPhysics(KarmaSimulator::ourCurrent, *this));
}

// The physics object goes with the terrain, unless its world's simulator took it first.
TerrainCollision::~TerrainCollision()
{
    if (myPhysics.IsValid())
        myPhysics.DeleteObject();
}

void TerrainCollision::SetSource(const Vector& origin, const std::uint16_t* heights)
{
    // Only the pointer is stored; vertices and normals wait for the next Update.
    myOrigin = origin;
    myHeights = heights;
    if (TerrainPhysics* physics = myPhysics.Get())
        physics->Place(origin);
}

Vector TerrainCollision::GetBoxHigh() const
{
    return Vector(static_cast<float>(myGrid.width - 1) * myGrid.scale.x,
                  static_cast<float>(kTerrainMaxHeightCount) * myGrid.scale.y,
                  static_cast<float>(myGrid.height - 1) * myGrid.scale.z);
}

void TerrainCollision::Update(const TerrainDirtyRegion& heightsDirty)
{
    if (!myHeights || !heightsDirty.IsDirty())
        return;
    const Vector& s = myGrid.scale;
    const int minRow = heightsDirty.GetMinRow();
    const int maxRow = heightsDirty.GetMaxRow();
    // All vertices come before any normal, because a cell's normals also read the row after it.
    for (int z = minRow; z <= maxRow; z++)
    {
        if (!heightsDirty.IsRowDirty(z))
            continue;
        const TerrainDirtyRegion::Span& span = heightsDirty.GetSpan(z);
        for (int x = span.minX; x <= span.maxX; x++)
        {
            std::uint32_t at = myGrid.Index(x, z);
            myVertices[at] = Vector(static_cast<float>(x) * s.x, static_cast<float>(myHeights[at]) * s.y,
                                    static_cast<float>(z) * s.z);
        }
    }
    // The last dirty row and column are left out as low corners: a cell reaches to z + 1 and x +
    // 1, which could otherwise lie beyond the grid.
    for (int z = minRow; z < maxRow; z++)
    {
        if (!heightsDirty.IsRowDirty(z))
            continue;
        const TerrainDirtyRegion::Span& span = heightsDirty.GetSpan(z);
        for (int x = span.minX; x < span.maxX; x++)
        {
            const Vector& p00 = GetVertex(x, z);
            const Vector& p10 = GetVertex(x + 1, z);
            const Vector& p01 = GetVertex(x, z + 1);
            const Vector& p11 = GetVertex(x + 1, z + 1);
            // A row has one cell fewer than it has points, and each cell has two normals. With a
            // width of 5, cell (1, 2) starts at (2 * 4 + 1) * 2 = 18: A is 18 and B is 19.
            std::size_t cell = (static_cast<std::size_t>(z) * (myGrid.width - 1) + x) * 2;
            // The edge order makes a flat cell's normals point up, like the initial ones.
            myNormals[cell] = UnitNormal(p11 - p01, p00 - p01);
            myNormals[cell + 1] = UnitNormal(p10 - p11, p00 - p11);
        }
    }
}

int TerrainCollision::GatherTriangles(const Vector& position, float radius, Triangle* list,
                                      int maxCount) const
{
    const Vector& s = myGrid.scale;
    // The last cell starts one point before the last point, hence the 2.
    const int lastX = static_cast<int>(myGrid.width) - 2;
    const int lastZ = static_cast<int>(myGrid.height) - 2;
    // With spacing 2, a sphere at x = 7 of radius 1.5 covers 5.5 to 8.5, which is columns 2 to 4.
    // A sphere off the grid is clamped to border cells, and the distance test then rejects what is
    // too far.
    int x0 = CellIndex((static_cast<double>(position.x) - radius) / s.x, lastX);
    int x1 = CellIndex((static_cast<double>(position.x) + radius) / s.x, lastX);
    int z0 = CellIndex((static_cast<double>(position.z) - radius) / s.z, lastZ);
    int z1 = CellIndex((static_cast<double>(position.z) + radius) / s.z, lastZ);
    if (z0 > z1 || !list)
        return 0;
    const float limit = radius * radius;
    int count = 0;
    auto offer = [&](const Vector& a, const Vector& b, const Vector& c, const Vector& normal)
    {
        // Squares are compared to spare a root, and the negated form rejects a distance that is
        // not a number.
        if (count >= maxCount || !(DistanceSquared(position, a, b, c) <= limit))
            return;
        list[count].corners[0] = &a;
        list[count].corners[1] = &b;
        list[count].corners[2] = &c;
        list[count].normal = &normal;
        count++;
    };
    for (int z = z0; z <= z1 && count < maxCount; z++)
        for (int x = x0; x <= x1 && count < maxCount; x++)
        {
            // These must stay references to the stored vertices, since their addresses go into the
            // answer; copies would leave it dangling.
            const Vector& p00 = GetVertex(x, z);
            const Vector& p10 = GetVertex(x + 1, z);
            const Vector& p01 = GetVertex(x, z + 1);
            const Vector& p11 = GetVertex(x + 1, z + 1);
            offer(p01, p11, p00, GetNormal(x, z, 0));
            offer(p11, p10, p00, GetNormal(x, z, 1));
        }
    return count;
}

float TerrainCollision::DistanceSquared(const Vector& point, const Vector& a, const Vector& b,
                                        const Vector& c)
{
    // The point-triangle distance over the triangle's parameters (s, t) on base a with edges
    // e0 = b - a and e1 = c - a, minimised region by region of the parameter plane.
    const double e0[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e1[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double d0[3] = {double(a.x) - point.x, double(a.y) - point.y, double(a.z) - point.z};
    // The squared distance at (s, t) is qa s² + 2 qb s t + qc t² + 2 qd s + 2 qe t + qf, which the
    // general lambda evaluates.
    const double qa = Dot(e0, e0);
    const double qb = Dot(e0, e1);
    const double qc = Dot(e1, e1);
    const double qd = Dot(e0, d0);
    const double qe = Dot(e1, d0);
    const double qf = Dot(d0, d0);
    const double det = qa * qc - qb * qb;
    // s and t are the unrestricted minimum, still multiplied by det, so the region can be picked
    // by sign and sum without dividing.
    double s = qb * qe - qc * qd;
    double t = qb * qd - qa * qe;
    double result = 0.0;

    auto general = [&](double ss, double tt)
    { return ss * (qa * ss + qb * tt + 2.0 * qd) + tt * (qb * ss + qc * tt + 2.0 * qe) + qf; };
    // The nearest point on the edge s = 0 (t in 0..1), on t = 0 (s in 0..1), and on s + t = 1.
    auto edgeS0 = [&]()
    {
        if (qe >= 0.0)
            return qf;
        if (-qe >= qc)
            return qc + 2.0 * qe + qf;
        return qe * (-qe / qc) + qf;
    };
    auto edgeT0 = [&]()
    {
        if (qd >= 0.0)
            return qf;
        if (-qd >= qa)
            return qa + 2.0 * qd + qf;
        return qd * (-qd / qa) + qf;
    };
    auto edgeDiagonal = [&]()
    {
        // On this edge t = 1 - s and the minimum is at s = numer / denom; at or beyond an end, the
        // corner c (s = 0) or b (s = 1) is nearest.
        double numer = qc + qe - qb - qd;
        if (numer <= 0.0)
            return qc + 2.0 * qe + qf;
        double denom = qa - 2.0 * qb + qc;
        if (numer >= denom)
            return qa + 2.0 * qd + qf;
        double ss = numer / denom;
        return general(ss, 1.0 - ss);
    };

    if (s + t <= det)
    {
        if (s < 0.0)
        {
            if (t < 0.0)
                result = qd < 0.0 ? edgeT0() : edgeS0();
            else
                result = edgeS0();
        }
        else if (t < 0.0)
            result = edgeT0();
        else
        {
            // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 0, 1) and the point (0.25, 2, 0.25), s and
            // t are 0.25, det is 1 and the result is 4.
            double inverse = 1.0 / det;
            result = general(s * inverse, t * inverse);
        }
    }
    else if (s < 0.0)
    {
        // Beyond corner c either adjoining edge may hold the nearest point; the slope along the
        // diagonal at c decides. The branch below does the same at b.
        double near = qb + qd;
        double far = qc + qe;
        result = far > near ? edgeDiagonal() : edgeS0();
    }
    else if (t < 0.0)
    {
        double near = qb + qe;
        double far = qa + qd;
        result = far > near ? edgeDiagonal() : edgeT0();
    }
    else
        result = edgeDiagonal();
    // Rounding can bring a distance of nearly 0 slightly below it.
    return static_cast<float>(std::fabs(result));
}
