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
void ShapeCellSquare(Geometry& g, int cell, const RGBA& colour, int padding)
{
    const int column = cell % kCells;
    const int row = cell / kCells;
    const float x = 1.0f - 2.0f * (column * kCellPixels + kCellPixels / 2.0f) / kSize;
    const float y = 1.0f - 2.0f * (row * kCellPixels + kCellPixels / 2.0f) / kSize;
    const float half = 2.0f * 2.0f / kSize; // two pixels each way
    g.myPositions.assign(padding + 4, V3d{x, y, 1.0f});
    g.myTriangles.assign(padding + 2, KitTriangle{});
    for (int i = 0; i < padding; i++)
    {
        const auto v = static_cast<std::uint16_t>(i);
        g.myTriangles[i].vertices = {v, v, v};
    }
    const auto corner = [&](int k) { return static_cast<std::uint16_t>(padding + k); };
    g.myPositions[corner(0)] = {x - half, y - half, 1.0f};
    g.myPositions[corner(1)] = {x + half, y - half, 1.0f};
    g.myPositions[corner(2)] = {x + half, y + half, 1.0f};
    g.myPositions[corner(3)] = {x - half, y + half, 1.0f};
    g.myTriangles[padding].vertices = {corner(0), corner(1), corner(2)};
    g.myTriangles[padding + 1].vertices = {corner(0), corner(2), corner(3)};
    g.myMaterials.clear();
    auto material = std::make_shared<Material>();
    material->myColour = colour;
    g.AddMaterial(material);
    g.CalcBoundingSphere();
}

std::shared_ptr<Geometry> CellSquare(int cell, const RGBA& colour, int padding)
{
    std::shared_ptr<Geometry> g = Geometry::Create(0, 0, kGeometryModulateColour);
    ShapeCellSquare(*g, cell, colour, padding);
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
        myFrame = FrameCreate();
        myCamera = CameraCreate();
        CameraSetFrame(myCamera, myFrame);
        CameraSetRaster(myCamera, myRaster);
        CameraSetNearClipPlane(myCamera, 0.1f);
        CameraSetFarClipPlane(myCamera, 10.0f);
        RenderStateSet(kStateZTestEnable, 0);
        RenderStateSet(kStateVertexAlphaEnable, 0);
        RenderStateSet(kStateCullMode, kCullNone);
        SetTextureRaster(nullptr);
    }

    void StopEngine()
    {
        CameraDestroy(myCamera);
        FrameDestroy(myFrame);
        RasterDestroy(myRaster);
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
        ASSERT_TRUE(CameraClear(myCamera, {0, 0, 0, 255}, kClearImage));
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
