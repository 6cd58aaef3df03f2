// Whole frames through the desktop: cameras drawing their scenes, lit, fogged and cleared
// as their settings say.
#include "Core/Geometry/MathsConstants.h"
#include "FrameFixture.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/RenderState.h"

#include <set>

namespace
{
class Frames : public FrameSuite
{
protected:
    // A light shining along the direction, and a dim ambient one; answers the first's id.
    int Lights(const Vector& direction)
    {
        const int sun = myScene->CreateLight(1);
        Aim(sun, direction);
        const int ambient = myScene->CreateLight(0);
        const float dim[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        myScene->SetLightColour(ambient, dim);
        return sun;
    }

    void Aim(int light, const Vector& direction)
    {
        Matrix placement;
        Vector at = direction;
        at.Normalise();
        Vector up(0.0f, 1.0f, 0.0f);
        if (std::fabs(at.Dot(up)) > 0.9f)
            up = Vector(1.0f, 0.0f, 0.0f);
        Vector right;
        right.Cross(up, at);
        right.Normalise();
        up.Cross(at, right);
        const Vector rows[3] = {right, up, at};
        for (int r = 0; r < 3; r++)
        {
            placement.m[r][0] = rows[r].x;
            placement.m[r][1] = rows[r].y;
            placement.m[r][2] = rows[r].z;
        }
        myScene->SetLightTransform(light, placement);
    }

    // The distinct colours of the pixels in a square around the centre of the view.
    std::set<std::tuple<int, int, int>> ColoursAroundCentre(int half)
    {
        std::set<std::tuple<int, int, int>> colours;
        for (int y = -half; y <= half; y += 2)
            for (int x = -half; x <= half; x += 2)
            {
                const Pixel p = InView(kViewWidth / 2 + x, kViewHeight / 2 + y);
                colours.insert({p.red / 8, p.green / 8, p.blue / 8});
            }
        return colours;
    }
};
} // namespace

TEST_F(Frames, ALitBoxShowsItsFacesInShadesInsideTheBackground)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 0), Vector(2, 2, 2), 1.0f, 0.6f, 0.2f);
    Quatn turn;
    turn.FromAxisAngle(Vector(0.0f, 1.0f, 0.0f), 0.6f);
    box->RotateTo(turn);
    LookAt(Vector(1.2f, 1.8f, -3.6f), Vector(0, 0, 0));
    Lights(Vector(-0.3f, -1.0f, 0.6f));
    DrawFrame();

    // The corners of the view are the background, the centre the box in more than one shade.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {1, 1}, {kViewWidth - 2, 1}, {1, kViewHeight - 2}, {kViewWidth - 2, kViewHeight - 2}})
        EXPECT_EQ(InView(x, y), Background()) << x << ", " << y << "; " << Where();
    EXPECT_NE(InView(kViewWidth / 2, kViewHeight / 2), Background()) << Where();
    const auto colours = ColoursAroundCentre(20);
    EXPECT_GE(colours.size(), 2u) << Where();
    EXPECT_EQ(colours.count({51 / 8, 76 / 8, 102 / 8}), 0u) << "background inside the box; " << Where();
    // Outside the view the desktop keeps the frame's own clear colour.
    EXPECT_EQ(At(10, 10), (Pixel{0, 0, 255})) << Where();
}

TEST_F(Frames, FacesTowardTheLightAreBrighterThanFacesAway)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 0), Vector(2, 2, 2), 1.0f, 1.0f, 1.0f);
    LookAt(Vector(0.0f, 0.0f, -6.0f), Vector(0, 0, 0));
    // From behind the camera the light falls on the face the camera sees.
    const int sun = Lights(Vector(0.0f, 0.0f, 1.0f));
    DrawFrame("lit");
    const Pixel lit = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_GT(lit.Brightness(), 600) << lit << "; " << Where();
    // Turned round, the light leaves that face to the ambient light.
    Aim(sun, Vector(0.0f, 0.0f, -1.0f));
    DrawFrame("unlit");
    const Pixel away = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_LT(away.Brightness(), 250) << away << "; " << Where();
}

TEST_F(Frames, FogAndBackgroundFollowTheCamera)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 10), Vector(2, 2, 2), 1.0f, 0.0f, 0.0f);
    myCamera->SetBackground({0.0f, 0.5f, 0.0f, 1.0f});
    DrawFrame("clear");
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{255, 0, 0})) << Where();
    EXPECT_EQ(InView(3, 3), (Pixel{0, 127, 0})) << Where();

    // Fog that is thick from 5 units on hides the box at 9 in the fog's colour; the
    // background is cleared, not fogged.
    myCamera->SetFog(1, 1.0f, 5.0f, 0.0f, {0.9f, 0.9f, 0.9f, 1.0f});
    DrawFrame("fog");
    EXPECT_TRUE(Near(InView(kViewWidth / 2, kViewHeight / 2), Pixel{229, 229, 229})) << Where();
    EXPECT_EQ(InView(3, 3), (Pixel{0, 127, 0})) << Where();

    // Half way into the fog the colours mix.
    myCamera->SetFog(1, 5.0f, 13.0f, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f});
    DrawFrame("half");
    const Pixel half = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_TRUE(half.red > 60 && half.red < 200 && half.blue > 60 && half.blue < 200)
        << half << "; " << Where();

    // A background of alpha 0 keeps what lay under the view: the frame's blue.
    myCamera->SetFog(0, 0.0f, 0.0f, 0.0f, {});
    myCamera->SetBackground({1.0f, 1.0f, 1.0f, 0.0f});
    DrawFrame("see-through");
    EXPECT_EQ(InView(3, 3), (Pixel{0, 0, 255})) << Where();
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{255, 0, 0})) << Where();
}

// A camera over the whole desktop, or past its edges, clears the frame itself; one of
// alpha 0 keeps the frame's blue under it. Frame after frame, nothing of the last one stays.
TEST_F(Frames, ACameraOverTheWholeFrameLeavesNothingOfTheFrameBefore)
{
    struct Case
    {
        const char* name;
        UIRect area;
        float alpha;
        Pixel corner; // what shows at the desktop's corners
        Pixel around; // what shows beside the box
    };
    const Pixel background{51, 76, 102};
    const Pixel blue{0, 0, 255};
    const Case cases[] = {
        {"whole desktop", {0.0f, 0.0f, 800.0f, 600.0f}, 1.0f, background, background},
        {"past every edge", {-50.0f, -40.0f, 900.0f, 700.0f}, 1.0f, background, background},
        {"whole desktop, see-through", {0.0f, 0.0f, 800.0f, 600.0f}, 0.0f, blue, blue},
        {"inside the desktop", {kViewX, kViewY, kViewWidth, kViewHeight}, 1.0f, blue, background}};
    GCPtr<Visual> box = Box(Vector(0, 0, 10), Vector(2, 2, 2), 1.0f, 0.0f, 0.0f);
    for (const Case& c : cases)
    {
        myCamera->SetArea(c.area);
        myCamera->SetBackground({0.2f, 0.3f, 0.4f, c.alpha});
        LookAt(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 10.0f));
        // The window pixel of a world point, for a camera inside the desktop.
        auto of = [&](const Vector& point)
        {
            float x = 0.0f;
            float y = 0.0f;
            myCamera->GetScreenPoint(point, x, y);
            return At(static_cast<int>(c.area.x + x), static_cast<int>(c.area.y + y));
        };
        const bool inside = c.area.x >= 0.0f && c.area.y >= 0.0f;
        DrawFrame("box in the middle");
        if (inside)
        {
            EXPECT_EQ(of(Vector(0, 0, 10)), (Pixel{255, 0, 0})) << c.name << "; " << Where();
        }
        // The box moves out of the middle: where it was shows what lies beside it.
        box->MoveTo(Vector(3.0f, 0.0f, 10.0f));
        DrawFrame("box moved");
        for (const auto& [x, y] : {std::pair(5, 5), std::pair(794, 594)})
            EXPECT_EQ(At(x, y), c.corner) << c.name << " at " << x << ", " << y << "; " << Where();
        if (inside)
        {
            EXPECT_EQ(of(Vector(0, 0, 10)), c.around) << c.name << "; " << Where();
            EXPECT_EQ(of(Vector(3.0f, 0.0f, 10.0f)), (Pixel{255, 0, 0})) << c.name << "; " << Where();
        }
        box->MoveTo(Vector(0.0f, 0.0f, 10.0f));
    }
}

// A ground far wider than the fog's range: every corner lies deep in the fog, yet the ground at
// the camera's feet is clear and fogs over with its own distance.
TEST_F(Frames, FogFollowsTheDistanceOfEachPointOfAFace)
{
    GCPtr<Visual> ground = Box(Vector(0, -0.05f, 0), Vector(400, 0.1f, 400), 1.0f, 0.0f, 0.0f);
    myCamera->SetClipPlanes(0.1f, 500.0f);
    LookAt(Vector(0, 2, 0), Vector(0, 0, 10));
    myCamera->SetFog(1, 25.0f, 120.0f, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f});
    DrawFrame();
    struct Case
    {
        float ahead;
        int redAtLeast;
        int redAtMost;
    };
    // At 72.5 m, half way into the fog, red and blue share the pixel; past 120 m is fog alone.
    const Case cases[] = {{4, 254, 255}, {20, 254, 255}, {72.5f, 100, 155}, {190, 0, 2}};
    for (const Case& c : cases)
    {
        const Pixel p = OfPoint(Vector(0, 0, c.ahead));
        EXPECT_TRUE(p.red >= c.redAtLeast && p.red <= c.redAtMost && p.green == 0 && p.red + p.blue >= 250)
            << c.ahead << " m ahead: " << p << "; " << Where();
    }
}

TEST_F(Frames, TheCameraJoinsTheSceneActiveAtItsMaking)
{
    EXPECT_EQ(myCamera->GetScene(), myScene.Get());
    GCPtr<Visual> box = Box(Vector(0, 0, 10), Vector(2, 2, 2), 0.0f, 1.0f, 0.0f);
    // Another scene active while drawing changes nothing: the camera draws its own.
    GCPtr<Scene> other(new Scene);
    Scene::SetActive(other.Get());
    DrawFrame();
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{0, 255, 0})) << Where();
    Scene::SetActive(myScene.Get());
    other.DeleteObject();

    // The picture as text shows the scene too: its centre pixel is the box's.
    const std::string picture = myCamera->GetImageAsString();
    const int width = static_cast<int>(kViewWidth);
    const std::size_t centre = 16 + (static_cast<std::size_t>(kViewHeight / 2) * width + width / 2) * 6;
    ASSERT_GT(picture.size(), centre + 6);
    EXPECT_EQ(picture.substr(centre, 6), "00FF00");
}

namespace
{
// Frames whose textures the test draws into "FrameTextures/", searched through the texture
// path.
class TexturedFrames : public FrameSuite
{
protected:
    void SetUp() override
    {
        FrameSuite::SetUp();
        std::filesystem::create_directories("FrameTextures");
        Config::SetValue<std::string>("texture_path", "FrameTextures");
    }

    // A picture of square cells, the colours taking turns like a chess board.
    static void WriteChecker(const std::string& title, int size, int cell, Pixel one, Pixel other)
    {
        RenderKit::Image image;
        image.width = image.height = size;
        image.pixels.resize(static_cast<std::size_t>(size) * size * 4);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
            {
                const Pixel& p = ((x / cell) + (y / cell)) % 2 == 0 ? one : other;
                std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
                out[0] = static_cast<std::uint8_t>(p.red);
                out[1] = static_cast<std::uint8_t>(p.green);
                out[2] = static_cast<std::uint8_t>(p.blue);
                out[3] = 255;
            }
        std::string error;
        ASSERT_TRUE(RenderKit::WritePngImage("FrameTextures/" + title + ".png", image, error)) << error;
    }

    // The ground: a wide white slab whose top is at height 0, seen from above and in front.
    GCPtr<Visual> Ground()
    {
        LookAt(Vector(0.0f, 4.0f, -5.0f), Vector(0, 0, 0));
        return Box(Vector(0.0f, -0.1f, 0.0f), Vector(12.0f, 0.2f, 12.0f), 1.0f, 1.0f, 1.0f);
    }
};
} // namespace

TEST_F(TexturedFrames, ABoxShowsTheCellsOfItsTexture)
{
    WriteChecker("Cells", 64, 32, {255, 0, 0}, {0, 255, 0});
    VisualBlueprint b;
    b.SetShape(kShapeBox);
    b.SetPosition(Vector(0, 0, 3));
    b.SetDimensions(Vector(2, 2, 2));
    b.SetTexture("Objects/Cells.bmp");
    GCPtr<Visual> box = myScene->CreateVisual(b);
    DrawFrame();
    // The face toward the camera spans the middle of the view; its quarters take turns.
    const Pixel a = OfPoint(Vector(-0.5f, 0.5f, 2.0f));
    const Pixel c = OfPoint(Vector(0.5f, 0.5f, 2.0f));
    const Pixel d = OfPoint(Vector(0.5f, -0.5f, 2.0f));
    EXPECT_TRUE((a.red > 200 && a.green < 50) || (a.green > 200 && a.red < 50)) << a << "; " << Where();
    EXPECT_TRUE(Near(a, d, 20)) << a << " " << d << "; " << Where();
    EXPECT_FALSE(Near(a, c, 100)) << a << " " << c << "; " << Where();
}

TEST_F(TexturedFrames, AShadowSquareDarkensTheGroundUnderItsCaster)
{
    WriteChecker("Shadow", 4, 4, {0, 0, 0}, {0, 0, 0});
    WriteChecker("ShadowMask", 4, 4, {200, 200, 200}, {200, 200, 200});
    GCPtr<Visual> ground = Ground();
    GCPtr<Visual> caster = Box(Vector(0.0f, 1.5f, 0.0f), Vector(1, 1, 1), 1.0f, 0.0f, 0.0f);
    caster->SetShadow(1.5f);
    DrawFrame();
    const Pixel under = OfPoint(Vector(1.2f, 0.0f, 0.0f));
    const Pixel open = OfPoint(Vector(4.0f, 0.0f, 3.0f));
    EXPECT_EQ(open, (Pixel{255, 255, 255})) << Where();
    EXPECT_LT(under.Brightness(), 300) << under << "; " << Where();

    // With "show_shadows" off the square is not drawn.
    Config::SetValue<bool>("show_shadows", false);
    DrawFrame("off");
    EXPECT_EQ(OfPoint(Vector(1.2f, 0.0f, 0.0f)), (Pixel{255, 255, 255})) << Where();
}

TEST_F(TexturedFrames, StencilShadowsDarkenWhatTheirVolumesEnclose)
{
    Config::SetValue<bool>("stencil_shadows", true);
    GCPtr<Visual> ground = Ground();
    VisualBlueprint b;
    b.SetShape(kShapeBox);
    b.SetPosition(Vector(0.0f, 1.5f, 0.0f));
    b.SetDimensions(Vector(1, 1, 1));
    b.myShadowRadius = 1.0f;
    b.myColour[1] = b.myColour[2] = 0.0f;
    GCPtr<Visual> caster = myScene->CreateVisual(b);
    ASSERT_EQ(myScene->GetStencilShadowCasters().size(), 1u);

    // No source, no shadow.
    DrawFrame("none");
    EXPECT_EQ(OfPoint(Vector(0.0f, 0.0f, 0.0f)), (Pixel{255, 255, 255})) << Where();

    // A light straight above lays the shadow under the caster, as dark as the source says.
    const int source = myScene->CreateShadowSource(Vector(0.0f, 10.0f, 0.0f), 0.6f);
    DrawFrame("one");
    const Pixel under = OfPoint(Vector(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Near(under, Pixel{102, 102, 102}, 4)) << under << "; " << Where();
    EXPECT_EQ(OfPoint(Vector(3.0f, 0.0f, 2.0f)), (Pixel{255, 255, 255})) << Where();
    // The caster's own top is outside its volume's shadow.
    EXPECT_EQ(OfPoint(Vector(0.0f, 2.0f, 0.0f)), (Pixel{255, 0, 0})) << Where();

    // A second source darkens once more, by its own darkness.
    myScene->CreateShadowSource(Vector(0.0f, 10.0f, 0.0f), 0.5f);
    DrawFrame("two");
    EXPECT_TRUE(Near(OfPoint(Vector(0.0f, 0.0f, 0.0f)), Pixel{51, 51, 51}, 4)) << Where();

    myScene->DestroyShadowSource(source);
    caster->SetVisible(false);
    DrawFrame("hidden");
    EXPECT_EQ(OfPoint(Vector(0.0f, 0.0f, 0.0f)), (Pixel{255, 255, 255}))
        << "a hidden caster casts nothing; " << Where();
}

// A ground as scripts give it, a mesh of two triangles 400 m wide whose texture coordinates run
// to 200 so that its image repeats every 2 m: its cells show at the camera's feet, fog or
// not, and the side from which its corners run counter-clockwise is the one that shows.
TEST_F(TexturedFrames, AMeshGroundRepeatsItsTextureAndShowsItsFrontUnderFog)
{
    WriteChecker("Tiles", 8, 4, {255, 0, 0}, {0, 255, 0});
    struct Case
    {
        const char* name;
        bool facingUp;
        bool fogged;
    };
    const Case cases[] = {
        {"facing the sky", true, false},
        {"facing the sky, fogged from 25 m to 120 m", true, true},
        {"facing down", false, false},
        {"facing down, fogged", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VisualMesh mesh;
        mesh.myVertices = {{-200, 0, -200}, {-200, 0, 200}, {200, 0, 200}, {200, 0, -200}};
        mesh.myNormals.assign(4, Vector(0, 1, 0));
        mesh.myUVs = {{0, 0}, {0, 200}, {200, 200}, {200, 0}};
        mesh.myIndices = c.facingUp ? std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}
                                    : std::vector<std::int32_t>{0, 2, 1, 0, 3, 2};
        VisualBlueprint b;
        b.SetShape(kShapeMesh);
        b.SetMesh(mesh);
        b.SetTexture("Tiles");
        GCPtr<Visual> ground = myScene->CreateVisual(b);
        myCamera->SetClipPlanes(0.1f, 500.0f);
        LookAt(Vector(0, 2, 0), Vector(0, 0, 10));
        myCamera->SetFog(c.fogged ? 1 : 0, 25.0f, 120.0f, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f});
        DrawFrame(c.facingUp ? "up" : "down");

        // The cells are 1 m wide: the middles of two neighbours, 4 m ahead.
        const Pixel one = OfPoint(Vector(0.5f, 0, 4.5f));
        const Pixel other = OfPoint(Vector(1.5f, 0, 4.5f));
        if (!c.facingUp)
        {
            EXPECT_EQ(one, Background()) << Where();
            EXPECT_EQ(other, Background()) << Where();
            continue;
        }
        const Pixel red{255, 0, 0};
        const Pixel green{0, 255, 0};
        EXPECT_TRUE((Near(one, red, 8) && Near(other, green, 8)) ||
                    (Near(one, green, 8) && Near(other, red, 8)))
            << one << " " << other << "; " << Where();
        if (c.fogged)
        {
            EXPECT_TRUE(Near(OfPoint(Vector(0, 0, 190)), Pixel{0, 0, 255}, 2)) << Where();
        }
    }
}

namespace
{
// Catches the frame as it is shown.
class PresentedFrame : public UIContext::SyncInterface
{
public:
    explicit PresentedFrame(RWUIContext* context) : myContext(context) {}
    std::string Sync() override
    {
        RenderKit::Raster* frame = myContext->GetFrameBuffer();
        const std::uint8_t* pixels = RenderKit::RasterLock(frame, RenderKit::kLockRead);
        const int x = RenderKit::RasterGetWidth(frame) / 2;
        const int y = RenderKit::RasterGetHeight(frame) / 2;
        const std::uint8_t* p = pixels + y * RenderKit::RasterGetStride(frame) + x * 4;
        myCentres.push_back({p[2], p[1], p[0]});
        RenderKit::RasterUnlock(frame);
        return "";
    }
    RWUIContext* myContext;
    std::vector<Pixel> myCentres;
};
} // namespace

TEST_F(TexturedFrames, TheSplashFillsTwoFramesAndGoes)
{
    WriteChecker("Splashy", 8, 8, {250, 160, 40}, {250, 160, 40});
    ourDesktop->DeleteChildren();
    PresentedFrame presented(static_cast<RWUIContext*>(ourDesktop->GetContext()));
    UIContext::ourSyncInterface = &presented;
    ourDesktop->ShowImage("splashy.bmp");
    UIContext::ourSyncInterface = nullptr;
    EXPECT_EQ(presented.myCentres, (std::vector<Pixel>(2, Pixel{250, 160, 40})));
    EXPECT_TRUE(ourDesktop->GetChildren().empty());
}

TEST_F(Frames, TheSecondWorldIsDrawnOverTheSceneWithoutHidingIt)
{
    // A kit clump of one green triangle square, straight in the second world.
    auto geometry = RenderKit::Geometry::Create(4, 2, RenderKit::kGeometryModulateColour);
    geometry->myPositions = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    geometry->myTriangles[0].vertices = {0, 1, 2};
    geometry->myTriangles[1].vertices = {0, 2, 3};
    auto material = std::make_shared<RenderKit::Material>();
    material->myColour = {0, 255, 0, 255};
    geometry->SetTriangleMaterial(0, material);
    geometry->SetTriangleMaterial(1, material);
    geometry->CalcBoundingSphere();
    auto* clump = new RenderKit::Clump;
    clump->SetFrame(RenderKit::FrameCreate());
    auto* atomic = new RenderKit::Atomic;
    atomic->SetFrame(clump->GetFrame());
    atomic->SetGeometry(geometry);
    clump->AddAtomic(atomic);
    myScene->GetSecondWorld()->AddClump(clump);
    RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullNone);

    // The square is tested against the scene's depths: a nearer box stays in front of it, a
    // farther one is covered.
    GCPtr<Visual> near = Box(Vector(-0.9f, 0.0f, 3.0f), Vector(0.4f, 0.4f, 0.4f), 1.0f, 0.0f, 0.0f);
    GCPtr<Visual> far = Box(Vector(0.5f, 0.0f, 9.0f), Vector(0.4f, 0.4f, 0.4f), 1.0f, 0.0f, 0.0f);
    DrawFrame();
    EXPECT_EQ(OfPoint(Vector(0.0f, 0.5f, 5.0f)), (Pixel{0, 255, 0})) << Where();
    EXPECT_EQ(OfPoint(Vector(-0.9f, 0.0f, 2.8f)), (Pixel{255, 0, 0})) << Where();
    EXPECT_EQ(OfPoint(Vector(0.5f, 0.0f, 8.8f)), (Pixel{0, 255, 0})) << Where();
    RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullBack);
    delete clump;
}
