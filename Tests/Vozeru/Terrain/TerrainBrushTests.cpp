// Brushes from grey maps, and the height and blend edits they stamp at the grid's inside, edges
// and corners, with the dirty regions the edits leave for the collision update.
#include "Vozeru/Terrain/TerrainBrush.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include <algorithm>

namespace
{
using namespace TerrainTest;

// A dirty region's rows and the span they share (all the edits here mark rectangles).
struct Rows
{
    int myMinRow;
    int myMaxRow;
    int myMinX;
    int myMaxX;
    bool operator==(const Rows&) const = default;
};

class TerrainBrushTest : public TerrainFixture
{
protected:
    TerrainBrush Brush(const std::string& name, const std::string& text)
    {
        FileTest::WriteFile(Path(name), text);
        TerrainBrush brush;
        EXPECT_TRUE(brush.Load(Path(name))) << text;
        return brush;
    }

    // A brush of one full sample: every affected point takes the whole strength.
    TerrainBrush Full() { return Brush("full.pgm", GreyMap(1, 1, 1, "1")); }

    // 5 by 5 points of unit spacing at the origin, all at the count.
    static std::unique_ptr<TerrainMap> Flat(std::uint16_t count,
                                            const Vector& scale = Vector(1.0f, 1.0f, 1.0f))
    {
        return MakeMap(Grid(5, 5, scale), Vector(), std::vector<std::uint16_t>(25, count));
    }

    // The points (x + 5 * z) whose heights differ from the count.
    static std::vector<int> Changed(const TerrainMap& map, std::uint16_t count)
    {
        std::vector<int> points;
        for (int i = 0; i < 25; i++)
            if (map.GetHeights()[i] != count)
                points.push_back(i);
        return points;
    }

    static Rows Region(const TerrainDirtyRegion& region)
    {
        if (!region.IsDirty())
            return {-1, -1, -1, -1};
        const auto& span = region.GetSpan(region.GetMinRow());
        return {region.GetMinRow(), region.GetMaxRow(), span.minX, span.maxX};
    }
};

TEST_F(TerrainBrushTest, SamplesScaleToBytesAndAreTakenNearest)
{
    TerrainBrush brush = Brush("ramp.pgm", GreyMap(3, 2, 10, "0 5 10\n10 10 20"));
    EXPECT_EQ(brush.GetWidth(), 3u);
    EXPECT_EQ(brush.GetHeight(), 2u);
    struct Case
    {
        float myU;
        float myV;
        int myByte;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0},    {0.5f, 0.0f, 127}, {1.0f, 0.0f, 255}, {0.24f, 0.0f, 0},
        {0.26f, 0.0f, 127}, {-3.0f, 0.0f, 0},  {7.0f, 0.0f, 255}, {0.0f, 0.49f, 0},
        {0.0f, 0.51f, 255}, {1.0f, 1.0f, 255}, // 20 is above the maximum: full
    };
    for (const Case& each : cases)
        EXPECT_FLOAT_EQ(brush.Sample(each.myU, each.myV), each.myByte / 255.0f)
            << each.myU << ", " << each.myV;

    TerrainBrush black = Brush("black.pgm", GreyMap(2, 1, 0, "0 0"));
    EXPECT_EQ(black.Sample(0.0f, 0.0f), 0.0f);

    TerrainBrush missing;
    FileTest::TraceCapture traces;
    EXPECT_FALSE(missing.Load(Path("missing.pgm")));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.Sample(0.5f, 0.5f), 0.0f);
}

TEST_F(TerrainBrushTest, HeightStampCoversTheSquareClippedAtEdgesAndCorners)
{
    struct Case
    {
        const char* myLabel;
        float myX;
        float myZ;
        float myRadius;
        std::vector<int> myPoints;
        Rows myDirty;
    };
    const Case cases[] = {
        {"inside", 2.0f, 2.0f, 1.0f, {6, 7, 8, 11, 12, 13, 16, 17, 18}, {0, 4, 0, 4}},
        {"one point", 2.0f, 2.0f, 0.5f, {12}, {1, 3, 1, 3}},
        {"corner", 0.0f, 0.0f, 1.0f, {0, 1, 5, 6}, {0, 2, 0, 2}},
        {"far corner", 4.5f, 4.5f, 1.5f, {18, 19, 23, 24}, {2, 4, 2, 4}},
        {"edge", 2.0f, -0.5f, 1.0f, {1, 2, 3}, {0, 1, 0, 4}},
        // Covers no point: nothing changes, but the cells around the centre are marked.
        {"between points", 2.5f, 2.5f, 0.2f, {}, {2, 3, 2, 3}},
    };
    TerrainBrush full = Full();
    for (const Case& each : cases)
    {
        std::unique_ptr<TerrainMap> map = Flat(1000);
        map->AdjustHeight(each.myX, each.myZ, each.myRadius, 10.0f, full);
        EXPECT_EQ(Changed(*map, 1000), each.myPoints) << each.myLabel;
        for (int point : each.myPoints)
            EXPECT_EQ(map->GetHeights()[point], 1010) << each.myLabel;
        EXPECT_TRUE(Region(map->GetHeightsDirty()) == each.myDirty) << each.myLabel;
        EXPECT_FALSE(map->GetBlendsDirty().IsDirty());
    }
}

TEST_F(TerrainBrushTest, StampsWhollyOffTheGridOrWithoutRadiusChangeNothing)
{
    TerrainBrush full = Full();
    const float cases[][3] = {
        {-10.0f, 2.0f, 1.0f}, {2.0f, 50.0f, 3.0f}, {2.0f, 2.0f, 0.0f}, {2.0f, 2.0f, -1.0f}};
    for (const auto& each : cases)
    {
        std::unique_ptr<TerrainMap> map = Flat(1000);
        map->AdjustHeight(each[0], each[1], each[2], 10.0f, full);
        const float amounts[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        map->AdjustBlend(each[0], each[1], each[2], amounts, full);
        EXPECT_TRUE(Changed(*map, 1000).empty()) << each[0] << ", " << each[1] << ", " << each[2];
        EXPECT_EQ(std::count(map->GetBlends().begin(), map->GetBlends().end(), 0u), 25);
    }
}

TEST_F(TerrainBrushTest, BrushImageLiesAlongWorldXAndZOverTheSquare)
{
    // Bytes 63 127 / 191 255: columns along x, rows along z, the low corner at the square's.
    TerrainBrush quarters = Brush("quarters.pgm", GreyMap(2, 2, 4, "1 2\n3 4"));
    std::unique_ptr<TerrainMap> map = Flat(0, Vector(2.0f, 1.0f, 2.0f));
    // A little over 255, so that each count is the byte whatever the rounding of byte / 255.
    map->AdjustHeight(4.0f, 4.0f, 2.0f, 255.5f, quarters);
    const std::vector<std::uint16_t>& h = map->GetHeights();
    EXPECT_EQ(h[1 + 5 * 1], 63);  // (1, 1): u = 0, v = 0
    EXPECT_EQ(h[2 + 5 * 1], 127); // (2, 1): u = 0.5 rounds to column 1
    EXPECT_EQ(h[3 + 5 * 1], 127);
    EXPECT_EQ(h[1 + 5 * 3], 191); // (1, 3): row 1, column 0
    EXPECT_EQ(h[3 + 5 * 3], 255);
}

TEST_F(TerrainBrushTest, HeightChangesTruncateTowardZeroAndSaturate)
{
    TerrainBrush full = Full();
    struct Case
    {
        std::uint16_t myFrom;
        float myStrength;
        std::uint16_t myTo;
    };
    const Case cases[] = {
        {100, 0.5f, 100},  // 100.5 truncates back
        {100, -0.5f, 99},  // 99.5 truncates down
        {100, 2.75f, 102}, //
        {65530, 100.0f, 65535}, {5, -100.0f, 0}, {5, 1e30f, 65535},
    };
    for (const Case& each : cases)
    {
        std::unique_ptr<TerrainMap> map = Flat(each.myFrom);
        map->AdjustHeight(2.0f, 2.0f, 0.5f, each.myStrength, full);
        EXPECT_EQ(map->GetHeights()[12], each.myTo) << each.myFrom << " + " << each.myStrength;
    }
}

TEST_F(TerrainBrushTest, PaintingRenormalisesEveryPaintedSample)
{
    TerrainBrush full = Full();
    TerrainBrush empty;
    struct Case
    {
        const char* myLabel;
        std::uint32_t myFrom;
        float myAmounts[4];
        bool myFullBrush;
        std::uint32_t myTo;
    };
    const Case cases[] = {
        // Weights (0, 0, 0, 1) + (1, 0, 0, 0): half each.
        {"add a layer", 0xFF000000, {1.0f, 0.0f, 0.0f, 0.0f}, true, 0x80800000},
        {"all taken away", 0x11223344, {-1.0f, -1.0f, -1.0f, -1.0f}, true, 0x40404040},
        {"below zero", 0x00FF0000, {-2.0f, 0.5f, 0.0f, 0.0f}, true, 0x0000FF00},
        // An empty brush paints nothing but still renormalises.
        {"renormalised only", 0x0000FFFF, {1.0f, 1.0f, 1.0f, 1.0f}, false, 0x00008080},
        {"nothing at all", 0x00000000, {0.0f, 0.0f, 0.0f, 0.0f}, false, 0x40404040},
    };
    for (const Case& each : cases)
    {
        std::unique_ptr<TerrainMap> map = Flat(0);
        std::fill(map->GetBlends().begin(), map->GetBlends().end(), each.myFrom);
        map->AdjustBlend(2.0f, 2.0f, 1.0f, each.myAmounts, each.myFullBrush ? full : empty);
        EXPECT_EQ(map->GetBlends()[12], each.myTo) << each.myLabel;
        EXPECT_EQ(map->GetBlends()[0], each.myFrom) << each.myLabel;
        EXPECT_TRUE(Region(map->GetBlendsDirty()) == (Rows{1, 3, 1, 3})) << each.myLabel;
        EXPECT_FALSE(map->GetHeightsDirty().IsDirty());
    }
}

TEST_F(TerrainBrushTest, ModuleEditsNeedAMapAndARegisteredBrush)
{
    FileTest::WriteFile(Path("full.pgm"), GreyMap(1, 1, 1, "1"));
    FileTest::TraceCapture traces;
    EXPECT_EQ(TerrainRegisterBrush(Path("full.pgm")), 0);
    EXPECT_EQ(TerrainRegisterBrush(Path("missing.pgm")), 1);
    EXPECT_EQ(TerrainGetBrushCount(), 2);
    TerrainAdjustHeight(0.0f, 0.0f, 1.0f, 5.0f, 0); // no map yet

    MapFile file = MapFile::Grid(
        3, 3, [](std::uint32_t, std::uint32_t) { return 10; },
        [](std::uint32_t, std::uint32_t) { return 0; });
    ASSERT_TRUE(Load(file));
    const std::vector<std::uint16_t>& heights = TerrainGetMap()->GetHeights();
    for (int brush : {-1, 2, 99, 1})
        TerrainAdjustHeight(1.0f, 1.0f, 0.5f, 5.0f, brush);
    EXPECT_EQ(heights[4], 10);
    TerrainAdjustHeight(1.0f, 1.0f, 0.5f, 5.0f, 0);
    EXPECT_EQ(heights[4], 15);

    // Loading another map keeps the brushes; releasing drops them.
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(TerrainGetBrushCount(), 2);
    TerrainRelease();
    EXPECT_EQ(TerrainGetMap(), nullptr);
    EXPECT_EQ(TerrainRegisterBrush(Path("full.pgm")), 0);
}
} // namespace
