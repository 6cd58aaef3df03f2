// The terrain in whole frames of the desktop: its layers blended by the blend samples, lit by
// the scene's lights, and redrawn as brushes edit it; and the same terrain through both
// renderers.
#include "Core/RWVisual/DxFrameFixture.h"
#include "Core/RWVisual/FrameFixture.h"
#include "Vozeru/Terrain/Terrain.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

namespace
{
using namespace TerrainTest;

// Layer 0 is red, layer 1 green; the left half of the grid (x < 4) weighs layer 1 fully.
class TerrainFrames : public FrameSuite
{
protected:
    void SetUp() override
    {
        FrameSuite::SetUp();
        // The map and brushes are module-wide, not the fixture's, so leftovers from an earlier
        // test are released before this one loads its own; brush numbers then start again at 0.
        TerrainInitialise();
        TerrainRelease();
        TerrainMap::ResetFileState();
        MapFile file = MapFile::Grid(
            9, 9, [](std::uint32_t, std::uint32_t) { return 0; },
            [](std::uint32_t x, std::uint32_t) { return x < 4 ? 0x0000FF00u : 0x00FF0000u; });
        // The nine points each way span -4 to 4 in x and z, with column 4 at world x = 0. Blends
        // cross over between x = -1 and x = 0, so probes at x = 2 and x = -2 each lie in a single
        // layer.
        file.origin = Vector(-4.0f, 0.0f, -4.0f);
        file.scale = Vector(1.0f, 0.01f, 1.0f);
        WriteBytes(Path("map.ter"), file.Bytes());
        ASSERT_TRUE(TerrainLoadMap(Path("map.ter"))) << TerrainGetLastError();
        ASSERT_TRUE(WriteTexture("red.png", 255, 0, 0));
        ASSERT_TRUE(WriteTexture("green.png", 0, 255, 0));
        ASSERT_TRUE(TerrainSetTexture(0, Path("red.png"), 4.0f));
        // Without its extension the name is read in every format the kit knows.
        ASSERT_TRUE(TerrainSetTexture(1, Path("green"), 4.0f));
        // A white light leaves the texture colours unscaled, so tests can expect pure 255 values.
        // The handle is kept so that a test can dim the light later.
        myAmbient = myScene->CreateLight(0);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        myScene->SetLightColour(myAmbient, white);
        LookAt(Vector(0.0f, 9.0f, 6.0f), Vector(0.0f, 0.0f, 0.0f));
    }

    void TearDown() override
    {
        TerrainRelease();
        // The background pass is static on Scene and would outlast this fixture's scene if it were
        // left set.
        Scene::SetBackgroundPass(nullptr);
        FrameSuite::TearDown();
    }

    std::string Path(const std::string& name) const { return myFolder / name; }

    // Writes 16 opaque pixels of one colour, so a probe reads the same value wherever on the tiled
    // texture it falls.
    bool WriteTexture(const std::string& name, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        RenderKit::Image image;
        image.width = 4;
        image.height = 4;
        for (int i = 0; i < 16; ++i)
            image.pixels.insert(image.pixels.end(), {red, green, blue, 255});
        std::string error;
        return RenderKit::WritePngImage(Path(name), image, error);
    }

    FileTest::TempDir myFolder;
    int myAmbient = 0;
};

TEST_F(TerrainFrames, LayersBlendByWeightUnderTheSceneLight)
{
    DrawFrame();
    EXPECT_TRUE(Near(OfPoint(Vector(2.0f, 0.0f, 0.0f)), {255, 0, 0})) << Where();
    EXPECT_TRUE(Near(OfPoint(Vector(-2.0f, 0.0f, 0.0f)), {0, 255, 0})) << Where();
    EXPECT_TRUE(Near(InView(2, 2), Background())) << "the terrain ends; " << Where();

    const float dim[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    myScene->SetLightColour(myAmbient, dim);
    DrawFrame("dim");
    // Half of 255 is 127.5; the tolerance of 4 absorbs the rounding.
    EXPECT_TRUE(Near(OfPoint(Vector(2.0f, 0.0f, 0.0f)), {128, 0, 0}, 4)) << Where();
}

TEST_F(TerrainFrames, ABrushEditChangesTheDrawnTerrain)
{
    FileTest::WriteFile(Path("full.pgm"), GreyMap(1, 1, 1, "1"));
    const int brush = TerrainRegisterBrush(Path("full.pgm"));
    const Vector probe(2.0f, 0.0f, 1.0f);
    DrawFrame("before");
    const Pixel before = OfPoint(probe);
    ASSERT_TRUE(Near(before, {255, 0, 0})) << Where();

    // Layer 1 over the right half too: the red turns green where the brush went.
    const float toGreen[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
    // The square runs from 0.5 to 3.5 in x and -0.5 to 2.5 in z, taking the points at x = 1 to 3,
    // z = 0 to 2. Their weights go from (1, 0) to (0, 1), so every point around the probe turns
    // green while the row at z = 3 stays red.
    TerrainAdjustBlend(2.0f, 1.0f, 1.5f, toGreen, brush);
    TerrainUpdateGeometry();
    DrawFrame("blended");
    EXPECT_TRUE(Near(OfPoint(probe), {0, 255, 0})) << Where();

    // A hill in front of the probe hides it: what shows there is the hill, lit the same.
    TerrainAdjustHeight(2.0f, 3.0f, 1.0f, 400.0f, brush);
    TerrainUpdateGeometry();
    float height = 0.0f;
    ASSERT_TRUE(TerrainSampleHeight(2.0f, 3.0f, height));
    // 400 counts at 0.01 a count raise the ground from 0 to 4.
    EXPECT_NEAR(height, 4.0f, 0.01f);
    DrawFrame("raised");
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    // Projects the same ground position at its old height and at its new one. Screen y grows
    // downwards, so the raised point must have the smaller y.
    myCamera->GetScreenPoint(Vector(2.0f, 0.0f, 3.0f), x0, y0);
    myCamera->GetScreenPoint(Vector(2.0f, 4.0f, 3.0f), x1, y1);
    EXPECT_LT(y1, y0 - 10.0f) << "the hill's top shows well above its foot";
    // Two pixels further down lies nearer the camera, on the raised flat between z = 3 and z = 4.
    // The blend stamp stopped at z = 2, so red is expected here, not green.
    EXPECT_TRUE(Near(InView(x1, y1 + 2.0f), {255, 0, 0})) << Where();
}

// The same terrain through both renderers: a hill of blended layers with a box on it, in fog.
class TerrainInBothRenderers : public DxFrameSuite
{
protected:
    void SetUp() override
    {
        DxFrameSuite::SetUp();
        TerrainInitialise();
        TerrainRelease();
        TerrainMap::ResetFileState();
        // Counts peak at the centre: (8 * 8 + 8 * 8) * 3 = 384, or 3.84 high after scaling, and
        // fall to 0 at the corners.
        MapFile file = MapFile::Grid(
            17, 17, [](std::uint32_t x, std::uint32_t z) { return (x * (16 - x) + z * (16 - z)) * 3; },
            [](std::uint32_t x, std::uint32_t) { return x < 8 ? 0x0000FF00u : 0x00FF0000u; });
        file.origin = Vector(-8.0f, 0.0f, -8.0f);
        file.scale = Vector(1.0f, 0.01f, 1.0f);
        WriteBytes(Path("hill.ter"), file.Bytes());
        for (auto [name, red, green] : {std::tuple("red.png", 255, 0), std::tuple("green.png", 0, 255)})
        {
            RenderKit::Image image;
            image.width = 4;
            image.height = 4;
            for (int i = 0; i < 16; ++i)
                image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(red),
                                                         static_cast<std::uint8_t>(green), 0, 255});
            std::string error;
            ASSERT_TRUE(RenderKit::WritePngImage(Path(name), image, error)) << error;
        }
    }

    void TearDown() override
    {
        TerrainRelease();
        DxFrameSuite::TearDown();
    }

    // Kept apart from SetUp because each test opens its desktop first, and Draw loads the terrain
    // anew for each renderer. A failed ASSERT here leaves only this helper; the caller carries on.
    void LoadTerrain()
    {
        ASSERT_TRUE(TerrainLoadMap(Path("hill.ter"))) << TerrainGetLastError();
        ASSERT_TRUE(TerrainSetTexture(0, Path("red.png"), 4.0f));
        ASSERT_TRUE(TerrainSetTexture(1, Path("green.png"), 4.0f));
    }

    // One renderer's pictures of the same scene with and without the terrain, so that their
    // difference isolates the terrain.
    struct Frames
    {
        FramePicture withTerrain;
        FramePicture without;
        Pixel left;  // on the green layer, at x = -4 (the right of the picture)
        Pixel right; // on the red one, at x = 4
    };

    Frames Draw(bool kit)
    {
        OpenDesktop(kit);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        myScene->SetLightColour(myScene->CreateLight(0), white);
        GCPtr<Visual> box = Box(Vector(1.0f, 4.3f, -2.0f), Vector(1.0f, 1.0f, 1.0f), 0.2f, 0.3f, 0.9f);
        myCamera->SetFog(1, 10.0f, 22.0f, 0.0f, {0.75f, 0.75f, 0.8f, 1.0f});
        LookAt(Vector(0.0f, 7.0f, -12.0f), Vector(0.0f, 0.5f, 0.0f));
        LoadTerrain();
        Frames frames;
        frames.withTerrain = DrawFrame(kit ? "kit" : "dx9");
        for (auto [x, probe] : {std::pair(-4.0f, &frames.left), std::pair(4.0f, &frames.right)})
        {
            // Heights come from the loaded map, so the probes must be read before the release
            // below. Both lie at (48 + 48) * 3 = 288 counts, 2.88 high.
            float height = 0.0f;
            EXPECT_TRUE(TerrainSampleHeight(x, -4.0f, height));
            *probe = OfPoint(frames.withTerrain, Vector(x, height, -4.0f));
        }
        TerrainRelease();
        frames.without = DrawFrame(kit ? "kit-bare" : "dx9-bare");
        // Drops the box's reference while the desktop is still open.
        box = GCPtr<Visual>();
        CloseDesktop();
        return frames;
    }

    std::string Path(const std::string& name) const { return myFolder / name; }

    FileTest::TempDir myFolder;
};

TEST_F(TerrainInBothRenderers, CoversTheSamePixels)
{
    const Frames kit = Draw(true);
    const Frames dx = Draw(false);
    const auto [objects, agree] = Overlap(Mask(kit.withTerrain), Mask(dx.withTerrain));
    // Two blank pictures would pass the percentage check below as 0 >= 0, so a minimum area is
    // required first.
    ASSERT_GT(objects, 1000) << Where();
    EXPECT_GE(agree, objects * 95 / 100) << "of " << objects << " object pixels; " << Where();
    const auto [changed, same] =
        OverlapWithinAPixel(Footprint(kit.withTerrain, kit.without), Footprint(dx.withTerrain, dx.without));
    EXPECT_GT(changed, 1000) << "the terrain shows nowhere; " << Where();
    EXPECT_GE(same, changed * 95 / 100) << "the terrain: " << same << " of " << changed << "; " << Where();
    // Both layers show where their weights say, on either renderer.
    for (const Frames* frames : {&kit, &dx})
    {
        // The fog colour has equal red and green, so it narrows the gap between the channels but
        // cannot reverse it; hence a margin rather than exact colours.
        EXPECT_GT(frames->left.green, frames->left.red + 40) << frames->left << "; " << Where();
        EXPECT_GT(frames->right.red, frames->right.green + 40) << frames->right << "; " << Where();
    }
}

TEST_F(TerrainInBothRenderers, ABrushEditReachesTheDirect3D9Picture)
{
    OpenDesktop();
    LookAt(Vector(0.0f, 7.0f, -12.0f), Vector(0.0f, 0.5f, 0.0f));
    LoadTerrain();
    float height = 0.0f;
    ASSERT_TRUE(TerrainSampleHeight(4.0f, -4.0f, height));
    const Vector probe(4.0f, height, -4.0f);
    const Pixel before = OfPoint(DrawFrame("before"), probe);
    ASSERT_GT(before.red, before.green + 40) << before << "; " << Where();
    FileTest::WriteFile(Path("full.pgm"), GreyMap(1, 1, 1, "1"));
    const float toGreen[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
    // Covers the nine points from x = 3 to 5 and z = -5 to -3, so all the ground around the probe
    // changes layer. Blending leaves heights alone, so the probe taken earlier still lies on the
    // surface.
    TerrainAdjustBlend(4.0f, -4.0f, 1.5f, toGreen, TerrainRegisterBrush(Path("full.pgm")));
    TerrainUpdateGeometry();
    const Pixel after = OfPoint(DrawFrame("after"), probe);
    EXPECT_GT(after.green, after.red + 40) << after << "; " << Where();
}
} // namespace
