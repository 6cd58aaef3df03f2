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

namespace
{
constexpr int kSize = 64;

class SceneDraw : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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
        RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, 1);
        RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, 1);
        RenderKit::RenderStateSet(RenderKit::kStateVertexAlphaEnable, 0);
        RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullNone);
        RenderKit::SetTextureRaster(nullptr);
    }

    void TearDown() override
    {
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
        ASSERT_TRUE(
            RenderKit::CameraClear(myCamera, {0, 0, 255, 255}, RenderKit::kClearImage | RenderKit::kClearZ));
        ASSERT_TRUE(RenderKit::CameraBeginUpdate(myCamera));
        myScene->DrawAtomics(myCamera, showHidden, false);
        RenderKit::CameraEndUpdate(myCamera);
    }

    // Red, green and blue of one pixel.
    std::vector<int> PixelAt(int x, int y)
    {
        const std::uint8_t* pixels = RenderKit::RasterLock(myRaster, RenderKit::kLockRead);
        const std::uint8_t* p = pixels + y * RenderKit::RasterGetStride(myRaster) + x * 4;
        std::vector<int> colour{p[2], p[1], p[0]};
        RenderKit::RasterUnlock(myRaster);
        return colour;
    }

    static bool ourStarted;
    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    std::unique_ptr<KitCameraTarget> myTarget;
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
    EXPECT_FALSE(Scene::IsShowingHidden());
    Draw(true);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kGreen);
    EXPECT_TRUE(Scene::IsShowingHidden());
}

TEST_F(SceneDraw, ColourChangesReachTheNextFrame)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 10), 1, 0, 0);
    box->SetColour(0, 1, 0, 1);
    Draw(false);
    EXPECT_EQ(PixelAt(kSize / 2, kSize / 2), kGreen);
}
