// Atomics drawn offscreen by the kit and read back as pixels: many geometries of different
// lengths share the kit's vertex and index buffers, those of one shape share a span of them,
// and each must still draw its own triangles as geometries come, change and go.
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/AtomicRender.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/GeometryPool.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace RenderKit;

namespace
{
constexpr int kSize = 64;
constexpr int kCells = 8; // a grid of kCells x kCells squares, one atomic each
constexpr int kCellPixels = kSize / kCells;

RGBA ColourOf(int cell, int round)
{
    return {static_cast<std::uint8_t>(cell * 4), static_cast<std::uint8_t>(255 - cell * 3),
            static_cast<std::uint8_t>(round * 100 + 20), 255};
}

// Shapes the geometry as a square over the middle of a cell of the grid, seen by a camera at
// the origin looking along +z (view window 1 x 1, the world's +x on the picture's left). Its
// four corners follow padding vertices and its two triangles follow degenerate ones, so that a
// geometry drawn from another's vertices or indices shows.
void ShapeCellSquare(Geometry& g, int cell, const RGBA& colour, int padding, float depth = 1.0f)
{
    const int column = cell % kCells;
    const int row = cell / kCells;
    const float x = 1.0f - 2.0f * (column * kCellPixels + kCellPixels / 2.0f) / kSize;
    const float y = 1.0f - 2.0f * (row * kCellPixels + kCellPixels / 2.0f) / kSize;
    const float half = 2.0f * 2.0f / kSize; // two pixels each way
    g.myPositions.assign(padding + 4, V3d{x * depth, y * depth, depth});
    g.myTriangles.assign(padding + 2, KitTriangle{});
    for (int i = 0; i < padding; i++)
    {
        const auto v = static_cast<std::uint16_t>(i);
        g.myTriangles[i].vertices = {v, v, v};
    }
    const auto corner = [&](int k) { return static_cast<std::uint16_t>(padding + k); };
    g.myPositions[corner(0)] = V3d{x - half, y - half, 1.0f} * depth;
    g.myPositions[corner(1)] = V3d{x + half, y - half, 1.0f} * depth;
    g.myPositions[corner(2)] = V3d{x + half, y + half, 1.0f} * depth;
    g.myPositions[corner(3)] = V3d{x - half, y + half, 1.0f} * depth;
    g.myTriangles[padding].vertices = {corner(0), corner(1), corner(2)};
    g.myTriangles[padding + 1].vertices = {corner(0), corner(2), corner(3)};
    g.myMaterials.clear();
    auto material = std::make_shared<Material>();
    material->myColour = colour;
    g.AddMaterial(material);
    g.CalcBoundingSphere();
}

// Seen from the camera, its triangles are wound as the kit's back faces.
std::shared_ptr<Geometry> CellSquare(int cell, const RGBA& colour, int padding, float depth = 1.0f)
{
    std::shared_ptr<Geometry> g = Geometry::Create(0, 0, kGeometryModulateColour);
    ShapeCellSquare(*g, cell, colour, padding, depth);
    return g;
}

// The same square as a morphing geometry (two equal targets), drawn from buffers of its own.
std::shared_ptr<Geometry> MorphingCellSquare(int cell, const RGBA& colour)
{
    std::shared_ptr<Geometry> g = CellSquare(cell, colour, 3);
    const int target = g->AddMorphTarget();
    g->GetTargetPositions(target) = g->myPositions;
    g->myInterpolators.push_back(MorphInterpolator{0, target, 1.0f});
    return g;
}

class AtomicDraw : public testing::Test
{
protected:
    // The camera's picture of the atomics drawn in their order, as a run or one by one.
    std::vector<std::uint8_t> DrawAtomics(const std::vector<Atomic*>& atomics, bool asARun);

    void StartEngine()
    {
        ASSERT_TRUE(EngineInit() && EngineOpen(nullptr) && EngineStart()) << GetLastError();
        myRaster = RasterCreate(kSize, kSize, 0, RasterType::Camera);
        myZ = RasterCreate(kSize, kSize, 0, RasterType::ZBuffer);
        myFrame = FrameCreate();
        myCamera = CameraCreate();
        CameraSetFrame(myCamera, myFrame);
        CameraSetRaster(myCamera, myRaster);
        CameraSetZRaster(myCamera, myZ);
        CameraSetNearClipPlane(myCamera, 0.1f);
        CameraSetFarClipPlane(myCamera, 10.0f);
        RenderStateSet(kStateZTestEnable, 0);
        RenderStateSet(kStateZWriteEnable, 1);
        RenderStateSet(kStateVertexAlphaEnable, 0);
        RenderStateSet(kStateCullMode, kCullNone);
        SetDeviceRenderState(kDeviceFillMode, kDeviceFillSolid);
        SetTextureRaster(nullptr);
    }

    void StopEngine()
    {
        CameraDestroy(myCamera);
        FrameDestroy(myFrame);
        RasterDestroy(myRaster);
        RasterDestroy(myZ);
        myCamera = nullptr;
        EngineTerm();
    }

    void TearDown() override
    {
        myAtomics.clear();
        if (myCamera)
            StopEngine();
    }

    void Place(int cell, std::shared_ptr<Geometry> geometry)
    {
        if (myAtomics.size() <= static_cast<std::size_t>(cell))
            myAtomics.resize(cell + 1);
        myAtomics[cell] = std::make_unique<Atomic>();
        myAtomics[cell]->SetGeometry(std::move(geometry));
    }

    void Draw()
    {
        ASSERT_TRUE(CameraClear(myCamera, {0, 0, 0, 255}, kClearImage | kClearZ));
        ASSERT_TRUE(CameraBeginUpdate(myCamera));
        for (const std::unique_ptr<Atomic>& atomic : myAtomics)
            if (atomic)
                atomic->Render();
        CameraEndUpdate(myCamera);
    }

    // Each cell shows its square's colour in its middle and the background at its corner.
    void ExpectCells(const std::vector<RGBA>& colours)
    {
        const std::uint8_t* pixels = RasterLock(myRaster, kLockRead);
        const int stride = RasterGetStride(myRaster);
        for (std::size_t cell = 0; cell < colours.size(); cell++)
        {
            const int left = static_cast<int>(cell % kCells) * kCellPixels;
            const int top = static_cast<int>(cell / kCells) * kCellPixels;
            const std::uint8_t* middle =
                pixels + (top + kCellPixels / 2) * stride + (left + kCellPixels / 2) * 4;
            const std::uint8_t* corner = pixels + top * stride + left * 4;
            const RGBA& c = colours[cell];
            EXPECT_TRUE(middle[2] == c.red && middle[1] == c.green && middle[0] == c.blue)
                << "cell " << cell << " shows (" << int(middle[2]) << ", " << int(middle[1]) << ", "
                << int(middle[0]) << ")";
            EXPECT_TRUE(corner[0] == 0 && corner[1] == 0 && corner[2] == 0) << "cell " << cell << "'s corner";
        }
        RasterUnlock(myRaster);
    }

    Raster* myRaster = nullptr;
    Raster* myZ = nullptr;
    Frame* myFrame = nullptr;
    Camera* myCamera = nullptr;
    std::vector<std::unique_ptr<Atomic>> myAtomics;
};
} // namespace

TEST_F(AtomicDraw, GeometriesDrawTheirOwnTrianglesAsTheyComeChangeAndGo)
{
    StartEngine();
    // Squares in all cells but the last few, of lengths enough to outgrow the shared buffers'
    // first size more than once; one morphs, drawn from buffers of its own between the others.
    const int kSquares = kCells * kCells - 4;
    const int kMorphing = 9;
    const RGBA kBackground{0, 0, 0, 255};
    std::vector<RGBA> colours(kCells * kCells, kBackground);
    std::vector<std::shared_ptr<Geometry>> geometries;
    for (int cell = 0; cell < kSquares; cell++)
    {
        colours[cell] = ColourOf(cell, 0);
        geometries.push_back(cell == kMorphing ? MorphingCellSquare(cell, colours[cell])
                                               : CellSquare(cell, colours[cell], (cell * 137) % 400));
        Place(cell, geometries[cell]);
    }
    Draw();
    ExpectCells(colours);

    // Every third geometry goes and one of another length takes its place, in the spans
    // freed where it fits. Of those that stay, one is unlocked with another length, and one
    // with the same length moves to an empty cell.
    for (int cell = 0; cell < kSquares; cell += 3)
    {
        colours[cell] = ColourOf(cell, 1);
        geometries[cell] = CellSquare(cell, colours[cell], (cell * 71) % 150);
        Place(cell, geometries[cell]);
    }
    const int kLonger = 10;
    colours[kLonger] = ColourOf(kLonger, 2);
    geometries[kLonger]->Lock();
    ShapeCellSquare(*geometries[kLonger], kLonger, colours[kLonger], 700);
    geometries[kLonger]->Unlock();
    const int kMoved = 11;
    const int kEmpty = kCells * kCells - 1;
    colours[kEmpty] = colours[kMoved];
    colours[kMoved] = kBackground;
    geometries[kMoved]->Lock();
    ShapeCellSquare(*geometries[kMoved], kEmpty, colours[kEmpty], (kMoved * 137) % 400);
    geometries[kMoved]->Unlock();
    Draw();
    ExpectCells(colours);

    // In a new context every geometry is uploaded again.
    StopEngine();
    StartEngine();
    Draw();
    ExpectCells(colours);
}

namespace
{
struct StateChange
{
    const char* name;
    void (*before)(); // the states of the first draw, after the fixture's
    void (*change)(); // set between the two draws
    bool secondShows; // the second square shows over the first
};

void Nothing() {}

const StateChange kStateChanges[] = {
    {"NothingChanged", Nothing, Nothing, true},
    {"DepthTestOff", [] { RenderStateSet(kStateZTestEnable, 1); },
     [] { RenderStateSet(kStateZTestEnable, 0); }, true},
    {"BackFacesCulled", Nothing, [] { RenderStateSet(kStateCullMode, kCullBack); }, false},
    {"Wireframe", Nothing, [] { SetDeviceRenderState(kDeviceFillMode, kDeviceFillWireframe); }, false},
};

class AtomicStates : public AtomicDraw, public testing::WithParamInterface<StateChange>
{
};

INSTANTIATE_TEST_SUITE_P(Changes, AtomicStates, testing::ValuesIn(kStateChanges),
                         [](const testing::TestParamInfo<StateChange>& info)
                         { return std::string(info.param.name); });
} // namespace

// Within one camera update, a near red square and then a far green one over the same pixels;
// a state set between the two reaches the second. (Turning the depth test on cannot be shown
// so: without it the first draw writes no depth for the second to fail on.)
TEST_P(AtomicStates, AStateSetBetweenTwoDrawsReachesTheSecond)
{
    StartEngine();
    const RGBA red{255, 0, 0, 255};
    const RGBA green{0, 255, 0, 255};
    Atomic first;
    first.SetGeometry(CellSquare(0, red, 0));
    Atomic second;
    second.SetGeometry(CellSquare(0, green, 0, 2.0f));
    GetParam().before();
    ASSERT_TRUE(CameraClear(myCamera, {0, 0, 0, 255}, kClearImage | kClearZ));
    ASSERT_TRUE(CameraBeginUpdate(myCamera));
    first.Render();
    GetParam().change();
    second.Render();
    CameraEndUpdate(myCamera);
    // The first square shows through wherever the second one was not drawn over it.
    const std::uint8_t* pixels = RasterLock(myRaster, kLockRead);
    int firstShowing = 0;
    for (int y = 0; y < kCellPixels; y++)
        for (int x = 0; x < kCellPixels; x++)
            firstShowing += pixels[y * RasterGetStride(myRaster) + x * 4 + 2] == red.red;
    if (GetParam().secondShows)
        EXPECT_EQ(firstShowing, 0);
    else
        EXPECT_GT(firstShowing, 0);
    RasterUnlock(myRaster);
}

namespace
{
// The picture the camera holds, every byte of it.
std::vector<std::uint8_t> ReadPicture(Raster* raster)
{
    const std::uint8_t* pixels = RasterLock(raster, kLockRead);
    std::vector<std::uint8_t> picture(pixels,
                                      pixels + static_cast<std::size_t>(RasterGetStride(raster)) * kSize);
    RasterUnlock(raster);
    return picture;
}
} // namespace

std::vector<std::uint8_t> AtomicDraw::DrawAtomics(const std::vector<Atomic*>& atomics, bool asARun)
{
    EXPECT_TRUE(CameraClear(myCamera, {0, 0, 0, 255}, kClearImage | kClearZ));
    EXPECT_TRUE(CameraBeginUpdate(myCamera));
    if (asARun)
    {
        AtomicRun run;
        for (Atomic* atomic : atomics)
            run.Draw(*atomic);
    }
    else
    {
        for (Atomic* atomic : atomics)
            atomic->Render();
    }
    CameraEndUpdate(myCamera);
    return ReadPicture(myRaster);
}

namespace
{

// A square lit by its world's lights: its normals face the camera.
std::shared_ptr<Geometry> LitCellSquare(int cell, const RGBA& colour)
{
    std::shared_ptr<Geometry> g = CellSquare(cell, colour, 2);
    g->myFlags |= kGeometryLight;
    g->myNormals.assign(g->myPositions.size(), V3d{0.0f, 0.0f, -1.0f});
    return g;
}

// The colour in the middle of the cell (pictures are blue, green, red and alpha bytes).
RGBA ColourInCell(const std::vector<std::uint8_t>& picture, int cell)
{
    const int x = (cell % kCells) * kCellPixels + kCellPixels / 2;
    const int y = (cell / kCells) * kCellPixels + kCellPixels / 2;
    const std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * kSize + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}
} // namespace

// Atomics drawn as a run give the picture they give rendered one by one: lit by lights that
// change from atomic to atomic, two atomics morphing one geometry to different shapes, and an
// atomic of a callback of its own that changes a render state for those after it.
TEST_F(AtomicDraw, ARunDrawsWhatTheAtomicsDrawOneByOne)
{
    StartEngine();
    World bright({-10, -10, -10}, {10, 10, 10});
    World dim({-10, -10, -10}, {10, 10, 10});
    Light white(LightType::Ambient);
    Light grey(LightType::Ambient);
    grey.SetColour({0.4f, 0.5f, 0.6f, 1.0f});
    bright.AddLight(&white);
    dim.AddLight(&grey);
    std::vector<std::unique_ptr<Clump>> clumps;
    std::vector<Atomic*> order;
    auto add = [&](World* world, std::shared_ptr<Geometry> geometry)
    {
        clumps.push_back(std::make_unique<Clump>());
        auto* atomic = new Atomic;
        atomic->SetGeometry(std::move(geometry));
        clumps.back()->AddAtomic(atomic);
        if (world)
            world->AddClump(clumps.back().get());
        order.push_back(atomic);
        return atomic;
    };
    // Cells 0-7 alternate between the two worlds' lights.
    for (int cell = 0; cell < 8; cell++)
        add(cell % 2 ? &dim : &bright, LitCellSquare(cell, ColourOf(cell, 0)));
    // Cells 8 and 9: one geometry morphing from the square of cell 8 to that of cell 9.
    std::shared_ptr<Geometry> morphing = CellSquare(8, ColourOf(8, 0), 3);
    const int target = morphing->AddMorphTarget();
    morphing->GetTargetPositions(target) = CellSquare(9, ColourOf(8, 0), 3)->myPositions;
    morphing->myInterpolators = {MorphInterpolator{0, target, 1.0f}, MorphInterpolator{target, target, 1.0f}};
    add(nullptr, morphing)->SetMorphTime(0.0f);
    add(nullptr, morphing)->SetMorphTime(1.5f);
    // Cell 10 culls back faces once drawn, so the square of cell 11 after it does not show.
    add(nullptr, CellSquare(10, ColourOf(10, 0), 1))
        ->SetRenderCallback(
            [](Atomic* atomic)
            {
                DrawAtomic(*atomic);
                RenderStateSet(kStateCullMode, kCullBack);
                return atomic;
            });
    add(nullptr, CellSquare(11, ColourOf(11, 0), 4));

    auto draw = [&](bool asARun)
    {
        RenderStateSet(kStateCullMode, kCullNone);
        return DrawAtomics(order, asARun);
    };
    const std::vector<std::uint8_t> oneByOne = draw(false);
    // Twice as a run: the second run finds the programs holding what the first sent them.
    for (int round = 0; round < 2; round++)
        EXPECT_TRUE(draw(true) == oneByOne) << "round " << round;

    // What the picture shows: both worlds' lights, both shapes of the morph, the callback's
    // square and nothing of the culled one.
    auto shows = [&](int cell) { return ColourInCell(oneByOne, cell); };
    auto same = [](const RGBA& a, const RGBA& b)
    { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    EXPECT_TRUE(same(shows(0), ColourOf(0, 0)));
    EXPECT_NEAR(shows(1).green, ColourOf(1, 0).green * 0.5f, 1.0f);
    EXPECT_NEAR(shows(1).blue, ColourOf(1, 0).blue * 0.6f, 1.0f);
    for (int cell : {8, 9})
        EXPECT_TRUE(same(shows(cell), ColourOf(8, 0))) << "cell " << cell;
    EXPECT_TRUE(same(shows(10), ColourOf(10, 0)));
    EXPECT_TRUE(same(shows(11), RGBA{0, 0, 0, 255}));
    RenderStateSet(kStateCullMode, kCullNone);
    for (auto& clump : clumps)
        if (clump->GetWorld())
            clump->GetWorld()->RemoveClump(clump.get());
    bright.RemoveLight(&white);
    dim.RemoveLight(&grey);
}

namespace
{
int ourCallbacks = 0;
} // namespace

// A run given the camera's planes leaves out every atomic whose world bounding sphere lies
// outside them, whatever its triangles: the kit's own drawing, a morphing geometry's and a
// callback's alike. The spheres of some squares are moved out of the view by hand, so that a
// square left out shows as background while one drawn shows its colour.
TEST_F(AtomicDraw, ARunWithTheViewLeavesOutWhatLiesOutsideIt)
{
    StartEngine();
    const RGBA kBackground{0, 0, 0, 255};
    const Sphere kOutside{{100.0f, 0.0f, 1.0f}, 0.1f};
    std::vector<std::unique_ptr<Atomic>> atomics;
    std::vector<RGBA> inView(8, kBackground);
    std::vector<RGBA> all(8, kBackground);
    for (int cell = 0; cell < 8; cell++)
    {
        const bool outside = cell % 2 == 1;
        std::shared_ptr<Geometry> geometry = cell >= 4 && cell < 6
                                                 ? MorphingCellSquare(cell, ColourOf(cell, 0))
                                                 : CellSquare(cell, ColourOf(cell, 0), 1);
        if (outside)
            geometry->myBoundingSphere = kOutside;
        auto& atomic = atomics.emplace_back(std::make_unique<Atomic>());
        atomic->SetGeometry(std::move(geometry));
        // Frames stand for the usual placement; the last two draw by a callback of their own.
        atomic->SetFrame(FrameCreate());
        if (cell >= 6)
        {
            atomic->SetRenderCallback(
                [](Atomic* a)
                {
                    ourCallbacks++;
                    DrawAtomic(*a);
                    return a;
                });
        }
        all[cell] = ColourOf(cell, 0);
        if (!outside)
            inView[cell] = ColourOf(cell, 0);
    }
    Plane planes[kFrustumPlaneCount];
    CameraGetFrustumPlanes(myCamera, planes);
    auto draw = [&](bool withTheView)
    {
        ASSERT_TRUE(CameraClear(myCamera, {0, 0, 0, 255}, kClearImage | kClearZ));
        ASSERT_TRUE(CameraBeginUpdate(myCamera));
        ourCallbacks = 0;
        if (withTheView)
        {
            AtomicRun run(planes);
            for (const auto& atomic : atomics)
                run.Draw(*atomic);
        }
        else
        {
            AtomicRun run;
            for (const auto& atomic : atomics)
                run.Draw(*atomic);
        }
        CameraEndUpdate(myCamera);
    };
    draw(true);
    ExpectCells(inView);
    EXPECT_EQ(ourCallbacks, 1);
    draw(false);
    ExpectCells(all);
    EXPECT_EQ(ourCallbacks, 2);
    for (const auto& atomic : atomics)
        FrameDestroy(atomic->GetFrame());
}

// Geometries of one shape hold one span of the shared buffers between them, and part when one
// of them changes, is dropped or is written again unchanged: squares of one shape (in cell 0,
// each in a colour of its own) placed by their frames in cells of their own.
TEST_F(AtomicDraw, GeometriesOfOneShapeShareTheirVerticesAndPartWhenOneChanges)
{
    StartEngine();
    constexpr int kSquares = 6;
    // Moving a point this far along the world's x moves it one cell right in the picture.
    constexpr float kCellStep = -2.0f * kCellPixels / kSize;
    std::vector<RGBA> colours(kSquares);
    std::vector<std::shared_ptr<Geometry>> geometries(kSquares);
    for (int cell = 0; cell < kSquares; cell++)
    {
        colours[cell] = ColourOf(cell, 0);
        geometries[cell] = CellSquare(0, colours[cell], 2);
        Place(cell, geometries[cell]);
        myAtomics[cell]->SetFrame(FrameCreate());
        myAtomics[cell]->GetFrame()->modelling.pos.x = kCellStep * cell;
    }
    Draw();
    ExpectCells(colours);

    // Square 2 takes another shape; square 3's geometry goes and one of square 2's new shape
    // takes its place; square 4 is written again as it was.
    geometries[2]->Lock();
    ShapeCellSquare(*geometries[2], 0, colours[2], 5);
    geometries[2]->Unlock();
    geometries[3] = CellSquare(0, colours[3], 5);
    myAtomics[3]->SetGeometry(geometries[3]);
    geometries[4]->Lock();
    ShapeCellSquare(*geometries[4], 0, colours[4], 2);
    geometries[4]->Unlock();
    Draw();
    ExpectCells(colours);
    for (const std::unique_ptr<Atomic>& atomic : myAtomics)
        FrameDestroy(atomic->GetFrame());
}

// The sharing itself: one span for one contents, whoever writes it, kept until its last holder
// lets go of it.
TEST_F(AtomicDraw, ThePoolKeepsOneSpanForOneContentsUntilItsLastHolderGoes)
{
    StartEngine();
    using namespace Internal;
    const std::vector<PoolVertex> shape(5, PoolVertex{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}});
    std::vector<PoolVertex> other = shape;
    other[4].uv[0] = 0.5f;
    PoolSpans first;
    PoolSpans second;
    PoolSpans third;
    WritePoolVertices(first, shape);
    WritePoolVertices(second, shape);
    WritePoolVertices(third, other);
    EXPECT_EQ(first.vertices.first, second.vertices.first);
    EXPECT_NE(third.vertices.first, first.vertices.first);

    // With one holder gone the span stays the other's: what comes next goes elsewhere.
    FreePoolSpans(first);
    other[0].position[0] = 9.0f;
    PoolSpans fourth;
    WritePoolVertices(fourth, other);
    const Span& kept = second.vertices;
    const Span& next = fourth.vertices;
    EXPECT_TRUE(next.first >= kept.first + kept.count || next.first + next.count <= kept.first);
    for (PoolSpans* spans : {&second, &third, &fourth})
        FreePoolSpans(*spans);
}

namespace
{
// What lights, fogs and colours the squares of a picture drawn alike.
struct AlikeSetup
{
    const char* name;
    bool lit;        // an ambient and a directional light
    bool pointLight; // and a point light
    bool fogged;
    bool textured;
    bool seeThrough; // the later half of the squares' colours see-through
    // Normals that lean, so that turning and scaling a square changes its light.
    bool leaningNormals = false;
    bool onlyMoved = false; // no square scaled or turned
    bool oneColour = false; // every square in the same colour
};

const AlikeSetup kAlikeSetups[] = {
    {"Unlit", false, false, false, false, false},
    {"Lit", true, false, false, false, false},
    {"PointLit", true, true, false, false, false},
    {"Fogged", true, false, true, false, false},
    {"Textured", true, false, false, true, false},
    {"SeeThrough", false, false, false, false, true},
    {"LitLeaning", true, false, false, false, false, true},
    {"LitLeaningMovedInOneColour", true, false, false, false, false, true, true, true},
    {"PointLitFoggedMovedInOneColour", true, true, true, false, false, true, true, true},
    {"LitLeaningInOneColour", true, false, false, false, false, true, false, true},
};

class AtomicsAlike : public AtomicDraw, public testing::WithParamInterface<AlikeSetup>
{
};

INSTANTIATE_TEST_SUITE_P(Setups, AtomicsAlike, testing::ValuesIn(kAlikeSetups),
                         [](const testing::TestParamInfo<AlikeSetup>& info)
                         { return std::string(info.param.name); });
} // namespace

// Squares of one shape, each in a colour of its own (or all in one) and placed (some scaled,
// some turned, or all only moved) by its frame, go out of a run by instanced draws; the
// picture is the one they draw one by one, byte for byte. A square of another shape and one of another
// world's lights among them break the instanced draws in two.
TEST_P(AtomicsAlike, AtomicsDrawnAlikeShowWhatTheyShowDrawnOneByOne)
{
    StartEngine();
    const AlikeSetup& setup = GetParam();
    constexpr float kCellStep = 2.0f * kCellPixels / kSize;
    World world({-10, -10, -10}, {10, 10, 10});
    World other({-10, -10, -10}, {10, 10, 10});
    Light ambient(LightType::Ambient);
    ambient.SetColour({0.3f, 0.3f, 0.3f, 1.0f});
    Light sun(LightType::Directional);
    Frame* sunFrame = FrameCreate();
    sunFrame->modelling.at = Normalised(V3d{0.3f, -0.4f, 0.9f});
    sun.SetFrame(sunFrame);
    Light bulb(LightType::Point);
    Frame* bulbFrame = FrameCreate();
    bulbFrame->modelling.pos = V3d{0.2f, 0.1f, 0.6f};
    bulb.SetFrame(bulbFrame);
    bulb.SetRadius(2.0f);
    bulb.SetColour({0.9f, 0.6f, 0.2f, 1.0f});
    if (setup.lit)
    {
        world.AddLight(&ambient);
        world.AddLight(&sun);
        other.AddLight(&ambient);
    }
    if (setup.pointLight)
        world.AddLight(&bulb);
    if (setup.fogged)
    {
        SetDeviceRenderState(kDeviceFogEnable, 1);
        SetDeviceRenderState(kDeviceFogStart, static_cast<std::uint32_t>(FloatBits(0.9f)));
        SetDeviceRenderState(kDeviceFogEnd, static_cast<std::uint32_t>(FloatBits(1.6f)));
        RenderStateSet(kStateFogColour, 0x2080C0);
    }
    Texture* texture = nullptr;
    if (setup.textured)
    {
        Raster* texels = RasterCreate(2, 2, 32, RasterType::Texture);
        std::uint8_t* p = RasterLock(texels, kLockWrite);
        const std::uint8_t bytes[16] = {0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255};
        std::copy(bytes, bytes + 16, p);
        RasterUnlock(texels);
        texture = TextureCreate(texels);
    }

    std::vector<std::unique_ptr<Clump>> clumps;
    constexpr int kSquares = 40;
    constexpr int kOtherShape = 17;
    constexpr int kOtherWorld = 29;
    for (int i = 0; i < kSquares; i++)
    {
        const RGBA colour = ColourOf(setup.oneColour ? 0 : i, 0);
        std::shared_ptr<Geometry> geometry =
            i == kOtherShape ? LitCellSquare(0, colour) : CellSquare(0, colour, 2);
        if (i != kOtherShape)
        {
            geometry->myFlags |= kGeometryLight;
            geometry->myNormals.assign(geometry->myPositions.size(), setup.leaningNormals
                                                                         ? V3d{0.5f, -0.3f, -0.8f}
                                                                         : V3d{0.0f, 0.0f, -1.0f});
        }
        Material& material = *geometry->myMaterials[0];
        material.mySurface = {0.8f, 1.0f, 0.7f};
        if (setup.seeThrough && i >= kSquares / 2)
            material.myColour.alpha = 128;
        if (texture)
        {
            geometry->myTexCoords.resize(geometry->myPositions.size());
            for (std::size_t v = 0; v < geometry->myTexCoords.size(); v++)
                geometry->myTexCoords[v] =
                    TexCoords{static_cast<float>(v % 2), static_cast<float>(v / 2 % 2)};
            material.SetTexture(texture);
        }
        clumps.push_back(std::make_unique<Clump>());
        auto* atomic = new Atomic;
        atomic->SetGeometry(std::move(geometry));
        Frame* frame = FrameCreate();
        if (i % 3 == 1 && !setup.onlyMoved)
            FrameScale(frame, {0.7f, 1.2f, 1.0f}, Combine::Replace);
        if (i % 5 == 2 && !setup.onlyMoved)
        {
            frame->modelling.right = V3d{0.8f, 0.6f, 0.0f};
            frame->modelling.up = V3d{-0.6f, 0.8f, 0.0f};
        }
        frame->modelling.pos = V3d{-kCellStep * (i % kCells), -kCellStep * (i / kCells), 0.0f};
        atomic->SetFrame(frame);
        clumps.back()->AddAtomic(atomic);
        (i == kOtherWorld ? other : world).AddClump(clumps.back().get());
    }
    std::vector<Atomic*> atomics;
    for (const auto& clump : clumps)
        atomics.push_back(clump->GetAtomics()[0]);
    auto draw = [&](bool asARun) { return DrawAtomics(atomics, asARun); };
    const std::vector<std::uint8_t> oneByOne = draw(false);
    int shown = 0;
    for (std::size_t p = 0; p + 3 < oneByOne.size(); p += 4)
        shown += oneByOne[p] != 0 || oneByOne[p + 1] != 0 || oneByOne[p + 2] != 0;
    EXPECT_GT(shown, kSquares * 4) << "the squares show";
    for (int round = 0; round < 2; round++)
        EXPECT_TRUE(draw(true) == oneByOne) << "round " << round;

    clumps.clear();
    for (World* w : {&world, &other})
        for (Light* light : {&ambient, &sun, &bulb})
            w->RemoveLight(light);
    FrameDestroy(sunFrame);
    FrameDestroy(bulbFrame);
    if (texture)
        TextureDestroy(texture);
    SetDeviceRenderState(kDeviceFogEnable, 0);
}

// Frames of many squares drawn alike, where from frame to frame some squares move, turn or
// change colour and in other frames nothing changes (what the kit keeps of an earlier frame's
// instances must not show where they changed, nor be lost where they did not): in every frame
// the run's picture is the one the squares draw one by one, byte for byte. A thousand squares
// fill the kit's instance buffer in a few frames, so its fresh stores are met too.
TEST_F(AtomicDraw, ARunOfChangingFramesShowsEachFrameWhatTheAtomicsShowOneByOne)
{
    StartEngine();
    World world({-10, -10, -10}, {10, 10, 10});
    Light ambient(LightType::Ambient);
    ambient.SetColour({0.3f, 0.3f, 0.3f, 1.0f});
    Light sun(LightType::Directional);
    Frame* sunFrame = FrameCreate();
    sunFrame->modelling.at = Normalised(V3d{0.3f, -0.4f, 0.9f});
    sun.SetFrame(sunFrame);
    world.AddLight(&ambient);
    world.AddLight(&sun);
    constexpr int kSquares = 1000;
    constexpr int kFrames = 14;
    constexpr float kCellStep = 2.0f * kCellPixels / kSize;
    std::vector<std::unique_ptr<Clump>> clumps;
    std::vector<Atomic*> atomics;
    for (int i = 0; i < kSquares; i++)
    {
        // At first all in one colour and only moved, so that what they have alike is sent once.
        std::shared_ptr<Geometry> geometry = CellSquare(0, ColourOf(0, 0), 2);
        geometry->myFlags |= kGeometryLight;
        geometry->myNormals.assign(geometry->myPositions.size(), V3d{0.5f, -0.3f, -0.8f});
        clumps.push_back(std::make_unique<Clump>());
        auto* atomic = new Atomic;
        atomic->SetGeometry(std::move(geometry));
        Frame* frame = FrameCreate();
        frame->modelling.pos = V3d{-kCellStep * (i % kCells), -kCellStep * (i / kCells % kCells), 0.0f};
        atomic->SetFrame(frame);
        clumps.back()->AddAtomic(atomic);
        world.AddClump(clumps.back().get());
        atomics.push_back(atomic);
    }
    auto draw = [&](bool asARun) { return DrawAtomics(atomics, asARun); };
    for (const unsigned int seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> anyOf(0, kSquares - 1);
        std::uniform_real_distribution<float> shift(-0.05f, 0.05f);
        for (int f = 0; f < kFrames; f++)
        {
            // Nothing changes, one square changes, or many do.
            const int kind = static_cast<int>(random() % 3);
            const int changes = kind == 0 ? 0 : kind == 1 ? 1 : kSquares / 4;
            for (int c = 0; c < changes; c++)
            {
                Atomic& atomic = *atomics[static_cast<std::size_t>(anyOf(random))];
                Matrix& placement = atomic.GetFrame()->modelling;
                switch (random() % 3)
                {
                case 0:
                    placement.pos = placement.pos + V3d{shift(random), shift(random), 0.0f};
                    break;
                case 1:
                {
                    const float turn = shift(random) * 10.0f;
                    placement.right = V3d{std::cos(turn), std::sin(turn), 0.0f};
                    placement.up = V3d{-std::sin(turn), std::cos(turn), 0.0f};
                    break;
                }
                default:
                    atomic.GetGeometry()->myMaterials[0]->myColour = ColourOf(anyOf(random) % 64, f % 3);
                    break;
                }
            }
            const std::vector<std::uint8_t> oneByOne = draw(false);
            EXPECT_TRUE(draw(true) == oneByOne) << "seed " << seed << ", frame " << f;
        }
    }
    clumps.clear();
    world.RemoveLight(&ambient);
    world.RemoveLight(&sun);
    FrameDestroy(sunFrame);
}
