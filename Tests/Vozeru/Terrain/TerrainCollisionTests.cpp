// The collision triangles: their vertices and normals after loads and edits, which rows an edit
// recomputes, and which triangles a query sphere gathers.
#include "Vozeru/Terrain/TerrainBrush.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include <set>
#include <tuple>

namespace
{
using namespace TerrainTest;

constexpr float kTolerance = 1e-5f;

std::unique_ptr<TerrainMap> Flat(std::uint32_t side, std::uint16_t count, const Vector& scale)
{
    return MakeMap(Grid(side, side, scale), Vector(3.0f, 4.0f, 5.0f),
                   std::vector<std::uint16_t>(side * side, count));
}

TEST(TerrainCollisionTest, FlatMapHasLocalVerticesAndUpwardNormals)
{
    std::unique_ptr<TerrainMap> map = Flat(4, 8, Vector(2.0f, 0.5f, 3.0f));
    const TerrainCollision& collision = *map->GetCollision();
    EXPECT_EQ(collision.GetOrigin(), Vector(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(collision.GetVertex(3, 2), Vector(6.0f, 4.0f, 6.0f));
    for (std::uint32_t z = 0; z < 3; z++)
        for (std::uint32_t x = 0; x < 3; x++)
            for (int triangle = 0; triangle < 2; triangle++)
                EXPECT_EQ(collision.GetNormal(x, z, triangle), Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(collision.GetBoxHigh(), Vector(6.0f, 65535 * 0.5f, 9.0f));
}

TEST(TerrainCollisionTest, RaisingOnePointTurnsTheSixTrianglesAroundItOnly)
{
    std::unique_ptr<TerrainMap> map = Flat(6, 100, Vector(1.0f, 1.0f, 1.0f));
    // Changed behind the map's back, outside any edit: an update must not pick it up.
    map->GetHeights()[5 + 6 * 5] = 500;
    FileTest::TempDir folder;
    FileTest::WriteFile(folder / "full.pgm", GreyMap(1, 1, 1, "1"));
    TerrainBrush full;
    ASSERT_TRUE(full.Load(folder / "full.pgm"));
    map->AdjustHeight(3.0f + 2.0f, 5.0f + 2.0f, 0.5f, 50.0f, full); // grid point (2, 2)
    map->UpdateGeometry();
    EXPECT_FALSE(map->GetHeightsDirty().IsDirty());

    const TerrainCollision& collision = *map->GetCollision();
    EXPECT_EQ(collision.GetVertex(2, 2), Vector(2.0f, 150.0f, 2.0f));
    EXPECT_EQ(collision.GetVertex(5, 5), Vector(5.0f, 100.0f, 5.0f));
    // Cell (1, 1) has the point as its far corner, cell (2, 2) as its near one: both triangles;
    // cell (1, 2) holds it in B only, cell (2, 1) in A only.
    const std::set<std::tuple<int, int, int>> turned = {{1, 1, 0}, {1, 1, 1}, {2, 2, 0},
                                                        {2, 2, 1}, {1, 2, 1}, {2, 1, 0}};
    for (int z = 0; z < 5; z++)
        for (int x = 0; x < 5; x++)
            for (int triangle = 0; triangle < 2; triangle++)
            {
                const Vector& normal = collision.GetNormal(x, z, triangle);
                bool up = normal == Vector(0.0f, 1.0f, 0.0f);
                EXPECT_EQ(!up, turned.count({x, z, triangle}) == 1) << x << ", " << z << ", " << triangle;
                EXPECT_GT(normal.y, 0.0f);
                EXPECT_NEAR(normal.Length(), 1.0, kTolerance);
            }
    // Triangle A of cell (2, 2) is (P01, P11, P00) with the point as P00.
    Vector expected = Vector(0.0f, 1.0f, 50.0f, true);
    EXPECT_NEAR(collision.GetNormal(2, 2, 0).x, expected.x, kTolerance);
    EXPECT_NEAR(collision.GetNormal(2, 2, 0).y, expected.y, kTolerance);
    EXPECT_NEAR(collision.GetNormal(2, 2, 0).z, expected.z, kTolerance);
}

TEST(TerrainCollisionTest, QuerySpheresGatherTheTrianglesWithinTheirRadius)
{
    std::unique_ptr<TerrainMap> map = Flat(4, 0, Vector(1.0f, 1.0f, 1.0f));
    const TerrainCollision& collision = *map->GetCollision();
    struct Case
    {
        const char* myLabel;
        Vector myCentre;
        float myRadius;
        int myMax;
        int myCount;
    };
    const Case cases[] = {
        // Straight above the diagonal of cell (1, 1): both its triangles just touch.
        {"touching", {1.5f, 1.0f, 1.5f}, 1.0f, 100, 2},
        {"just short", {1.5f, 1.0f, 1.5f}, 0.999f, 100, 0},
        {"resting on a grid point", {1.0f, 0.5f, 1.0f}, 0.5f, 100, 6},
        // Left of the grid: column 0 still answers what lies within reach.
        {"left, touching the edge point", {-5.0f, 0.0f, 1.0f}, 5.0f, 100, 3},
        {"left, out of reach", {-5.0f, 0.0f, 1.0f}, 4.0f, 100, 0},
        {"everything", {1.5f, 0.0f, 1.5f}, 10.0f, 100, 18},
        {"capped", {1.5f, 0.0f, 1.5f}, 10.0f, 5, 5},
        {"negative radius", {1.5f, 0.0f, 1.5f}, -1.0f, 100, 0},
    };
    for (const Case& each : cases)
    {
        TerrainCollision::Triangle list[100];
        int count = collision.GatherTriangles(each.myCentre, each.myRadius, list, each.myMax);
        EXPECT_EQ(count, each.myCount) << each.myLabel;
        for (int i = 0; i < count; i++)
        {
            EXPECT_EQ(*list[i].normal, Vector(0.0f, 1.0f, 0.0f));
            for (const Vector* corner : list[i].corners)
                EXPECT_EQ(corner->y, 0.0f);
        }
    }
    // The answer points into the object's own arrays, in A, B order per cell.
    TerrainCollision::Triangle list[2];
    ASSERT_EQ(collision.GatherTriangles(Vector(1.5f, 1.0f, 1.5f), 1.0f, list, 2), 2);
    EXPECT_EQ(list[0].corners[0], &collision.GetVertex(1, 2));
    EXPECT_EQ(list[0].corners[1], &collision.GetVertex(2, 2));
    EXPECT_EQ(list[0].corners[2], &collision.GetVertex(1, 1));
    EXPECT_EQ(list[0].normal, &collision.GetNormal(1, 1, 0));
    EXPECT_EQ(list[1].corners[0], &collision.GetVertex(2, 2));
    EXPECT_EQ(list[1].corners[1], &collision.GetVertex(2, 1));
    EXPECT_EQ(list[1].normal, &collision.GetNormal(1, 1, 1));
}

TEST(TerrainCollisionTest, PointTriangleDistanceInEveryRegion)
{
    const Vector a(0.0f, 0.0f, 0.0f);
    const Vector b(1.0f, 0.0f, 0.0f);
    const Vector c(0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* myLabel;
        Vector myPoint;
        float myDistanceSquared;
    };
    const Case cases[] = {
        {"above the inside", {0.2f, 3.0f, 0.2f}, 9.0f},
        {"on the triangle", {0.25f, 0.0f, 0.25f}, 0.0f},
        {"beyond b", {3.0f, 0.0f, 0.0f}, 4.0f},
        {"beyond c", {0.0f, 0.0f, 4.0f}, 9.0f},
        {"beyond a", {-1.0f, 0.0f, -1.0f}, 2.0f},
        {"beyond edge ab", {0.5f, 0.0f, -2.0f}, 4.0f},
        {"beyond edge ac", {-2.0f, 1.0f, 0.5f}, 5.0f},
        {"beyond the hypotenuse", {1.0f, 0.0f, 1.0f}, 0.5f},
        {"past c on the s side", {-1.0f, 0.0f, 2.0f}, 2.0f},
        {"past b on the t side", {2.0f, 0.0f, -1.0f}, 2.0f},
    };
    for (const Case& each : cases)
        EXPECT_NEAR(TerrainCollision::DistanceSquared(each.myPoint, a, b, c), each.myDistanceSquared, 1e-5f)
            << each.myLabel;
}
} // namespace
