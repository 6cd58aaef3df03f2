/*
 * Checks the ray-triangle, plane-box and box-triangle intersection functions. Tables pin down the
 * exact boundaries, such as hits on an edge, touching faces, degenerate triangles and not-a-number
 * input. Random rounds then compare the functions with answers reached another way: a ray is aimed
 * at a point whose weights are already known, and a triangle is clipped by the box faces in double
 * precision. Random inputs too close to a boundary for single precision are skipped, which leaves
 * those boundaries to the tables.
 */
#include "Core/Geometry/Intersection.h"
#include "GeometryTestSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The smallest determinant that still counts as a hit: the table expects a hit at exactly plus or
// minus this value and a miss one float step below it.
const float kEpsilon = 1e-6f;
// A right triangle in the plane z = 0. In the order kA, kB, kC its normal, (b - a) x (c - a), is
// (0, 0, 1), so a ray travelling down z meets the front; swapping kB and kC turns it over.
const Vector kA(0, 0, 0), kB(1, 0, 0), kC(0, 1, 0);

// The result is 1 for the front face, -1 for the back face and 0 for a miss. t counts multiples of
// direction, which need not have unit length, while u weighs b and v weighs c. For a miss the last
// three values are placeholders that are not compared.
struct RayCase
{
    const char* name;
    Vector origin, direction, a, b, c;
    int result;
    double t, u, v;
};

// The test treats the ray as a whole line: from z = -2 going down, the triangle is met at t = -2
// and still gives 1, so a caller wanting only forward hits must check t. From z = 4 with direction
// (0, 0, -2) the hit is at t = 2. Edges and corners belong to the triangle, but (0.6, 0.6) misses
// because u + v is 1.2.
const RayCase kRayCases[] = {
    {"front face", {0.25f, 0.25f, 1}, {0, 0, -1}, kA, kB, kC, 1, 1, 0.25, 0.25},
    {"back face", {0.25f, 0.25f, 1}, {0, 0, -1}, kA, kC, kB, -1, 1, 0.25, 0.25},
    {"parallel", {0.25f, 0.25f, 1}, {1, 0, 0}, kA, kB, kC, 0, 0, 0, 0},
    {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, kA, kB, kC, 0, 0, 0, 0},
    {"edge u is 0", {0, 0.5f, 1}, {0, 0, -1}, kA, kB, kC, 1, 1, 0, 0.5},
    {"edge u plus v is 1", {0.5f, 0.5f, 1}, {0, 0, -1}, kA, kB, kC, 1, 1, 0.5, 0.5},
    {"corner", {0, 0, 1}, {0, 0, -1}, kA, kB, kC, 1, 1, 0, 0},
    {"beyond the long edge", {0.6f, 0.6f, 1}, {0, 0, -1}, kA, kB, kC, 0, 0, 0, 0},
    {"u below 0", {-0.1f, 0.5f, 1}, {0, 0, -1}, kA, kB, kC, 0, 0, 0, 0},
    {"v below 0", {0.5f, -0.1f, 1}, {0, 0, -1}, kA, kB, kC, 0, 0, 0, 0},
    {"behind the origin", {0.25f, 0.25f, -2}, {0, 0, -1}, kA, kB, kC, 1, -2, 0.25, 0.25},
    {"long direction", {0.25f, 0.25f, 4}, {0, 0, -2}, kA, kB, kC, 1, 2, 0.25, 0.25},
    {"det at plus epsilon", {0.25f, 0.25f, kEpsilon}, {0, 0, -kEpsilon}, kA, kB, kC, 1, 1, 0.25, 0.25},
    {"det at minus epsilon", {0.25f, 0.25f, -kEpsilon}, {0, 0, kEpsilon}, kA, kB, kC, -1, 1, 0.25, 0.25},
    {"det below epsilon", {0.25f, 0.25f, 1}, {0, 0, -std::nextafter(kEpsilon, 0.0f)}, kA, kB, kC, 0, 0, 0, 0},
    {"degenerate triangle", {0.25f, 0.25f, 1}, {0, 0, -1}, kA, kB, kB, 0, 0, 0, 0},
    {"not-a-number direction", {0.25f, 0.25f, 1}, {0, kNaN, -1}, kA, kB, kC, 0, 0, 0, 0},
    {"not-a-number origin", {kNaN, 0.25f, 1}, {0, 0, -1}, kA, kB, kC, 0, 0, 0, 0},
};

// gtest finds this through the argument's namespace and prints the case name instead of the raw
// bytes of the struct, so it has to stay in the same namespace as RayCase.
void PrintTo(const RayCase& c, std::ostream* out)
{
    *out << c.name;
}

// The instantiated suite is called Cases/RayTriangle, which keeps it apart from the plain TEST
// that uses the name RayTriangle.
class RayTriangle : public ::testing::TestWithParam<RayCase>
{
};

TEST_P(RayTriangle, Case)
{
    const RayCase& c = GetParam();
    // Starting values that no table row expects, so an output left unwritten on a hit fails the
    // comparisons below.
    double t = -99, u = -99, v = -99;
    ASSERT_EQ(IntersectRayTriangle(c.origin, c.direction, c.a, c.b, c.c, t, u, v), c.result);
    // A miss promises nothing about t, u and v here, so only its return value is checked.
    if (c.result == 0)
        return;
    EXPECT_NEAR(t, c.t, 1e-6);
    EXPECT_NEAR(u, c.u, 1e-6);
    EXPECT_NEAR(v, c.v, 1e-6);
}

// gtest accepts only letters, digits and underscores in these names, so "edge u is 0" becomes
// edge_u_is_0. Names must also be unique after the replacement. The cast is needed because isalnum
// is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, RayTriangle, ::testing::ValuesIn(kRayCases),
                         [](const ::testing::TestParamInfo<RayCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(RayTriangle, RecoversTheHitPointOfRandomRays)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Vector a = random.InBox(5), b = random.InBox(5), c = random.InBox(5);
        Vector normal;
        normal.Cross(b - a, c - a);
        // Each weight is about 0.05 or more and u + v stays near 0.95 at most, which keeps the
        // target off the edges, where rounding could turn a hit into a miss.
        const float u = random.Uniform(0.05f, 0.9f), v = random.Uniform(0.05f, 0.95f - u);
        const Vector target = a + u * (b - a) + v * (c - a);
        const Vector origin = random.InBox(10);
        const float stretch = random.Uniform(0.5f, 2.0f);
        // The direction is the path to the target times stretch, so the hit lies at t = 1 /
        // stretch: a stretch of 2 gives t = 0.5.
        const Vector direction = (target - origin) * stretch;
        // Skip thin triangles and grazing rays, where single precision cannot place the hit.
        if (normal.Length() < 1.0 ||
            std::fabs(normal.Dot(direction)) < 0.2 * normal.Length() * direction.Length())
            continue;

        // The front is the side the normal points to, so the position of the origin alone predicts
        // the sign of the result.
        const int side = normal.Dot(origin - a) > 0 ? 1 : -1;
        double t = 0, hitU = 0, hitV = 0;
        ASSERT_EQ(IntersectRayTriangle(origin, direction, a, b, c, t, hitU, hitV), side);
        EXPECT_NEAR(t, 1.0 / stretch, 1e-3);
        EXPECT_NEAR(hitU, u, 1e-3);
        EXPECT_NEAR(hitV, v, 1e-3);

        // The other winding sees the other face, with b and c exchanging their weights.
        ASSERT_EQ(IntersectRayTriangle(origin, direction, a, c, b, t, hitU, hitV), -side);
        EXPECT_NEAR(hitU, v, 1e-3);
        EXPECT_NEAR(hitV, u, 1e-3);

        // The same kind of point with u = -0.1, just across the edge from a to c, so a ray aimed
        // at it must miss.
        const Vector outside = a - 0.1f * (b - a) + v * (c - a);
        EXPECT_EQ(IntersectRayTriangle(origin, outside - origin, a, b, c, t, hitU, hitV), 0);
    }
}

// A plane given by its normal and offset d, against a box centred on the origin. The normal need
// not have unit length, as d scales with it.
struct PlaneCase
{
    Vector normal;
    float d;
    Vector halfSize;
    bool overlaps;
};

TEST(PlaneBoxOverlap, Cases)
{
    const Vector unit(1, 1, 1);
    // The expected answers follow |d| <= |nx| * hx + |ny| * hy + |nz| * hz, with equality counting
    // as overlap. For the normal (1, -2, 0.5) and the unit box the limit is 1 + 2 + 0.5 = 3.5, so
    // 3.5 overlaps and 3.6 does not. A zero normal has limit 0 and overlaps only when d is 0.
    const PlaneCase cases[] = {
        {{0, 0, 1}, 0, unit, true},          {{0, 0, 1}, -1, unit, true},
        {{0, 0, 1}, -1.01f, unit, false},    {{0, 0, -1}, -1, unit, true},
        {{0, 0, -1}, 1.01f, unit, false},    {{1, 1, 1}, -3, unit, true},
        {{1, 1, 1}, -3.01f, unit, false},    {{1, 1, 1}, 3.01f, unit, false},
        {{1, -2, 0.5f}, 3.5f, unit, true},   {{1, -2, 0.5f}, 3.6f, unit, false},
        {{0, 0, 0}, 0, unit, true},          {{0, 0, 0}, 1, unit, false},
        {{0, 1, 0}, -2.5f, {1, 3, 1}, true},
    };
    for (const PlaneCase& c : cases)
        EXPECT_EQ(PlaneBoxOverlap(c.normal, c.d, c.halfSize), c.overlaps) << c.normal << " " << c.d;
}

struct BoxCase
{
    const char* name;
    Vector boxMin, boxMax, a, b, c;
    bool overlaps;
};

const Vector kLow(-1, -1, -1), kHigh(1, 1, 1);

const BoxCase kBoxCases[] = {
    {"inside", kLow, kHigh, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0.2f}, true},
    {"in the plane of a face", kLow, kHigh, {-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.5f, 1}, true},
    {"just above a face",
     kLow,
     kHigh,
     {-0.5f, -0.5f, 1.001f},
     {0.5f, -0.5f, 1.001f},
     {0, 0.5f, 1.001f},
     false},
    {"slicing through", kLow, kHigh, {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
    {"far away", kLow, kHigh, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, false},
    {"plane passing near a corner", kLow, kHigh, {3.01f, 0, 0}, {0, 3.01f, 0}, {0, 0, 3.01f}, false},
    {"plane touching a corner", kLow, kHigh, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, true},
    {"cut off by an edge axis", kLow, kHigh, {3, 0.5f, 0}, {0.5f, 3, 0}, {3, 3, 0}, false},
    {"edge touching a box edge", kLow, kHigh, {1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, {3, 3, 0}, true},
    {"one point inside", kLow, kHigh, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {"one point outside", kLow, kHigh, {0.5f, 1.5f, 0.5f}, {0.5f, 1.5f, 0.5f}, {0.5f, 1.5f, 0.5f}, false},
    {"segment across", kLow, kHigh, {-3, 0.2f, 0.1f}, {3, 0.2f, 0.1f}, {3, 0.2f, 0.1f}, true},
    {"off-centre box, inside",
     {10, 10, 10},
     {12, 14, 16},
     {11, 11, 11},
     {11.5f, 13, 12},
     {10.5f, 12, 15},
     true},
    {"off-centre box, at the origin", {10, 10, 10}, {12, 14, 16}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
};

void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << c.name;
}

class BoxTriangle : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(BoxTriangle, Case)
{
    const BoxCase& c = GetParam();
    EXPECT_EQ(IntersectBoxTriangle(c.boxMin, c.boxMax, c.a, c.b, c.c), c.overlaps);
    // Every corner order describes the same triangle.
    EXPECT_EQ(IntersectBoxTriangle(c.boxMin, c.boxMax, c.c, c.b, c.a), c.overlaps);
    // The call above reverses the winding and this one only shifts the starting corner, so neither
    // facing nor order may affect the answer.
    EXPECT_EQ(IntersectBoxTriangle(c.boxMin, c.boxMax, c.b, c.c, c.a), c.overlaps);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxTriangle, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// An independent answer: clip the triangle by the six faces of the box (in double) and see
// whether anything is left.
bool ClippedTriangleRemains(const Vector& centre, const Vector& halfSize, const Vector triangle[3])
{
    using Point = std::array<double, 3>;
    std::vector<Point> polygon;
    // Corners are taken relative to the box centre, so each face lies at plus or minus the half
    // size on its axis.
    for (int i = 0; i < 3; ++i)
        polygon.push_back({triangle[i].x - double(centre.x), triangle[i].y - double(centre.y),
                           triangle[i].z - double(centre.z)});
    const double half[3] = {halfSize.x, halfSize.y, halfSize.z};
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {1.0, -1.0})
        {
            std::vector<Point> kept;
            for (size_t i = 0; i < polygon.size(); ++i)
            {
                const Point& p = polygon[i];
                const Point& q = polygon[(i + 1) % polygon.size()];
                // Signed distances beyond the current face: zero or less is inside. With side = -1
                // the same formula serves the opposite face.
                const double dp = side * p[axis] - half[axis], dq = side * q[axis] - half[axis];
                // Points exactly on the face are kept, so a triangle that merely touches the box
                // still counts as remaining.
                if (dp <= 0)
                    kept.push_back(p);
                // Strict signs add a crossing point only when the edge truly passes through the
                // face; an end lying on it was already handled by the test above. They also keep
                // dp - dq away from zero in the division.
                if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0))
                {
                    // The fraction of the way from p to q where the distance reaches zero: dp = -1
                    // and dq = 3 give f = 0.25.
                    const double f = dp / (dp - dq);
                    kept.push_back(
                        {p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1]), p[2] + f * (q[2] - p[2])});
                }
            }
            // What survives one face is the input for the next, so the polygon ends up inside all
            // six.
            polygon = kept;
            if (polygon.empty())
                return false;
        }
    return true;
}

TEST(BoxTriangle, AgreesWithClippingOnRandomTriangles)
{
    RandomGeometry random;
    // Smaller than the smallest half size of 0.1, so the shrunken box below keeps a positive size.
    const Vector margin(1e-3f, 1e-3f, 1e-3f);
    int overlapping = 0, apart = 0;
    for (int round = 0; round < 20 * kRandomRounds; ++round)
    {
        const Vector centre = random.InBox(2);
        const Vector halfSize(random.Uniform(0.1f, 2), random.Uniform(0.1f, 2), random.Uniform(0.1f, 2));
        const float reach = random.Uniform(0.5f, 3);
        const Vector corner = random.InBox(4);
        const Vector triangle[3] = {corner, corner + random.InBox(reach), corner + random.InBox(reach)};
        // Cases within rounding of touching are left to the table.
        const bool surely = ClippedTriangleRemains(centre, halfSize - margin, triangle);
        const bool possibly = ClippedTriangleRemains(centre, halfSize + margin, triangle);
        // The shrunken and the grown box disagree only when the triangle passes within about the
        // margin of the surface, where single precision may fairly answer either way.
        if (surely != possibly)
            continue;
        // The same box is passed both as centre with half size and as two corners, so both entry
        // points must agree with the clipping.
        EXPECT_EQ(TriangleBoxOverlap(centre, halfSize, triangle), surely)
            << "box " << centre << " +- " << halfSize << ", triangle " << triangle[0] << triangle[1]
            << triangle[2];
        EXPECT_EQ(
            IntersectBoxTriangle(centre - halfSize, centre + halfSize, triangle[0], triangle[1], triangle[2]),
            surely);
        (surely ? overlapping : apart)++;
    }
    // Both answers must be well represented for the comparison to mean anything.
    EXPECT_GT(overlapping, kRandomRounds);
    EXPECT_GT(apart, kRandomRounds);
}
} // namespace
