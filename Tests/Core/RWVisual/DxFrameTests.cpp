// Frames of the Direct3D 9 renderer, read back and checked pixel by pixel.
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/UIWidgets.h"
#include "DxFrameFixture.h"

#include <set>

namespace
{
class DxFrames : public DxFrameSuite
{
};

TEST_F(DxFrames, BackgroundQuadAndDesktopClear)
{
    OpenDesktop();
    new UIPicture(myDesktop, {600.0f, 400.0f, 50.0f, 40.0f}, "UI/white.png", {0.0f, 0.0f, 1.0f, 1.0f}, false);
    FramePicture frame = DrawFrame();
    EXPECT_EQ(frame.At(620, 420), (Pixel{255, 255, 255})) << Where();
    // The desktop outside every view is the clear colour of a frame, yellow.
    EXPECT_EQ(frame.At(5, 5), (Pixel{255, 255, 0})) << Where();
    EXPECT_EQ(frame.At(200, 150), (Pixel{51, 76, 102})) << Where();
}
} // namespace

namespace
{
constexpr Pixel kBackground{51, 76, 102};

bool IsBackground(const Pixel& p)
{
    return std::abs(p.red - kBackground.red) <= 2 && std::abs(p.green - kBackground.green) <= 2 &&
           std::abs(p.blue - kBackground.blue) <= 2;
}

class DxScenes : public DxFrameSuite
{
protected:
    // A ground slab, a box and a ball, seen from above and behind, lit by a directional and
    // an ambient light where the renderer has scene lights.
    void BuildTestScene()
    {
        myGround = Box(Vector(0.0f, -0.1f, 0.0f), Vector(12.0f, 0.2f, 12.0f), 0.6f, 0.6f, 0.6f);
        myCaster = Box(Vector(0.0f, 1.0f, 0.0f), Vector(2.0f, 2.0f, 2.0f), 0.9f, 0.3f, 0.2f);
        VisualBlueprint ball;
        ball.SetShape(kShapeSphere);
        ball.SetRadius(0.8f);
        ball.SetPosition(Vector(2.5f, 0.8f, 0.0f));
        ball.myColour[0] = 0.2f;
        ball.myColour[1] = 0.8f;
        ball.myColour[2] = 0.3f;
        myBall = myScene->CreateVisual(ball);
        const int sun = myScene->CreateLight(1);
        Matrix sunPlace;
        sunPlace.SetTranslation(Vector(0.0f, 10.0f, 0.0f));
        sunPlace.LookAt(Vector(-4.0f, 0.0f, -3.0f), Vector(0.0f, 0.0f, 1.0f));
        myScene->SetLightTransform(sun, sunPlace);
        const int ambient = myScene->CreateLight(0);
        const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        myScene->SetLightColour(ambient, grey);
        LookAt(Vector(0.0f, 6.0f, -9.0f), Vector(0.0f, 0.5f, 0.0f));
    }

    // The view's pixels that show an object.
    std::vector<bool> Mask(const FramePicture& frame) const
    {
        std::vector<bool> mask;
        for (int y = 0; y < static_cast<int>(kViewHeight); y++)
            for (int x = 0; x < static_cast<int>(kViewWidth); x++)
                mask.push_back(
                    !IsBackground(frame.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y)));
        return mask;
    }

    // Distinct brightnesses among the pixels of the view that show the caster's colour family.
    int ShadesOfCaster(const FramePicture& frame) const
    {
        std::set<int> shades;
        for (int y = 0; y < static_cast<int>(kViewHeight); y++)
            for (int x = 0; x < static_cast<int>(kViewWidth); x++)
            {
                const Pixel p = frame.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y);
                if (p.red > p.green + 20 && p.red > p.blue + 20)
                    shades.insert(p.Brightness() / 12);
            }
        return static_cast<int>(shades.size());
    }

    GCPtr<Visual> myGround;
    GCPtr<Visual> myCaster;
    GCPtr<Visual> myBall;
};

TEST_F(DxScenes, BothRenderersCoverTheSamePixelsInMoreThanOneShade)
{
    OpenDesktop(true);
    BuildTestScene();
    const FramePicture kit = DrawFrame("kit");
    CloseDesktop();
    OpenDesktop();
    BuildTestScene();
    const FramePicture dx = DrawFrame("dx9");

    const std::vector<bool> kitMask = Mask(kit);
    const std::vector<bool> dxMask = Mask(dx);
    int objects = 0;
    int agree = 0;
    for (std::size_t i = 0; i < kitMask.size(); i++)
    {
        objects += kitMask[i] || dxMask[i];
        agree += kitMask[i] && dxMask[i];
    }
    ASSERT_GT(objects, 1000) << Where();
    EXPECT_GE(agree, objects * 95 / 100) << "of " << objects << " object pixels; " << Where();
    EXPECT_GT(ShadesOfCaster(dx), 1) << Where();
    EXPECT_GT(ShadesOfCaster(kit), 1) << Where();
}

struct ShadowCase
{
    const char* name;
    bool stencil;
    Vector under; // where the caster's shadow falls on the ground
};

class DxShadows : public DxScenes, public testing::WithParamInterface<ShadowCase>
{
};

TEST_P(DxShadows, GroundUnderTheCasterIsDarkerThanBesideIt)
{
    SetConfigBool("stencil_shadows", GetParam().stencil);
    OpenDesktop();
    myGround = Box(Vector(0.0f, -0.1f, 0.0f), Vector(20.0f, 0.2f, 20.0f), 0.7f, 0.7f, 0.7f);
    VisualBlueprint caster;
    caster.SetShape(kShapeBox);
    caster.SetPosition(Vector(0.0f, 2.0f, 0.0f));
    caster.SetDimensions(Vector(1.0f, 1.0f, 1.0f));
    caster.myShadowRadius = 1.0f;
    myCaster = myScene->CreateVisual(caster);
    myScene->CreateShadowSource(Vector(0.0f, 100.0f, 0.0f), 0.5f);
    EXPECT_EQ(myScene->GetShadowMap() != nullptr, !GetParam().stencil);
    LookAt(Vector(0.0f, 8.0f, -10.0f), Vector(0.0f, 0.0f, 0.0f));
    const FramePicture frame = DrawFrame();
    const Pixel under = OfPoint(frame, GetParam().under);
    const Pixel beside = OfPoint(frame, Vector(3.0f, 0.1f, 3.0f));
    EXPECT_LT(under.Brightness() + 30, beside.Brightness())
        << under << " under, " << beside << " beside; " << Where();
}

INSTANTIATE_TEST_SUITE_P(Techniques, DxShadows,
                         testing::Values(ShadowCase{"ShadowMap", false, Vector(0.0f, 0.1f, 0.0f)},
                                         // The groups' light comes from (40, 100, 30).
                                         ShadowCase{"StencilVolumes", true, Vector(-0.76f, 0.1f, -0.57f)}),
                         [](const testing::TestParamInfo<ShadowCase>& info) { return info.param.name; });

TEST_F(DxScenes, AThousandBatchedVisualsTakeAHandfulOfDrawCalls)
{
    OpenDesktop();
    std::vector<GCPtr<Visual>> boxes;
    for (int i = 0; i < 1000; i++)
        boxes.push_back(
            Box(Vector(static_cast<float>(i % 40) - 20.0f, 0.0f, static_cast<float>(i / 40) * 1.5f),
                Vector(0.5f, 0.5f, 0.5f), 0.8f, 0.5f, 0.2f));
    LookAt(Vector(0.0f, 25.0f, -20.0f), Vector(0.0f, 0.0f, 15.0f));
    DrawFrame("warm"); // the batches are merged at the first draw
    Gpu::Device* device = DxRenderer::GetDevice();
    device->ResetDrawCount();
    const FramePicture frame = DrawFrame();
    // An ambient and a lit pass, each of one call per batch of 32.
    EXPECT_LE(device->GetDrawCount(), 2 * 32 + 2) << Where();
    EXPECT_FALSE(IsBackground(OfPoint(frame, Vector(0.0f, 0.25f, 15.0f)))) << Where();

    SetConfigBool("batch_meshes", false);
    std::vector<GCPtr<Visual>> single;
    for (int i = 0; i < 50; i++)
        single.push_back(Box(Vector(static_cast<float>(i) - 25.0f, 0.0f, -3.0f), Vector(0.5f, 0.5f, 0.5f),
                             0.2f, 0.5f, 0.8f));
    device->ResetDrawCount();
    DrawFrame("single");
    // Unbatched visuals are drawn one by one in both passes.
    EXPECT_GE(device->GetDrawCount(), 2 * 50) << Where();
}
} // namespace
