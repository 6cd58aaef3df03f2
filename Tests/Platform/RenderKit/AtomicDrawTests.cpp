// Atomics drawn offscreen by the kit and read back as pixels: many geometries of different
// lengths share the kit's vertex and index buffers, and each must still draw its own triangles
// as geometries come, change and go.
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"

#include <gtest/gtest.h>

#include <memory>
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
