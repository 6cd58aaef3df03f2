// Scenes drawn offscreen through the kit and read back as pixels.
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"
#include "SceneDrawSupport.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace
{
// Draws small scenes through the render kit into a 64 by 64 offscreen raster and checks single
// pixels of the result. The fixture starts the engine once per suite, then gives each test a fresh
// active scene and a fresh camera target. A test fills the scene, calls Draw to clear the target
// and render, and reads colours back with PixelAt. The spot light cases reuse the same path with a
// table of light settings and the brightness expected at three pixels.
constexpr int kSize = 64;

class SceneDraw : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The chain stops at the first step that fails; SetUp then reports the kit's error and the
        // test body is not run.
        ourStarted = RenderKit::EngineInit() && RenderKit::EngineOpen(nullptr) && RenderKit::EngineStart();
    }
    static void TearDownTestSuite() { RenderKit::EngineTerm(); }

    void SetUp() override
    {
        ASSERT_TRUE(ourStarted) << RenderKit::GetLastError();
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        myTarget = std::make_unique<KitCameraTarget>(kSize, kSize);
        myCamera = myTarget->GetCamera();
        myRaster = myTarget->GetRaster();
        RenderKit::CameraSetFarClipPlane(myCamera, 100.0f);
        // These states are set without naming a camera or scene, so they are set again for each
        // test rather than relied on from the one before.
        RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, 1);
        RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, 1);
        RenderKit::RenderStateSet(RenderKit::kStateVertexAlphaEnable, 0);
        RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullNone);
        RenderKit::SetTextureRaster(nullptr);
    }

    void TearDown() override
    {
        // The scene leaves the active slot before it is deleted, so the static pointer does not
        // outlive the object.
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        myTarget.reset();
    }

    GCPtr<Visual> Box(const Vector& position, float red, float green, float blue)
    {
        return AddBox(*myScene, position, Vector(2, 2, 2), red, green, blue);
    }

    void Draw(bool showHidden)
    {
        // Depth is cleared along with colour because tests draw more than once: a near box's old
        // depth at z = 9 would otherwise still hide a box whose front is at z = 19.
        ASSERT_TRUE(
            RenderKit::CameraClear(myCamera, {0, 0, 255, 255}, RenderKit::kClearImage | RenderKit::kClearZ));
        ASSERT_TRUE(RenderKit::CameraBeginUpdate(myCamera));
        myScene->DrawAtomics(myCamera, showHidden, false);
        RenderKit::CameraEndUpdate(myCamera);
    }

    // Red, green and blue of one pixel.
    std::vector<int> PixelAt(int x, int y)
    {
        // The raster must stay locked while its bytes are read, so the colour is copied out before
        // the unlock. Rows are stepped by the stride, which may exceed the 256 bytes of 64 pixels.
        const std::uint8_t* pixels = RenderKit::RasterLock(myRaster, RenderKit::kLockRead);
        const std::uint8_t* p = pixels + y * RenderKit::RasterGetStride(myRaster) + x * 4;
        // Blue comes first in memory, so the bytes are reversed into red, green, blue.
        std::vector<int> colour{p[2], p[1], p[0]};
        RenderKit::RasterUnlock(myRaster);
        return colour;
    }

    static bool ourStarted;
    // Declared before the scene pointer, so it is constructed earlier and destroyed later.
    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    std::unique_ptr<KitCameraTarget> myTarget;
    // Borrowed from myTarget, which destroys the camera and raster when it is reset.
    RenderKit::Camera* myCamera = nullptr;
    RenderKit::Raster* myRaster = nullptr;
};

bool SceneDraw::ourStarted = false;

const std::vector<int> kBlue{0, 0, 255};
const std::vector<int> kRed{255, 0, 0};
const std::vector<int> kGreen{0, 255, 0};
} // namespace

TEST_F(SceneDraw, ABoxInFrontOfTheCameraFillsTheCentre)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 10), 1, 0, 0);
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kRed);
    EXPECT_EQ(PixelAt(2, 2), kBlue);
    EXPECT_EQ(PixelAt(kSize - 3, kSize / 2), kBlue);

    // Behind the camera it is out of view.
    box->MoveTo(Vector(0, 0, -10));
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kBlue);
}

TEST_F(SceneDraw, NearerVisualsHideFartherOnesAndHiddenOnesNeedShowHidden)
{
    GCPtr<Visual> far = Box(Vector(0, 0, 20), 1, 0, 0);
    GCPtr<Visual> near = Box(Vector(0, 0, 10), 0, 1, 0);
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kGreen);

    near->SetVisible(false);
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kRed);
    // The static flag follows the showHidden value of the latest draw.
    EXPECT_FALSE(Scene::IsShowingHidden());
    Draw(true);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kGreen);
    EXPECT_TRUE(Scene::IsShowingHidden());
}

TEST_F(SceneDraw, ColourChangesReachTheNextFrame)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 10), 1, 0, 0);
    // The box was built red, so a green centre shows that the draw uses the present colour, not
    // the blueprint's.
    box->SetColour(0, 1, 0, 1);
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kGreen);
}

namespace
{
// A white wall ten units ahead, lit only by one spot light halfway to it: where its cone falls
// on the wall shows at the middle of the picture, six pixels from it and twenty pixels from it
// (the view window makes 32 pixels about five units on the wall).
struct SpotCase
{
    const char* name;
    int kind; // as the script library numbers lights
    // Measured from the axis to the edge: 20 degrees over the 4.95 units to the wall gives a disc
    // of radius 1.8.
    float coneDegrees;
    bool turnedAway;
    float radius;
    bool litMiddle;
    bool litNear;
    bool litFar;
    bool fadesFromAxis;
};

const SpotCase kSpotCases[] = {
    {"hard spot, narrow: an even disc with an edge", 3, 20, false, 40, true, true, false, false},
    {"hard spot, wide", 3, 60, false, 40, true, true, true, false},
    {"soft spot: fades from its axis to its edge", 4, 20, false, 40, true, true, false, true},
    {"spot turned away from the wall", 3, 60, true, 40, false, false, false, false},
    {"spot whose radius falls short of the wall", 3, 60, false, 4, false, false, false, false},
    {"spot with no cone", 3, 0, false, 40, false, false, false, false},
};

// Forms a suite of its own, so the engine is started and terminated separately for it.
class SpotLightDraw : public SceneDraw, public ::testing::WithParamInterface<SpotCase>
{
};

// Test names may not contain spaces, so cases are named by index and the readable name goes into
// the trace.
INSTANTIATE_TEST_SUITE_P(Cones, SpotLightDraw, ::testing::ValuesIn(kSpotCases),
                         [](const ::testing::TestParamInfo<SpotCase>& info)
                         { return "Case" + std::to_string(info.index); });
} // namespace

TEST_P(SpotLightDraw, LightsTheWallWithinItsConeOnly)
{
    const SpotCase& c = GetParam();
    SCOPED_TRACE(c.name);
    RenderKit::CameraSetViewWindow(myCamera, {0.5f, 0.5f});
    // The wall spans 10 units either side of the axis and the view about 5, so every sampled pixel
    // lies on it.
    GCPtr<Visual> wall = AddBox(*myScene, Vector(0, 0, 10), Vector(20, 20, 0.1f), 1, 1, 1);
    const int spot = myScene->CreateLight(c.kind);
    const float white[4] = {1, 1, 1, 1};
    myScene->SetLightColour(spot, white);
    myScene->SetLightRadius(spot, c.radius);
    myScene->SetLightConeAngle(spot, c.coneDegrees * 3.14159265f / 180.0f);
    Matrix placement;
    if (c.turnedAway)
    {
        // Negating both x and z is a half turn about y; negating z alone would mirror the frame.
        placement.m[0][0] = -1;
        placement.m[2][2] = -1;
    }
    placement.SetTranslation(Vector(0, 0, 5));
    myScene->SetLightTransform(spot, placement);
    Draw(false);

    const int middle = PixelAt(kSize / 2, kSize / 2)[0];
    // Six pixels are about 0.9 units on the wall, inside the narrow disc of 1.8; twenty are about
    // 3.1, outside it but within the wide cone's 8.6.
    const int near = PixelAt(kSize / 2 + 6, kSize / 2)[0];
    const int far = PixelAt(kSize / 2 + 20, kSize / 2)[0];
    for (const auto& [where, red, lit] :
         {std::tuple{"middle", middle, c.litMiddle}, std::tuple{"near", near, c.litNear},
          std::tuple{"far", far, c.litFar}})
    {
        if (lit)
        {
            EXPECT_GE(red, 60) << where;
        }
        else
        {
            EXPECT_EQ(red, 0) << where;
        }
    }
    if (c.fadesFromAxis)
    {
        // A soft spot must lose at least 30 of 255 levels by here, while a hard one may differ by
        // at most 10.
        EXPECT_LE(near, middle - 30);
    }
    else if (c.litNear)
    {
        EXPECT_NEAR(near, middle, 10);
    }
}
