// Height, normal and blend sampling and ray casts against surfaces whose answers are known: a
// tilted plane (exact for any triangle split) and a single cell with one raised corner.
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using namespace TerrainTest;

constexpr float kSampleTolerance = 1e-4f;

void ExpectNear(const Vector& actual, const Vector& expected, const std::string& label)
{
    EXPECT_NEAR(actual.x, expected.x, kSampleTolerance) << label;
    EXPECT_NEAR(actual.y, expected.y, kSampleTolerance) << label;
    EXPECT_NEAR(actual.z, expected.z, kSampleTolerance) << label;
}

// 4 by 3 points, spacing 2 along x and 3 along z, origin (10, -5, 20), counts 10 + 4x + 6z at
// 0.5 a count: the surface is the plane y = (X - 10) + (Z - 20).
std::unique_ptr<TerrainMap> Plane()
{
    std::vector<std::uint16_t> heights;
    for (int z = 0; z < 3; z++)
        for (int x = 0; x < 4; x++)
            heights.push_back(static_cast<std::uint16_t>(10 + 4 * x + 6 * z));
    return MakeMap(Grid(4, 3, Vector(2.0f, 0.5f, 3.0f)), Vector(10.0f, -5.0f, 20.0f), heights);
}

float PlaneHeight(float x, float z)
{
    return (x - 10.0f) + (z - 20.0f);
}

const Vector kPlaneUp = Vector(-1.0f, 1.0f, -1.0f, true);

// One cell of unit spacing whose corner (1, 0) is 100 high: triangle A (the side of (0, 1)) is
// flat at 0, triangle B rises to the corner.
std::unique_ptr<TerrainMap> Bump()
{
    return MakeMap(Grid(2, 2), Vector(), {0, 100, 0, 0});
}

TEST(TerrainSampleTest, HeightsAndNormalsOfAPlaneAnywhereOnTheGrid)
{
    std::unique_ptr<TerrainMap> map = Plane();
    struct Case
    {
        float myX;
        float myZ;
    };
    const Case cases[] = {
        {10.0f, 20.0f},  // the first grid point
        {11.0f, 21.5f},  // inside the first cell
        {13.0f, 23.0f},  // on a grid line between two cells
        {14.0f, 23.0f},  // a grid point inside
        {15.9f, 25.9f},  // just before the last grid lines
        {12.5f, 23.75f}, // on a cell's diagonal
        {9.5f, 20.0f},   // less than a cell before the origin on x: extrapolated from cell 0
        {10.0f, 18.0f},  // likewise on z
    };
    for (const Case& each : cases)
    {
        std::string label = std::to_string(each.myX) + ", " + std::to_string(each.myZ);
        float height = 0.0f;
        Vector normal;
        float weights[4] = {1, 1, 1, 1};
        ASSERT_TRUE(map->SampleHeight(each.myX, each.myZ, height)) << label;
        EXPECT_NEAR(height, PlaneHeight(each.myX, each.myZ), kSampleTolerance) << label;
        ASSERT_TRUE(map->SampleNormal(each.myX, each.myZ, normal)) << label;
        ExpectNear(normal, kPlaneUp, label);
        ASSERT_TRUE(map->Sample(each.myX, each.myZ, height, normal, weights)) << label;
        EXPECT_NEAR(height, PlaneHeight(each.myX, each.myZ), kSampleTolerance) << label;
        ExpectNear(normal, kPlaneUp, label);
        EXPECT_EQ(weights[0] + weights[1] + weights[2] + weights[3], 0.0f) << label;
    }
}

TEST(TerrainSampleTest, PointsOffTheGridYieldFalseAndWriteNothing)
{
    std::unique_ptr<TerrainMap> map = Plane();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    const float cases[][2] = {
        {16.0f, 21.0f}, // the last grid line on x
        {11.0f, 26.0f}, // the last grid line on z
        {8.0f, 21.0f},  // a whole cell before the origin
        {11.0f, 17.0f}, {kNaN, 21.0f}, {11.0f, kInfinity}, {-1e30f, 1e30f},
    };
    for (const auto& each : cases)
    {
        float height = 123.0f;
        Vector normal(7.0f, 7.0f, 7.0f);
        float weights[4] = {5, 5, 5, 5};
        EXPECT_FALSE(map->SampleHeight(each[0], each[1], height));
        EXPECT_FALSE(map->SampleNormal(each[0], each[1], normal));
        EXPECT_FALSE(map->SampleBlend(each[0], each[1], weights));
        EXPECT_FALSE(map->Sample(each[0], each[1], height, normal, weights));
        EXPECT_EQ(height, 123.0f);
        EXPECT_EQ(normal, Vector(7.0f, 7.0f, 7.0f));
        EXPECT_EQ(weights[0], 5.0f);
    }
}

TEST(TerrainSampleTest, EachTriangleOfACellInterpolatesOnlyItsOwnCorners)
{
    std::unique_ptr<TerrainMap> map = Bump();
    struct Case
    {
        float myX;
        float myZ;
        float myHeight;
        Vector myNormal;
    };
    const Vector flat(0.0f, 1.0f, 0.0f);
    const Vector rising = Vector(-100.0f, 1.0f, 100.0f, true);
    const Case cases[] = {
        {0.25f, 0.75f, 0.0f, flat},    // triangle A
        {0.75f, 0.25f, 50.0f, rising}, // triangle B
        {0.5f, 0.5f, 0.0f, flat},      // the diagonal belongs to A; both give 0 there
        {0.9f, 0.0f, 90.0f, rising},
    };
    for (const Case& each : cases)
    {
        std::string label = std::to_string(each.myX) + ", " + std::to_string(each.myZ);
        float height = -1.0f;
        Vector normal;
        ASSERT_TRUE(map->SampleHeight(each.myX, each.myZ, height));
        EXPECT_NEAR(height, each.myHeight, kSampleTolerance) << label;
        ASSERT_TRUE(map->SampleNormal(each.myX, each.myZ, normal));
        ExpectNear(normal, each.myNormal, label);
    }
}

TEST(TerrainSampleTest, BlendWeightsUnpackInLayerOrderAndInterpolate)
{
    std::unique_ptr<TerrainMap> map = Bump();
    // Bytes: layer 0 in bits 16-23, layer 1 in 8-15, layer 2 in 0-7, layer 3 in 24-31.
    map->GetBlends() = {0x44112233, 0x44112233, 0x44112233, 0x44112233};
    float weights[4];
    ASSERT_TRUE(map->SampleBlend(0.3f, 0.6f, weights));
    EXPECT_FLOAT_EQ(weights[0], 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(weights[1], 0x22 / 255.0f);
    EXPECT_FLOAT_EQ(weights[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(weights[3], 0x44 / 255.0f);

    // Layer 0 full at (0, 0) only, layer 3 full at (1, 0) only.
    map->GetBlends() = {0x00FF0000, 0xFF000000, 0, 0};
    ASSERT_TRUE(map->SampleBlend(0.25f, 0.75f, weights)); // A: (1 - v) of (0, 0)
    EXPECT_NEAR(weights[0], 0.25f, kSampleTolerance);
    EXPECT_NEAR(weights[3], 0.0f, kSampleTolerance);
    ASSERT_TRUE(map->SampleBlend(0.75f, 0.25f, weights)); // B: (1 - u) of (0, 0), (u - v) of (1, 0)
    EXPECT_NEAR(weights[0], 0.25f, kSampleTolerance);
    EXPECT_NEAR(weights[3], 0.5f, kSampleTolerance);
}

TEST(TerrainRayTest, RaysAgainstAPlane)
{
    std::unique_ptr<TerrainMap> map = Plane();
    struct Case
    {
        const char* myLabel;
        Vector myOrigin;
        Vector myDirection;
        bool myHit;
        Vector myPoint;
        float myT;
    };
    const Case cases[] = {
        {"straight down", {11.0f, 100.0f, 21.5f}, {0.0f, -1.0f, 0.0f}, true, {11.0f, 2.5f, 21.5f}, 97.5f},
        {"straight down, longer direction",
         {11.0f, 100.0f, 21.5f},
         {0.0f, -2.0f, 0.0f},
         true,
         {11.0f, 2.5f, 21.5f},
         48.75f},
        // The underside is hit too.
        {"straight up from below",
         {11.0f, -100.0f, 21.5f},
         {0.0f, 1.0f, 0.0f},
         true,
         {11.0f, 2.5f, 21.5f},
         102.5f},
        {"straight up from above", {11.0f, 100.0f, 21.5f}, {0.0f, 1.0f, 0.0f}, false, {}, 0.0f},
        {"entering from the left",
         {0.0f, 14.0f, 22.0f},
         {1.0f, -1.0f, 0.0f},
         true,
         {11.0f, 3.0f, 22.0f},
         11.0f},
        {"left of the grid, pointing away", {0.0f, 14.0f, 22.0f}, {-1.0f, -1.0f, 0.0f}, false, {}, 0.0f},
        {"beyond the far side, pointing on", {30.0f, 0.0f, 22.0f}, {1.0f, -1.0f, 0.0f}, false, {}, 0.0f},
        {"across cells diagonally",
         {10.5f, 8.0f, 20.5f},
         {1.0f, -1.0f, 1.0f},
         true,
         {12.0f + 5.0f / 6.0f, 8.0f - 7.0f / 3.0f, 22.0f + 5.0f / 6.0f},
         7.0f / 3.0f},
        {"over the grid, missing it", {10.5f, 50.0f, 20.5f}, {1.0f, 0.0f, 1.0f}, false, {}, 0.0f},
    };
    for (const Case& each : cases)
    {
        Vector hit;
        Vector normal;
        float t = -5.0f;
        bool found = map->RayCast(each.myOrigin, each.myDirection, hit, normal, t);
        ASSERT_EQ(found, each.myHit) << each.myLabel;
        if (!found)
            continue;
        ExpectNear(hit, each.myPoint, each.myLabel);
        EXPECT_NEAR(t, each.myT, kSampleTolerance) << each.myLabel;
        // The ray cast answers the triangle's downward face normal.
        ExpectNear(normal, kPlaneUp * -1.0f, each.myLabel);
    }
}

TEST(TerrainRayTest, ARayOnTheDiagonalTakesTriangleB)
{
    std::unique_ptr<TerrainMap> map = Bump();
    Vector hit;
    Vector normal;
    float t = 0.0f;
    ASSERT_TRUE(map->RayCast(Vector(0.5f, 10.0f, 0.5f), Vector(0.0f, -1.0f, 0.0f), hit, normal, t));
    EXPECT_NEAR(t, 10.0f, kSampleTolerance);
    // (P10 - P00) x (P11 - P00) of triangle B, not A's (0, -1, 0).
    ExpectNear(normal, Vector(100.0f, -1.0f, -100.0f, true), "diagonal");
}

TEST(TerrainRayTest, RayTriangleIntersectAnswersParameterWeightsAndNormal)
{
    const Vector a(0.0f, 0.0f, 0.0f);
    const Vector b(2.0f, 0.0f, 0.0f);
    const Vector c(0.0f, 0.0f, 2.0f);
    float t = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    Vector hit;
    Vector normal;
    ASSERT_TRUE(RayTriangleIntersect(Vector(0.5f, 3.0f, 1.0f), Vector(0.0f, -2.0f, 0.0f), a, b, c, t, u, v,
                                     hit, normal));
    EXPECT_NEAR(t, 1.5f, kSampleTolerance);
    EXPECT_NEAR(u, 0.25f, kSampleTolerance);
    EXPECT_NEAR(v, 0.5f, kSampleTolerance);
    ExpectNear(hit, Vector(0.5f, 0.0f, 1.0f), "hit");
    ExpectNear(normal, Vector(0.0f, -1.0f, 0.0f), "normal");
    // Behind the origin: a hit with negative t.
    ASSERT_TRUE(RayTriangleIntersect(Vector(0.5f, -3.0f, 1.0f), Vector(0.0f, -1.0f, 0.0f), a, b, c, t, u, v,
                                     hit, normal));
    EXPECT_NEAR(t, -3.0f, kSampleTolerance);
    // Parallel to the plane, and beyond the hypotenuse.
    EXPECT_FALSE(RayTriangleIntersect(Vector(0.5f, 1.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f), a, b, c, t, u, v,
                                      hit, normal));
    EXPECT_FALSE(RayTriangleIntersect(Vector(1.5f, 1.0f, 1.5f), Vector(0.0f, -1.0f, 0.0f), a, b, c, t, u, v,
                                      hit, normal));
}
} // namespace
