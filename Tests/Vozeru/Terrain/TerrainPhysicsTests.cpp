// The terrain made solid for the physics of the active world: bodies dropped on a loaded map
// come to rest on its surface, and a brush edit changes what they rest on.
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/PhysicsTestSupport.h"
#include "Support/TestSupport.h"
#include "Vozeru/Terrain/TerrainPhysics.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <tuple>

namespace
{
using namespace TerrainTest;

// Two plateaus of a 17 by 17 map, 1 and 3 units high, joined by a slope, placed away from the
// origin; the height counts are hundredths of a unit.
MapFile Plateaus()
{
    MapFile file = MapFile::Grid(
        17, 17,
        [](std::uint32_t x, std::uint32_t) { return x < 6 ? 100 : (x > 9 ? 300 : 100 + 50 * (x - 5)); },
        [](std::uint32_t, std::uint32_t) { return 0; });
    file.origin = Vector(-20.0f, -4.0f, 10.0f);
    file.scale = Vector(1.0f, 0.01f, 1.0f);
    return file;
}

class TerrainPhysicsTest : public TerrainFixture
{
protected:
    TerrainPhysicsTest() : mySimulator(std::make_unique<KarmaSimulator>())
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
    }
    ~TerrainPhysicsTest() override
    {
        TerrainRelease();
        KarmaSimulator::ourCurrent = nullptr;
    }

    GCPtr<Body> Drop(float x, float z)
    {
        double density = 1.0;
        return GCPtr<Body>(new Body(mySimulator.get(), true, Vector(0.5f, 0.5f, 0.5f), Vector(x, 5.0f, z),
                                    Quatn(), kGeometryBox, density));
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps; i++)
        {
            mySimulator->Step(0.01);
            mySimulator->ProcessCallbacks();
        }
    }

    // The terrain's height under the point, from the map's own sampling.
    float Ground(float x, float z)
    {
        float height = -1000.0f;
        EXPECT_TRUE(TerrainSampleHeight(x, z, height)) << x << ", " << z;
        return height;
    }

    Testing::ScopedStore myStore;
    std::unique_ptr<KarmaSimulator> mySimulator;
};

TEST_F(TerrainPhysicsTest, ABodyDroppedOnTheMapRestsOnItsSurface)
{
    ASSERT_TRUE(Load(Plateaus()));
    ASSERT_TRUE(TerrainGetMap()->GetCollision()->GetPhysics().IsValid());
    const Vector drops[] = {Vector(-17.0f, 0, 13.0f), Vector(-8.0f, 0, 20.0f), Vector(-6.0f, 0, 18.0f)};
    for (const Vector& at : drops)
    {
        GCPtr<Body> box = Drop(at.x, at.z);
        Run(300);
        Vector rest = box->GetPosition();
        EXPECT_NEAR(rest.y - 0.25f, Ground(rest.x, rest.z), 0.03f) << at.x;
        EXPECT_NEAR(rest.x, at.x, 0.1f) << "a plateau holds it where it fell";
        box.DeleteObject();
    }
}

TEST_F(TerrainPhysicsTest, ABrushEditChangesTheCollision)
{
    ASSERT_TRUE(Load(Plateaus()));
    WriteBytes(Path("full.pgm"), GreyMap(1, 1, 1, "1"));
    ASSERT_EQ(TerrainRegisterBrush(Path("full.pgm")), 0);
    GCPtr<Body> box = Drop(-17.0f, 13.0f);
    Run(300);
    EXPECT_NEAR(box->GetPosition().y, -4.0f + 1.0f + 0.25f, 0.03f);

    box.DeleteObject();

    // Ground raised by 1.5 units holds the next box that much higher; the map's geometry is
    // updated first, as the terrain component does after every edit.
    TerrainAdjustHeight(-17.0f, 13.0f, 2.5f, 150.0f, 0);
    TerrainUpdateGeometry();
    EXPECT_NEAR(Ground(-17.0f, 13.0f), -1.5f, 1e-4f);
    box = Drop(-17.0f, 13.0f);
    Run(300);
    EXPECT_NEAR(box->GetPosition().y, -4.0f + 2.5f + 0.25f, 0.03f);

    // Without a world's physics a map has no physics object.
    KarmaSimulator::ourCurrent = nullptr;
    ASSERT_TRUE(Load(Plateaus()));
    EXPECT_FALSE(TerrainGetMap()->GetCollision()->GetPhysics().IsValid());
}
// Every body shape dropped from 1, 10 and 30 units onto a level map: it comes to rest on it as
// on any other ground.
class TerrainGround : public PhysicsTesting::WorldTest,
                      public ::testing::WithParamInterface<std::tuple<const char*, float>>
{
protected:
    TerrainGround()
    {
        TerrainRelease();
        TerrainMap::ResetFileState();
    }
    ~TerrainGround() override { TerrainRelease(); }

    FileTest::TempDir myFolder;
};

TEST_P(TerrainGround, ADroppedBodyComesToRestOnIt)
{
    // 21 by 21 points 2 apart around the origin, all at height 0.
    MapFile file = MapFile::Grid(
        21, 21, [](std::uint32_t, std::uint32_t) { return 0; },
        [](std::uint32_t, std::uint32_t) { return 0; });
    file.origin = Vector(-20.0f, 0.0f, -20.0f);
    file.scale = Vector(2.0f, 0.01f, 2.0f);
    std::string path = myFolder / "level.ter";
    WriteBytes(path, file.Bytes());
    ASSERT_TRUE(TerrainLoadMap(path));
    auto [shape, height] = GetParam();
    ExpectRested(Drop(shape, height), shape, height);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, TerrainGround,
                         ::testing::Combine(::testing::ValuesIn(PhysicsTesting::kBodyShapes),
                                            ::testing::Values(1.0f, 10.0f, 30.0f)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });
} // namespace
