// Frames of the Direct3D 9 renderer, read back and checked pixel by pixel.
#include "Core/Foundation/Random.h"
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/ModelClump.h"
#include "Core/RWVisual/UIWidgets.h"
#include "DxFrameFixture.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Frame.h"
#include "Support/TraceRecorder.h"

#include <algorithm>
#include <random>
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
class DxScenes : public DxFrameSuite
{
protected:
    // A ground slab, a box and a ball, seen from above and behind, lit by a directional and
    // an ambient light where the renderer has scene lights.
    void BuildTestScene()
    {
        myGround = Box(Vector(0.0f, -0.1f, 0.0f), Vector(12.0f, 0.2f, 12.0f), 0.6f, 0.6f, 0.6f);
        myCaster = Box(Vector(0.0f, 1.0f, 0.0f), Vector(2.0f, 2.0f, 2.0f), 0.9f, 0.3f, 0.2f);
        myBall = Ball(Vector(2.5f, 0.8f, 0.0f), 0.8f, 0.2f, 0.8f, 0.3f);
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

    // A wide grey ground with a shadow source high above it and a box casting its shadow two
    // metres up, red with the given green and blue.
    void CasterOverGround(float greenAndBlue)
    {
        myGround = Box(Vector(0.0f, -0.1f, 0.0f), Vector(20.0f, 0.2f, 20.0f), 0.7f, 0.7f, 0.7f);
        VisualBlueprint caster;
        caster.SetShape(kShapeBox);
        caster.SetPosition(Vector(0.0f, 2.0f, 0.0f));
        caster.SetDimensions(Vector(1.0f, 1.0f, 1.0f));
        caster.myShadowRadius = 1.0f;
        caster.myColour[1] = caster.myColour[2] = greenAndBlue;
        myCaster = myScene->CreateVisual(caster);
        myScene->CreateShadowSource(Vector(0.0f, 100.0f, 0.0f), 0.5f);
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

    const auto [objects, agree] = Overlap(Mask(kit), Mask(dx));
    ASSERT_GT(objects, 1000) << Where();
    EXPECT_GE(agree, objects * 95 / 100) << "of " << objects << " object pixels; " << Where();
    EXPECT_GT(ShadesOfCaster(dx), 1) << Where();
    EXPECT_GT(ShadesOfCaster(kit), 1) << Where();
}

// A world of everything a scene draws besides plain boxes, each part of it one bit: a loaded
// model world (the pyramid at the origin), a ground textured by a name found only through
// "texture_path", a model-file visual, a transparent pane, two boxes whose texture is
// nowhere, a particle puff, a clump in the second world, and fog over all.
enum WorldPart : unsigned
{
    kLoadedWorld = 1,
    kGroundTexture = 2,
    kModelVisual = 4,
    kPane = 8,
    kUnfoundTexture = 16,
    kParticles = 32,
    kSecondWorld = 64,
    kFog = 128,
    kWholeWorld = 255
};

struct WorldPartCase
{
    WorldPart part;
    const char* name;
};

const WorldPartCase kWorldParts[] = {{kLoadedWorld, "the loaded world"},
                                     {kGroundTexture, "the ground's texture"},
                                     {kModelVisual, "the model-file visual"},
                                     {kPane, "the transparent pane"},
                                     {kUnfoundTexture, "the boxes without their image"},
                                     {kParticles, "the particles"},
                                     {kSecondWorld, "the second world"},
                                     {kFog, "the fog"}};

class DxWorlds : public DxScenes, public testing::WithParamInterface<bool>
{
protected:
    // The parts' pictures through one renderer: the whole world, then the world without each
    // part in turn, each drawn in a scene of its own.
    std::vector<FramePicture> DrawWorlds(bool kit)
    {
        OpenDesktop(kit);
        std::vector<FramePicture> frames;
        frames.push_back(DrawWorld(kWholeWorld, kit ? "kit" : "dx9"));
        for (const WorldPartCase& c : kWorldParts)
            frames.push_back(DrawWorld(kWholeWorld & ~c.part,
                                       std::string(kit ? "kit" : "dx9") + "-" + std::to_string(c.part)));
        CloseDesktop();
        return frames;
    }

    FramePicture DrawWorld(unsigned parts, const std::string& tag)
    {
        NewScene();
        BuildWorld(parts);
        FramePicture frame = DrawFrame(tag);
        if (mySecond)
            myScene->GetSecondWorld()->RemoveClump(mySecond.get());
        mySecond.reset();
        myWorld.clear();
        return frame;
    }

    void NewScene()
    {
        myDesktop->DeleteChildren();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        const UIRect area{kViewX, kViewY, kViewWidth, kViewHeight};
        myCamera =
            myKit ? static_cast<UICamera*>(new RWUICamera(myDesktop, area)) : new DXUICamera(myDesktop, area);
        myCamera->SetBackground({0.2f, 0.3f, 0.4f, 1.0f});
    }

    void OpenDesktop(bool kit)
    {
        myKit = kit;
        DxScenes::OpenDesktop(kit);
    }

    void BuildWorld(unsigned parts)
    {
        Config::SetValue<std::string>("texture_path", "Textures;UI");
        SetConfigBool("batch_meshes", GetParam());
        if (parts & kLoadedWorld)
            myScene->LoadWorld("Models/Pyramid.obj");
        else
        {
            // The lights that loading a world brings (on the kit's renderer), so that only the
            // pyramid tells the two pictures apart.
            myScene->CreateLight(1);
            const float grey[4] = {0.7f, 0.7f, 0.7f, 0.0f};
            myScene->SetLightColour(myScene->CreateLight(0), grey);
        }
        VisualBlueprint ground;
        ground.SetShape(kShapeBox);
        ground.SetPosition(Vector(0.0f, -0.1f, 0.0f));
        ground.SetDimensions(Vector(12.0f, 0.2f, 12.0f));
        if (parts & kGroundTexture)
            ground.myTexture = "Checker";
        ground.myColour[2] = 0.6f;
        myWorld.push_back(myScene->CreateVisual(ground));
        myWorld.push_back(Box(Vector(-2.5f, 0.75f, 1.5f), Vector(1.5f, 1.5f, 1.5f), 0.9f, 0.3f, 0.2f));
        myWorld.push_back(Ball(Vector(2.5f, 0.8f, 0.5f), 0.8f, 0.3f, 1.0f, 0.3f));
        GCPtr<Visual> puffing = myWorld.back();
        if (parts & kModelVisual)
        {
            VisualBlueprint model;
            model.SetShape(kShapeClumpFile);
            model.SetMeshFile("Models/Critter.dff");
            model.SetPosition(Vector(-1.2f, 0.5f, -1.5f));
            myWorld.push_back(myScene->CreateVisual(model));
        }
        if (parts & kUnfoundTexture)
        {
            VisualBlueprint unfound;
            unfound.SetShape(kShapeBox);
            unfound.SetDimensions(Vector(0.6f, 0.6f, 0.6f));
            unfound.SetPosition(Vector(0.8f, 0.3f, 2.5f));
            unfound.myTexture = MissingImage();
            myWorld.push_back(myScene->CreateVisual(unfound));
            unfound.SetPosition(Vector(1.6f, 0.3f, 2.5f));
            myWorld.push_back(myScene->CreateVisual(unfound));
        }
        if (parts & kPane)
        {
            GCPtr<Visual> pane = Box(Vector(1.2f, 1.0f, -2.5f), Vector(2.0f, 1.4f, 0.05f), 0.2f, 0.3f, 1.0f);
            pane->SetColour(0.2f, 0.3f, 1.0f, 0.45f);
            pane->SetTransparent(true);
            myWorld.push_back(pane);
        }
        if (parts & kParticles)
        {
            for (float x : {-0.6f, 0.0f, 0.6f})
            {
                Matrix above;
                above.SetTranslation(Vector(x, 0.9f, 0.0f));
                puffing->AddEmitter(above, ParticleEmitter::kPuff);
            }
        }
        SeedRandom(7);
        myScene->UpdateVisuals(0.0);
        myScene->UpdateVisuals(0.05);
        if (parts & kSecondWorld)
        {
            mySecond.reset(ReadModelClump("Models/Critter.gltf"));
            ASSERT_NE(mySecond, nullptr);
            RenderKit::FrameGetMatrix(mySecond->GetFrame())->pos = {3.0f, 1.5f, 3.5f};
            RenderKit::FrameUpdateObjects(mySecond->GetFrame());
            myScene->GetSecondWorld()->AddClump(mySecond.get());
        }
        if (parts & kFog)
            myCamera->SetFog(1, 7.0f, 14.0f, 0.0f, {0.75f, 0.75f, 0.8f, 1.0f});
        LookAt(Vector(0.0f, 4.0f, -6.5f), Vector(0.0f, 0.5f, 0.5f));
    }

    // A name of each case's own: a missing image is traced once in the process.
    std::string MissingImage() const { return GetParam() ? "NoBatchedImage" : "NoSingleImage"; }

    void TearDown() override
    {
        mySecond.reset();
        myWorld.clear();
        DxScenes::TearDown();
    }

    bool myKit = false;
    std::vector<GCPtr<Visual>> myWorld;
    std::unique_ptr<RenderKit::Clump> mySecond;
};

TEST_P(DxWorlds, BothRenderersDrawEveryPartWhereTheOtherDoes)
{
    const std::vector<FramePicture> kit = DrawWorlds(true);
    Testing::TraceRecorder traces;
    const std::vector<FramePicture> dx = DrawWorlds(false);

    const auto [objects, agree] = Overlap(Mask(kit[0]), Mask(dx[0]));
    ASSERT_GT(objects, 1000) << Where();
    EXPECT_GE(agree, objects * 95 / 100) << "of " << objects << " object pixels; " << Where();
    for (std::size_t i = 0; i < std::size(kWorldParts); i++)
    {
        const auto [changed, same] =
            OverlapWithinAPixel(Footprint(kit[0], kit[i + 1]), Footprint(dx[0], dx[i + 1]));
        EXPECT_GT(changed, 20) << kWorldParts[i].name << " shows nowhere; " << Where();
        EXPECT_GE(same, changed * 95 / 100)
            << kWorldParts[i].name << ": " << same << " of " << changed << " pixels; " << Where();
    }
    // The image found nowhere is named once, however often it is asked for.
    EXPECT_EQ(traces.Count("'" + MissingImage() + "' not found"), 1) << traces.On("release");
}

INSTANTIATE_TEST_SUITE_P(Batching, DxWorlds, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Batched" : "OneByOne"; });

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
    CasterOverGround(1.0f);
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

class DxOnePass : public DxScenes, public testing::WithParamInterface<bool>
{
protected:
    // Textured boxes and a ball, with fog; with a caster far behind the camera, whose volume
    // marks no pixel of the view but makes the frame draw the ambient and the lit pass.
    FramePicture Draw(bool caster)
    {
        SetConfigBool("stencil_shadows", caster);
        OpenDesktop();
        Config::SetValue<std::string>("texture_path", "Textures");
        std::vector<GCPtr<Visual>> visuals;
        for (auto [position, size] : {std::pair(Vector(0.0f, -0.1f, 0.0f), Vector(12.0f, 0.2f, 12.0f)),
                                      std::pair(Vector(-2.0f, 1.0f, 1.0f), Vector(2.0f, 2.0f, 2.0f))})
        {
            VisualBlueprint box;
            box.SetShape(kShapeBox);
            box.SetPosition(position);
            box.SetDimensions(size);
            box.myTexture = "Checker";
            visuals.push_back(myScene->CreateVisual(box));
        }
        VisualBlueprint ball;
        ball.SetShape(kShapeSphere);
        ball.SetRadius(1.0f);
        ball.SetPosition(Vector(2.0f, 1.0f, 0.0f));
        ball.myTexture = "Checker";
        ball.myColour[2] = 0.4f;
        visuals.push_back(myScene->CreateVisual(ball));
        if (caster)
        {
            VisualBlueprint far = ball;
            far.SetPosition(Vector(0.0f, -50.0f, -200.0f));
            far.myShadowRadius = 1.0f;
            visuals.push_back(myScene->CreateVisual(far));
        }
        GroupLighting group = myScene->GetGroupLighting(0);
        group.myEnabled = GetParam();
        myScene->SetGroupLighting(0, group);
        myCamera->SetFog(1, 8.0f, 16.0f, 0.0f, {0.7f, 0.7f, 0.7f, 1.0f});
        LookAt(Vector(0.0f, 5.0f, -8.0f), Vector(0.0f, 0.5f, 0.0f));
        DrawFrame("warm"); // the batches are merged at the first draw
        DxRenderer::GetDevice()->ResetDrawCount();
        FramePicture frame = DrawFrame(caster ? "two" : "one");
        myDraws = DxRenderer::GetDevice()->GetDrawCount();
        visuals.clear();
        CloseDesktop();
        return frame;
    }

    int myDraws = 0;
};

// With no shadow volume to mark the stencil, the batches are drawn in one pass of ambient and
// directional light; it must come to what the two passes add up to.
TEST_P(DxOnePass, TheOnePassDrawsWhatTheTwoPassesAddUpTo)
{
    const FramePicture one = Draw(false);
    const int oneDraws = myDraws;
    const FramePicture two = Draw(true);
    // One batch: drawn once, against the ambient pass, the volume and (with the light on) the
    // lit pass.
    EXPECT_EQ(oneDraws, 1);
    EXPECT_EQ(myDraws, GetParam() ? 3 : 2);
    int differing = 0;
    int shown = 0;
    for (int y = 0; y < static_cast<int>(kViewHeight); y++)
        for (int x = 0; x < static_cast<int>(kViewWidth); x++)
        {
            const Pixel a = one.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y);
            shown += !IsBackground(a);
            differing += !Near(a, two.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y), 2);
        }
    ASSERT_GT(shown, 10000) << Where();
    EXPECT_LE(differing, shown / 200) << differing << " of " << shown << " pixels differ; " << Where();
}

INSTANTIATE_TEST_SUITE_P(LightGroup, DxOnePass, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Without fog the batches are drawn by passes that leave the fog out; they must draw what
// the fogged passes draw where the fog reaches no point (an end not past the start, far
// beyond the scene), byte for byte: textured, untextured and see-through visuals, with and
// without the shadow map.
class DxUnfogged : public DxScenes, public testing::WithParamInterface<bool>
{
protected:
    FramePicture Draw(bool fogged)
    {
        CloseDesktop();
        OpenDesktop();
        Config::SetValue<std::string>("texture_path", "Textures");
        if (GetParam())
            myScene->CreateShadowSource(Vector(0.0f, 100.0f, 0.0f), 0.5f);
        std::vector<GCPtr<Visual>> visuals;
        auto add =
            [&](int shape, const Vector& position, const Vector& size, const char* texture, float alpha)
        {
            VisualBlueprint b;
            b.SetShape(shape);
            b.SetPosition(position);
            b.SetDimensions(size);
            b.SetRadius(size.x / 2.0f);
            if (texture)
                b.myTexture = texture;
            b.myColour[1] = 0.6f;
            b.myColour[3] = alpha;
            b.myShadowRadius = 1.0f;
            visuals.push_back(myScene->CreateVisual(b));
            visuals.back()->SetTransparent(alpha < 1.0f);
        };
        add(kShapeBox, Vector(0.0f, -0.1f, 0.0f), Vector(12.0f, 0.2f, 12.0f), nullptr, 1.0f);
        add(kShapeBox, Vector(-2.0f, 1.0f, 1.0f), Vector(2.0f, 2.0f, 2.0f), "Checker", 1.0f);
        add(kShapeSphere, Vector(2.0f, 1.0f, 0.0f), Vector(2.0f, 2.0f, 2.0f), nullptr, 1.0f);
        add(kShapeBox, Vector(0.0f, 1.0f, -2.0f), Vector(3.0f, 2.0f, 0.1f), "Checker", 0.5f);
        add(kShapeBox, Vector(1.0f, 1.5f, -3.0f), Vector(2.0f, 2.0f, 0.1f), nullptr, 0.5f);
        myCamera->SetFog(fogged ? 1 : 0, 1000.0f, 1000.0f, 0.0f, {0.7f, 0.1f, 0.1f, 1.0f});
        LookAt(Vector(0.0f, 5.0f, -8.0f), Vector(0.0f, 0.5f, 0.0f));
        DrawFrame("warm"); // the batches are merged at the first draw
        FramePicture frame = DrawFrame(fogged ? "fogged" : "unfogged");
        myTechnique =
            Context()->GetBatchEffect()->GetTechniqueName(Context()->GetBatchEffect()->GetTechnique());
        visuals.clear();
        return frame;
    }

    // The batch effect's technique last used: that of the transparent pass.
    std::string myTechnique;
};

TEST_P(DxUnfogged, TheBatchesDrawTheSamePixelsAsWithFogThatReachesNothing)
{
    SetConfigBool("batch_meshes", true);
    const FramePicture fogged = Draw(true);
    EXPECT_EQ(myTechnique.find("_Unfogged"), std::string::npos) << myTechnique;
    const FramePicture unfogged = Draw(false);
    EXPECT_NE(myTechnique.find("_Unfogged"), std::string::npos) << myTechnique;
    ASSERT_EQ(fogged.rgba.size(), unfogged.rgba.size());
    int differing = 0;
    int shown = 0;
    for (int y = 0; y < static_cast<int>(kViewHeight); y++)
        for (int x = 0; x < static_cast<int>(kViewWidth); x++)
        {
            const Pixel a = unfogged.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y);
            shown += !IsBackground(a);
            differing += !(a == fogged.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y));
        }
    ASSERT_GT(shown, 10000) << Where();
    EXPECT_EQ(differing, 0) << differing << " of " << shown << " pixels differ; " << Where();
}

INSTANTIATE_TEST_SUITE_P(ShadowMap, DxUnfogged, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Mapped" : "Unmapped"; });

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

// A hidden visual is drawn by no pass and casts no shadow, batched or one by one, with either
// kind of shadow.
struct HiddenCase
{
    const char* name;
    bool batched;
    bool stencil;
};

class DxHidden : public DxScenes, public testing::WithParamInterface<HiddenCase>
{
};

TEST_P(DxHidden, AHiddenVisualLeavesNeitherItselfNorItsShadow)
{
    SetConfigBool("batch_meshes", GetParam().batched);
    SetConfigBool("stencil_shadows", GetParam().stencil);
    OpenDesktop();
    CasterOverGround(0.1f);
    LookAt(Vector(0.0f, 8.0f, -10.0f), Vector(0.0f, 0.0f, 0.0f));
    const Vector under = GetParam().stencil ? Vector(-0.76f, 0.1f, -0.57f) : Vector(0.0f, 0.1f, 0.0f);
    const Vector beside(3.0f, 0.1f, 3.0f);

    FramePicture shown = DrawFrame("shown");
    const Pixel box = OfPoint(shown, Vector(0.0f, 2.0f, -0.5f));
    ASSERT_GT(box.red, box.green + 40) << box << "; " << Where();
    const int shadowed = OfPoint(shown, under).Brightness();
    ASSERT_LT(shadowed + 30, OfPoint(shown, beside).Brightness()) << Where();

    myCaster->SetVisible(false);
    FramePicture hidden = DrawFrame("hidden");
    const Pixel behind = OfPoint(hidden, Vector(0.0f, 2.0f, -0.5f));
    EXPECT_LT(behind.red, behind.green + 20) << behind << ": the hidden box still shows; " << Where();
    EXPECT_GT(OfPoint(hidden, under).Brightness(), shadowed + 30)
        << "the hidden box still casts its shadow; " << Where();

    myCaster->SetVisible(true);
    const Pixel again = OfPoint(DrawFrame("again"), Vector(0.0f, 2.0f, -0.5f));
    EXPECT_GT(again.red, again.green + 40) << again << "; " << Where();
}

INSTANTIATE_TEST_SUITE_P(Passes, DxHidden,
                         testing::Values(HiddenCase{"BatchedStencil", true, true},
                                         HiddenCase{"BatchedShadowMap", true, false},
                                         HiddenCase{"OneByOneStencil", false, true},
                                         HiddenCase{"OneByOneShadowMap", false, false}),
                         [](const testing::TestParamInfo<HiddenCase>& info) { return info.param.name; });

// Transparent panes blend the farthest first, whichever was made first: where a near red pane
// covers a far blue one, red shows the more.
class DxTransparentOrder : public DxScenes, public testing::WithParamInterface<bool>
{
};

TEST_P(DxTransparentOrder, TheNearPaneShowsOverTheFarOne)
{
    SetConfigBool("batch_meshes", true);
    OpenDesktop();
    auto pane = [this](float z, float red, float blue)
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(Vector(0.0f, 0.0f, z));
        b.SetDimensions(Vector(3.0f, 3.0f, 0.1f));
        b.SetTexture("UI/white.png");
        b.myColour[0] = red;
        b.myColour[1] = 0.0f;
        b.myColour[2] = blue;
        b.myColour[3] = 0.5f;
        GCPtr<Visual> visual = myScene->CreateVisual(b);
        visual->SetTransparent(true);
        return visual;
    };
    std::vector<GCPtr<Visual>> panes;
    for (int i = 0; i < 4; i++)
    {
        // Several of each, so that the order they were made in cannot happen to be the right one.
        const bool nearFirst = GetParam() == (i % 2 == 0);
        panes.push_back(nearFirst ? pane(-2.0f + 0.01f * i, 1.0f, 0.0f) : pane(2.0f + 0.01f * i, 0.0f, 1.0f));
    }
    for (int i = 0; i < 4; i++)
    {
        const bool nearFirst = GetParam() == (i % 2 == 1);
        panes.push_back(nearFirst ? pane(-2.1f - 0.01f * i, 1.0f, 0.0f) : pane(2.1f - 0.01f * i, 0.0f, 1.0f));
    }
    LookAt(Vector(0.0f, 0.0f, -10.0f), Vector(0.0f, 0.0f, 0.0f));
    const Pixel middle = OfPoint(DrawFrame(), Vector(0.0f, 0.0f, -2.2f));
    EXPECT_GT(middle.red, middle.blue + 20) << middle << "; " << Where();
}

INSTANTIATE_TEST_SUITE_P(MadeInEitherOrder, DxTransparentOrder, testing::Bool());

// Transparent batched visuals, overlapping, some hidden, of one texture or two in turn: the
// picture is that of their places, colours and distances alone, whatever batches and slots
// the order they were made in gave them.
struct TransparentBatchCase
{
    const char* name;
    int count;
    int textures;
};

class DxTransparentBatches : public DxScenes, public testing::WithParamInterface<TransparentBatchCase>
{
protected:
    static Vector PlaceOf(int i)
    {
        return Vector(0.6f * static_cast<float>(i % 10) - 2.7f, 0.6f * static_cast<float>(i / 10) - 2.1f,
                      0.3f * static_cast<float>(i % 3) + 0.002f * static_cast<float>(i));
    }
    static bool Hidden(int i) { return i % 7 == 3; }

    // The scene made in the order given, drawn once to merge the batches and once more.
    FramePicture DrawMadeInOrder(const std::vector<int>& order, const std::string& tag, int& draws)
    {
        CloseDesktop();
        OpenDesktop();
        LookAt(Vector(0.0f, 0.0f, -12.0f), Vector(0.0f, 0.0f, 0.0f));
        std::vector<GCPtr<Visual>> visuals;
        for (int i : order)
        {
            VisualBlueprint b;
            b.SetShape(kShapeBox);
            b.SetPosition(PlaceOf(i));
            b.SetDimensions(Vector(0.8f, 0.8f, 0.8f));
            if (i % GetParam().textures == 1)
                b.SetTexture("UI/white.png");
            b.myColour[0] = static_cast<float>(i % 3) / 2.0f;
            b.myColour[1] = static_cast<float>(i / 3 % 3) / 2.0f;
            b.myColour[2] = static_cast<float>(i / 9 % 3) / 2.0f;
            b.myColour[3] = 0.5f;
            visuals.push_back(myScene->CreateVisual(b));
            visuals.back()->SetTransparent(true);
            visuals.back()->SetVisible(!Hidden(i));
        }
        DrawFrame(tag + "-warm");
        DxRenderer::GetDevice()->ResetDrawCount();
        FramePicture frame = DrawFrame(tag);
        draws = DxRenderer::GetDevice()->GetDrawCount();
        return frame;
    }
};

TEST_P(DxTransparentBatches, TheOrderTheyWereMadeInChangesNoPixel)
{
    SetConfigBool("batch_meshes", true);
    const int n = GetParam().count;
    std::vector<int> order;
    for (int i = 0; i < n; i++)
        order.push_back(i);
    int draws = 0;
    const FramePicture first = DrawMadeInOrder(order, "made-first-to-last", draws);
    int shown = 0;
    for (int i = 0; i < n; i++)
    {
        shown += !Hidden(i);
        const Pixel centre = OfPoint(first, PlaceOf(i));
        EXPECT_EQ(IsBackground(centre), Hidden(i)) << "box " << i << ": " << centre << "; " << Where();
    }
    // One draw for as many as a batch holds while the texture stays, never more than one each.
    EXPECT_LE(draws, GetParam().textures == 1 ? (shown + 31) / 32 : shown) << Where();

    std::reverse(order.begin(), order.end());
    const FramePicture second = DrawMadeInOrder(order, "made-last-to-first", draws);
    int differing = 0;
    for (std::size_t p = 0; p < first.rgba.size() && p < second.rgba.size(); p++)
        differing += first.rgba[p] != second.rgba[p];
    EXPECT_EQ(first.rgba.size(), second.rgba.size());
    EXPECT_EQ(differing, 0) << Where();
}

INSTANTIATE_TEST_SUITE_P(Counts, DxTransparentBatches,
                         testing::Values(TransparentBatchCase{"One", 1, 1},
                                         TransparentBatchCase{"ThirtyThree", 33, 1},
                                         TransparentBatchCase{"Seventy", 70, 1},
                                         TransparentBatchCase{"SeventyOfTwoTextures", 70, 2}),
                         [](const testing::TestParamInfo<TransparentBatchCase>& info)
                         { return info.param.name; });

// Transparent batched visuals of different sizes changed between frames by a seeded run of
// changes (moved past one another, hidden and shown, recoloured, deleted, made anew): every
// frame shows what the same visuals made afresh show, whatever the frames before drew, and so
// does the frame after it with nothing changed.
class DxTransparentChanges : public DxScenes, public testing::WithParamInterface<unsigned int>
{
protected:
    struct Box
    {
        Vector place;
        float size;
        float red;
        float blue;
        bool textured;
        bool visible;
    };

    GCPtr<Visual> Make(const Box& box)
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(box.place);
        b.SetDimensions(Vector(box.size, 0.9f, 1.5f - box.size));
        if (box.textured)
            b.SetTexture("UI/white.png");
        b.myColour[0] = box.red;
        b.myColour[1] = 0.4f;
        b.myColour[2] = box.blue;
        b.myColour[3] = 0.5f;
        GCPtr<Visual> visual = myScene->CreateVisual(b);
        visual->SetTransparent(true);
        visual->SetVisible(box.visible);
        return visual;
    }

    static int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int differing = a.size() == b.size() ? 0 : 1;
        for (std::size_t p = 0; p < a.size() && p < b.size(); p++)
            differing += a[p] != b[p];
        return differing;
    }
};

TEST_P(DxTransparentChanges, EachFrameShowsWhatTheSameVisualsMadeAfreshShow)
{
    SetConfigBool("batch_meshes", true);
    OpenDesktop();
    LookAt(Vector(0.0f, 0.0f, -12.0f), Vector(0.0f, 0.0f, 0.0f));
    std::mt19937 random(GetParam());
    auto uniform = [&random](float low, float high)
    { return std::uniform_real_distribution<float>(low, high)(random); };
    auto anyPlace = [&] { return Vector(uniform(-3.0f, 3.0f), uniform(-2.5f, 2.5f), uniform(-1.0f, 1.0f)); };
    auto anyBox = [&]
    {
        return Box{anyPlace(),          uniform(0.3f, 1.2f),        uniform(0.0f, 1.0f),
                   uniform(0.0f, 1.0f), uniform(0.0f, 1.0f) < 0.3f, true};
    };
    std::vector<Box> boxes;
    std::vector<GCPtr<Visual>> visuals;
    for (int i = 0; i < 40; i++)
    {
        boxes.push_back(anyBox());
        visuals.push_back(Make(boxes.back()));
    }
    DrawFrame("first");
    for (int step = 0; step < 8; step++)
    {
        const std::string tag = "step" + std::to_string(step);
        for (int change = 0; change < 3; change++)
        {
            const std::size_t k = std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(random);
            switch (std::uniform_int_distribution<int>(0, 4)(random))
            {
            case 0: // moved, which may take it past others
                boxes[k].place = anyPlace();
                visuals[k]->SetLocation(boxes[k].place, Quatn());
                break;
            case 1:
                boxes[k].visible = !boxes[k].visible;
                visuals[k]->SetVisible(boxes[k].visible);
                break;
            case 2:
                boxes[k].red = uniform(0.0f, 1.0f);
                visuals[k]->SetColour(boxes[k].red, 0.4f, boxes[k].blue, 0.5f);
                break;
            case 3: // deleted, and another made in its place in the list
                visuals[k].DeleteObject();
                boxes[k] = anyBox();
                visuals[k] = Make(boxes[k]);
                break;
            default:
                boxes.push_back(anyBox());
                visuals.push_back(Make(boxes.back()));
                break;
            }
        }
        const std::vector<std::uint8_t> changed = DrawFrame(tag + "-changed").rgba;
        const std::vector<std::uint8_t> still = DrawFrame(tag + "-still").rgba;
        for (GCPtr<Visual>& visual : visuals)
            visual.DeleteObject();
        for (std::size_t k = 0; k < boxes.size(); k++)
            visuals[k] = Make(boxes[k]);
        const std::vector<std::uint8_t> afresh = DrawFrame(tag + "-afresh").rgba;
        ASSERT_EQ(Differing(changed, afresh), 0) << "seed " << GetParam() << ", " << tag << "; " << Where();
        ASSERT_EQ(Differing(still, afresh), 0) << "seed " << GetParam() << ", " << tag << "; " << Where();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DxTransparentChanges, testing::Values(1u, 2u, 3u));
