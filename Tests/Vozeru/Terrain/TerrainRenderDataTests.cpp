// The terrain's render data without a graphics device: the strip, the tiling, the packed colours
// and normals, the vertex streams that follow edits, the render-state stack and the splitting of
// texture paths.
#include "Vozeru/Terrain/RenderStateStack.h"
#include "Vozeru/Terrain/TerrainMap.h"
#include "Vozeru/Terrain/TerrainRenderer.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"
#include "Vozeru/Terrain/TextureFromPath.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
using namespace TerrainTest;

// Checks the data the terrain hands to a renderer, with no graphics device present. Pure functions
// for strip indices, tiling, packing and path splitting are compared with hand-computed results.
// The stream tests load or build a map, edit its arrays, mark the edited points and call the
// geometry update, since the streams change only then. The render-state tests put a recording
// device behind a static stack and read back the calls that got through.
TEST(TerrainStrip, IndicesJoinTheRowPairsWithRepeats)
{
    EXPECT_EQ(BuildTerrainStripIndices(2, 2), (std::vector<std::uint16_t>{0, 2, 1, 3}));
    EXPECT_EQ(GetTerrainPrimitiveCount(2, 2), 2);
    // The first row pair gives 0 3 1 4 2 5. Repeating its last index, 5, and the next pair's
    // first, 3, moves the strip on through four triangles of no area. Two extra indices are an
    // even number, so the triangles of the next pair keep their winding.
    EXPECT_EQ(BuildTerrainStripIndices(3, 3),
              (std::vector<std::uint16_t>{0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8}));
    EXPECT_EQ(GetTerrainPrimitiveCount(3, 3), 12) << "8 triangles and 4 degenerate";
    for (std::uint32_t side : {4u, 17u, 129u})
    {
        std::vector<std::uint16_t> indices = BuildTerrainStripIndices(side, side);
        // Each of the side - 1 row pairs takes 2 * side indices, and each of the side - 2 joins
        // adds 2. For side 4 that is 24 + 4 = 28 indices, and a strip of n indices draws n - 2
        // triangles, here 26.
        EXPECT_EQ(indices.size(), 2 * (side - 1) * side + 2 * (side - 2));
        EXPECT_EQ(static_cast<int>(indices.size()) - 2, GetTerrainPrimitiveCount(side, side));
    }
}

TEST(TerrainTiling, ATextureRepeatsAWholeNumberOfTimes)
{
    struct Case
    {
        float myScale;
        float myRepeats;
    };
    // 129 points span 128 cells, so a scale of 16 with a 256 texel texture gives 128 * 16 / 256 =
    // 8 repeats. A scale of 11 gives 5.5, which is rounded up to 6. The results are repeats per
    // cell, hence the division by 128 along u and by 64 along v.
    for (const Case& each : {Case{16.0f, 8.0f}, Case{10.0f, 5.0f}, Case{11.0f, 6.0f}})
    {
        float u = 0.0f;
        float v = 0.0f;
        ComputeTerrainTiling(129, 65, each.myScale, 256, 256, u, v);
        EXPECT_FLOAT_EQ(u, each.myRepeats / 128.0f) << each.myScale;
        EXPECT_FLOAT_EQ(v, std::ceil(64.0f * each.myScale / 256.0f) / 64.0f) << each.myScale;
    }
}

TEST(TerrainColours, PackedChannelsRoundAndSaturate)
{
    const float a[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    const float b[4] = {-1.0f, 0.001f, 0.999f, 0.25f};
    // Input order is red, green, blue, alpha, while the packed value has alpha in the top byte.
    // 0.5 becomes 127.5 and rounds to 0x80; the alpha of 2 is held at 0xFF.
    EXPECT_EQ(PackTerrainColour(a), 0xFFFF8000u);
    // Alpha 0.25 gives 63.75, rounded to 0x40. The negative red is held at 0, and 0.999 rounds up
    // to 0xFF.
    EXPECT_EQ(PackTerrainColour(b), 0x400000FFu);
    // Each component is mapped from -1..1 to 0..255, so 0 becomes 0x80. x lands in bits 16-23, y
    // in 8-15 and z in 0-7, with the top byte left 0.
    EXPECT_EQ(TerrainGeometry::PackNormal(Vector(0, 1, 0)), 0x80FF80u);
    EXPECT_EQ(TerrainGeometry::PackNormal(Vector(-1, 0, 1)), 0x0080FFu);
}

class TerrainRenderData : public TerrainFixture
{
};

TEST_F(TerrainRenderData, NormalsOfAPlaneAndTheEdgeSubstitutes)
{
    // Counts 3x + 2z at spacings 2 (x), 0.5 (height), 4 (z).
    const Vector scale(2.0f, 0.5f, 4.0f);
    std::vector<std::uint16_t> heights;
    for (std::uint32_t z = 0; z < 4; ++z)
        for (std::uint32_t x = 0; x < 5; ++x)
            heights.push_back(static_cast<std::uint16_t>(3 * x + 2 * z + 10));
    auto map = MakeMap(Grid(5, 4, scale), Vector(), heights);
    // The surface climbs 3 * 0.5 / 2 = 0.75 per unit of x and 2 * 0.5 / 4 = 0.25 per unit of z, so
    // its upward normal is (-0.75, 1, -0.25) before it is scaled to length 1.
    Vector expected(-3.0f * 0.5f / 2.0f, 1.0f, -2.0f * 0.5f / 4.0f);
    const float length = std::sqrt(expected.x * expected.x + 1.0f + expected.z * expected.z);
    for (std::uint32_t z = 0; z < 4; ++z)
        for (std::uint32_t x = 0; x < 5; ++x)
        {
            Vector n = map->GetGeometry().VertexNormal(x, z);
            // Only these points have a neighbour on all four sides, so only they must match the
            // plane exactly. For the border the test asks just for unit length and an upward
            // direction.
            bool inside = x > 0 && x < 4 && z > 0 && z < 3;
            if (inside)
            {
                EXPECT_NEAR(n.x, expected.x / length, 1e-5f) << x << "," << z;
                EXPECT_NEAR(n.y, 1.0f / length, 1e-5f) << x << "," << z;
                EXPECT_NEAR(n.z, expected.z / length, 1e-5f) << x << "," << z;
            }
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
            EXPECT_GT(n.y, 0.0f) << "upward at the edges too";
        }
}

TEST_F(TerrainRenderData, SpacingsBeyondAnyMapFaceUp)
{
    // 65535 counts of 3e38 overflow a float to infinity, which leaves no usable slope. The normal
    // must then fall back to straight up, in the packed stream as well.
    auto map = MakeMap(Grid(2, 2, Vector(3e38f, 3e38f, 3e38f)), Vector(), {0, 65535, 0, 65535});
    EXPECT_EQ(map->GetGeometry().VertexNormal(0, 0), Vector(0, 1, 0));
    EXPECT_EQ(map->GetGeometry().GetHeightStream()[0].normal, TerrainGeometry::PackNormal(Vector(0, 1, 0)));
}

TEST_F(TerrainRenderData, StreamsFollowEditsRowByRow)
{
    MapFile file = MapFile::Grid(
        4, 3, [](std::uint32_t x, std::uint32_t z) { return x + 10 * z; },
        [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0x00FF0000u : 0xFF000000u; });
    ASSERT_TRUE(Load(file));
    TerrainMap* map = TerrainGetMap();
    // Held by reference and read again after the second load, so it must go on showing the current
    // state.
    const TerrainRendererState& state = GetTerrainRendererState();
    // After a load the layers are empty and the lights dark.
    for (RenderKit::Texture* layer : state.layers)
        EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(state.ambient, (std::array<float, 4>{}));
    EXPECT_EQ(state.lightColours[0], (std::array<float, 4>{}));
    // Three rows make two row pairs of 2 * 4 indices plus one join of 2, which is 18.
    EXPECT_EQ(state.indices.size(), 2u * 2 * 4 + 2);

    const TerrainGeometry& geometry = map->GetGeometry();
    ASSERT_EQ(geometry.GetHeightStream().size(), 12u);
    // Streams are stored row by row: entry 5 is x 1, z 1 on a grid 4 wide, with count 1 + 10 = 11.
    EXPECT_EQ(geometry.GetHeightStream()[5].count, 11.0f);
    EXPECT_EQ(geometry.GetHeightStream()[5].normal, TerrainGeometry::PackNormal(geometry.VertexNormal(1, 1)));
    EXPECT_EQ(geometry.GetBlendStream()[4], 0x00FF0000u);
    EXPECT_EQ(geometry.GetBlendStream()[5], 0xFF000000u);

    // An edit reaches the streams only at the update, and only the points it marked.
    map->GetHeights()[map->GetGrid().Index(2, 2)] = 500;
    map->GetBlends()[map->GetGrid().Index(2, 2)] = 0x0000FF00u;
    EXPECT_EQ(geometry.GetHeightStream()[10].count, 22.0f);
    // Writing to the arrays directly marks nothing, so the test marks the point itself. The
    // accessors return const references, hence the casts.
    const_cast<TerrainDirtyRegion&>(map->GetHeightsDirty()).Mark(2, 2, 2, 2);
    const_cast<TerrainDirtyRegion&>(map->GetBlendsDirty()).Mark(2, 2, 2, 2);
    TerrainUpdateGeometry();
    EXPECT_EQ(geometry.GetHeightStream()[10].count, 500.0f);
    EXPECT_EQ(geometry.GetBlendStream()[10], 0x0000FF00u);
    EXPECT_EQ(geometry.GetHeightStream()[11].count, 23.0f);

    // Layers are numbered from 0 to 3, so 4 is refused whatever the path. The next call has a
    // valid layer but no file, and must leave its slot empty.
    EXPECT_FALSE(TerrainSetTexture(4, "grass.png", 16.0f));
    EXPECT_FALSE(TerrainSetTexture(0, Path("missing.png"), 16.0f));
    EXPECT_EQ(state.layers[0], nullptr);
    const float warm[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    TerrainSetDirectionalLight(1, Vector(0, -1, 0), warm);
    TerrainSetDirectionalLight(2, Vector(0, -1, 0), warm);
    EXPECT_EQ(state.lightColours[1], (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(state.lightDirections[1], Vector(0, -1, 0));
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(state.lightColours[1], (std::array<float, 4>{})) << "every load clears the lights";
}

// Records every call that reaches the device.
class RecordingDevice : public RenderStateDevice
{
public:
    // Looking up a state that was never set inserts 0, so an untouched state reads as 0. Reads are
    // not logged; myCalls holds writes alone.
    std::uint32_t GetRenderState(int state) override { return myStates[state]; }
    void SetRenderState(int state, std::uint32_t value) override
    {
        myStates[state] = value;
        myCalls.push_back("rs " + std::to_string(state) + "=" + std::to_string(value));
    }
    std::uint32_t GetTextureStageState(int stage, int state) override { return myStages[{stage, state}]; }
    void SetTextureStageState(int stage, int state, std::uint32_t value) override
    {
        myStages[{stage, state}] = value;
        myCalls.push_back("ts " + std::to_string(stage) + "." + std::to_string(state) + "=" +
                          std::to_string(value));
    }

    // Public so that a test can plant starting values without adding to the call log.
    std::map<int, std::uint32_t> myStates;
    std::map<std::pair<int, int>, std::uint32_t> myStages;
    std::vector<std::string> myCalls;
};

class RenderStateStackTest : public ::testing::Test
{
protected:
    void SetUp() override { RenderStateStack::SetDevice(&myDevice); }
    void TearDown() override
    {
        // Frames left open are popped while the device is still installed, because restoring a
        // state writes to it. The device is detached last, before the fixture destroys it.
        while (RenderStateStack::GetDepth() > 0)
            RenderStateStack::Pop();
        RenderStateStack::SetDevice(nullptr);
    }
    RecordingDevice myDevice;
};

TEST_F(RenderStateStackTest, OnlyChangesReachTheDeviceAndPopRestoresThem)
{
    myDevice.myStates[7] = 5;
    myDevice.myStages[{1, 16}] = 1;
    RenderStateStack::Push();
    RenderStateStack::SetRenderState(7, 5); // already in force
    RenderStateStack::SetRenderState(8, 1); // 0 before
    RenderStateStack::SetRenderState(8, 2);
    RenderStateStack::SetRenderState(8, 0); // back to what was found
    RenderStateStack::SetRenderState(9, 4);
    RenderStateStack::SetRenderState(9, 4); // no change
    RenderStateStack::SetTextureStageState(1, 16, 2);
    // Seven set calls lead to five device calls: setting 7 to 5 and repeating 9 = 4 change nothing
    // and are dropped.
    EXPECT_EQ(myDevice.myCalls,
              (std::vector<std::string>{"rs 8=1", "rs 8=2", "rs 8=0", "rs 9=4", "ts 1.16=2"}));
    myDevice.myCalls.clear();
    RenderStateStack::Pop();
    // State 8 already holds the 0 it had at the push, so the pop sends nothing for it and restores
    // just the two that differ.
    EXPECT_EQ(myDevice.myCalls, (std::vector<std::string>{"rs 9=0", "ts 1.16=1"}));
    EXPECT_EQ(RenderStateStack::GetDepth(), 0);
}

TEST_F(RenderStateStackTest, EachFrameRestoresWhatItFound)
{
    RenderStateStack::Push();
    RenderStateStack::SetRenderState(3, 1);
    RenderStateStack::Push();
    RenderStateStack::SetRenderState(3, 2);
    RenderStateStack::SetTextureStageState(0, 13, 3);
    RenderStateStack::Pop();
    EXPECT_EQ(myDevice.myStates[3], 1u) << "the outer frame's value";
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ((myDevice.myStages[{0, 13}]), 0u);
    RenderStateStack::Pop();
    EXPECT_EQ(myDevice.myStates[3], 0u);
    // Outside any frame the state is set and stays; a pop without a frame does nothing.
    RenderStateStack::SetRenderState(3, 6);
    // The depth is 0 here, so this pop has nothing to restore and the 6 stays.
    RenderStateStack::Pop();
    EXPECT_EQ(myDevice.myStates[3], 6u);
}

TEST(TexturePaths, FolderNameAndExtension)
{
    struct Case
    {
        const char* myPath;
        const char* myFolder;
        const char* myName;
        const char* myExtension;
    };
    // A backslash takes precedence as the split point, even with a slash after it: "a/b\c.d/e.bmp"
    // keeps "c.d/e" as its name. Without one, the last slash splits. The folder keeps its final
    // separator, written as a slash, and a dot in the folder does not start an extension.
    const Case cases[] = {
        {"textures\\rock.png", "textures/", "rock", "png"},
        {"rock.png", "", "rock", "png"},
        {"maps.old/rock", "maps.old/", "rock", ""},
        {"a/b\\c.d/e.bmp", "a/b/", "c.d/e", "bmp"},
        {"maps/", "maps/", "", ""},
        {"plain", "", "plain", ""},
        {"/abs/path/grass.tga", "/abs/path/", "grass", "tga"},
    };
    for (const Case& each : cases)
    {
        TexturePathParts parts = SplitTexturePath(each.myPath);
        EXPECT_EQ(parts.folder, each.myFolder) << each.myPath;
        EXPECT_EQ(parts.name, each.myName) << each.myPath;
        EXPECT_EQ(parts.extension, each.myExtension) << each.myPath;
    }
}
} // namespace
