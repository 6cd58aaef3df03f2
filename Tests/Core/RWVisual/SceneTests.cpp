/*
 * Builds visuals, lights, shadow sources and worlds through a Scene and checks both what the scene
 * reports and the render kit objects behind it. A typical test fills a VisualBlueprint, passes it
 * to CreateVisual, then follows the visual to its clump, atomics, geometry and materials. The
 * fixture gives each test a new scene and makes it the active one, which CreateLineVisuals relies
 * on. Visuals live only while a GCPtr holds them, so where a handle is reset or leaves scope is
 * part of what is tested. Ids are compared with an earlier id, not with fixed numbers.
 */
#include "ContentFolder.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Geometry.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{
// Members are built in declaration order, so myStore exists before the scene is constructed and is
// destroyed after it. Keep that order when adding members.
class SceneTest : public ::testing::Test
{
protected:
    SceneTest() : myScene(new Scene) { Scene::SetActive(myScene.Get()); }
    ~SceneTest() override
    {
        // The active pointer is cleared first, so that it never names a deleted scene. Some tests
        // have already cleared it or deleted the scene themselves, so both calls here must bear
        // being repeated.
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }

    // With the default size the box reaches 0.5 to each side of its position; the ray and corner
    // numbers below depend on that. Tests of other shapes start from it too and then replace the
    // shape.
    static VisualBlueprint Box(const Vector& position, const Vector& size = Vector(1, 1, 1))
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(position);
        b.SetDimensions(size);
        return b;
    }

    // A cast to a reference throws std::bad_cast when the visual is of another class, so a test
    // fails there and does not go on with a null pointer.
    static RWVisual& Kit(const GCPtr<Visual>& visual) { return dynamic_cast<RWVisual&>(*visual); }

    // Needs a shape with at least one atomic: for kShapeEmpty at(0) throws. The reference is into
    // a geometry that the atomic holds, so it must not be used once the visual is gone.
    static RenderKit::Geometry& GeometryOf(const GCPtr<Visual>& visual)
    {
        return *Kit(visual).GetClump()->GetAtomics().at(0)->GetGeometry();
    }

    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
};

// Widened to int so that gtest prints a mismatch as numbers and not as characters.
std::vector<int> Bytes(const RenderKit::RGBA& c)
{
    return {c.red, c.green, c.blue, c.alpha};
}

// The length is compared first because the subtraction is unsigned: a text of 3 characters and an
// end of 5 would wrap to a huge offset, and compare would throw. Messages open with the place that
// raised them, so tests match only their tail.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

TEST_F(SceneTest, EveryShapeBuildsItsClumpAndCounts)
{
    struct Case
    {
        std::uint32_t shape;
        int triangles;
        int vertices;
        // Zero for the empty shape, which still gets a clump.
        std::size_t atomics;
    };
    // A box has 6 faces of 4 vertices and 2 triangles, hence 24 and 12: corners are not shared
    // between faces. The blob is written out as a grid: 26 x 17 vertices enclose 25 x 16 cells of
    // 6 indices, and 3 indices to a triangle give 800 triangles.
    const Case cases[] = {
        {kShapeSphere, 234, 140, 1},
        {kShapeBox, 12, 24, 1},
        {kShapeEmpty, 0, 0, 0},
        {kShapeClumpFile, 12, 24, 1}, // a file that does not exist gives a box
        {kShapeMesh, 1, 3, 1},
        {kShapeQuad, 2, 4, 1},
        {kShapeBlob, 6 * 25 * 16 / 3, 26 * 17, 1},
        {kShapeCylinder, 96, 102, 1},
        {kShapeCapsule, 1024, 561, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        // One blueprint carries size, radius, file name and mesh together, so the loop needs no
        // branch for the shape being built.
        VisualBlueprint b = Box(Vector());
        b.SetShape(c.shape);
        b.SetRadius(1.0f);
        b.SetMeshFile("no/such/file.dff");
        VisualMesh mesh;
        mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.myIndices = {0, 1, 2};
        b.SetMesh(mesh);
        GCPtr<Visual> visual = myScene->CreateVisual(b);
        EXPECT_EQ(visual->GetShape(), static_cast<std::int32_t>(c.shape));
        EXPECT_EQ(visual->GetTriangleCount(), c.triangles);
        EXPECT_EQ(visual->GetVertexCount(), c.vertices);
        EXPECT_EQ(Kit(visual).GetClump()->GetAtomics().size(), c.atomics);
        // The blueprint does not ask for transparency; the quad gets it from its shape alone.
        EXPECT_EQ(visual->GetTransparent(), c.shape == kShapeQuad);
    }
}

TEST_F(SceneTest, UnsupportedShapesAreRefusedWithTheirLocation)
{
    for (std::uint32_t shape : {7u, 12u, 99u, 0xFFFFFFFFu})
    {
        VisualBlueprint b = Box(Vector());
        b.SetShape(shape);
        const std::string message = Testing::MessageOf([&] { myScene->CreateVisual(b); });
        // rfind with a start of 0 can match only at index 0, which makes it a test for a prefix.
        EXPECT_EQ(message.rfind("Exception raised in file '", 0), 0u) << message;
        EXPECT_TRUE(EndsWith(message, ": Unsupported visual shape")) << message;
    }
    // A refused blueprint must leave nothing registered, although the exception comes out of
    // CreateVisual itself.
    EXPECT_EQ(myScene->GetVisualCount(), 0);
}

TEST_F(SceneTest, IdsCountUpAndAreNeverReused)
{
    // The counter belongs to the class and not to the scene, so visuals made by earlier tests have
    // already moved it. Reading it first keeps the test independent of their order.
    const std::int32_t first = Visual::PeekNextId();
    GCPtr<Visual> a = myScene->CreateVisual(Box(Vector()));
    GCPtr<Visual> b = myScene->CreateVisual(Box(Vector()));
    EXPECT_EQ(a->GetId(), first);
    EXPECT_EQ(b->GetId(), first + 1);
    // The only handle goes, and the visual with it. Its id stays used up: the next visual gets
    // first + 2, and a lookup of the old id gives an invalid pointer.
    a.Reset();
    GCPtr<Visual> c = myScene->CreateVisual(Box(Vector()));
    EXPECT_EQ(c->GetId(), first + 2);
    EXPECT_EQ(myScene->GetVisualIds(), (std::vector<int>{first + 1, first + 2}));
    EXPECT_EQ(myScene->FindVisual(first + 2).Get(), c.Get());
    EXPECT_FALSE(myScene->FindVisual(first).IsValid());
}

TEST_F(SceneTest, BlueprintFlagsAndVisibilityCarryOver)
{
    VisualBlueprint b = Box(Vector(1, 2, 3));
    b.myFlags = 0x2805;
    b.myVisible = false;
    b.myColour[0] = 0.5f;
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    EXPECT_EQ(visual->GetFlags(), 0x2805u);
    // The light group is read out of the same flag word, whose low digit is 5; the higher bits
    // must pass through unchanged.
    EXPECT_EQ(visual->GetLightGroup(), 5u);
    EXPECT_FALSE(visual->IsVisible());
    // SetVisible returns the state just set. Had it returned the previous one, these two calls
    // would give false and then true.
    EXPECT_TRUE(visual->SetVisible(true));
    EXPECT_FALSE(visual->SetVisible(false));
    EXPECT_EQ(visual->GetFlags(), 0x2805u);

    // The blueprint handed back describes the visual as it is now, so position, flags, visibility
    // and colour must survive the trip through the visual.
    const VisualBlueprint back = visual->GetBlueprint();
    EXPECT_EQ(back.GetPosition(), Vector(1, 2, 3));
    EXPECT_EQ(back.myFlags, 0x2805u);
    EXPECT_FALSE(back.myVisible);
    EXPECT_EQ(back.myColour[0], 0.5f);
}

TEST_F(SceneTest, SuppressedTexturesLeaveTheBlueprintWithoutOne)
{
    SetConfigBool("supress_textures", true);
    VisualBlueprint b = Box(Vector());
    b.SetShape(kShapeSphere);
    b.SetTexture("marble");
    b.SetTextureMask("marblemask");
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    // Suppression empties the texture name in the visual's own blueprint, so it cannot be read
    // back later. The mask's name is kept, and the material ends up with no texture at all.
    EXPECT_EQ(visual->GetBlueprint().GetTexture(), "");
    EXPECT_EQ(visual->GetBlueprint().GetTextureMask(), "marblemask");
    EXPECT_EQ(GeometryOf(visual).myMaterials.at(0)->GetTexture(), nullptr);
}

TEST_F(SceneTest, PlacementLivesInTheRootAndScaleInItsOwnFrame)
{
    GCPtr<Visual> visual = myScene->CreateVisual(Box(Vector(1, 2, 3)));
    const Quatn quarter = Quatn().FromAxisAngle(Vector(0, 1, 0), 1.5707964f);
    visual->SetLocation(Vector(4, 5, 6), quarter);
    visual->SetScale(Vector(2, 3, 4));
    EXPECT_EQ(visual->GetPosition(), Vector(4, 5, 6));
    EXPECT_EQ(visual->GetScale(), Vector(2, 3, 4));
    const Quatn back = visual->GetRotation();
    // A quaternion and its negative are the same rotation, so the sign that comes back is not
    // fixed; magnitudes are compared instead.
    EXPECT_NEAR(std::fabs(back.w), std::fabs(quarter.w), 1e-5);
    EXPECT_NEAR(std::fabs(back.y), std::fabs(quarter.y), 1e-5);

    // The frames form a chain: the root holds rotation and position, its one child holds the
    // scale, and the atomic's placement is reached through both. Scale kept out of the root is
    // what lets the rotation be read back from it.
    RenderKit::Frame* root = Kit(visual).GetClump()->GetFrame();
    ASSERT_EQ(root->children.size(), 1u);
    RenderKit::Frame* scaleFrame = root->children[0];
    EXPECT_EQ(scaleFrame->modelling.right.x, 2.0f);
    EXPECT_EQ(scaleFrame->modelling.pos.x, 0.0f);
    // The root holds no scale: its axis rows stay of unit length.
    EXPECT_NEAR(RenderKit::Dot(root->modelling.right, root->modelling.right), 1.0, 1e-6);
    // The atomic's corner (0.5, 0.5, 0.5) lands scaled, turned and moved.
    RenderKit::Frame* atomicFrame = Kit(visual).GetClump()->GetAtomics()[0]->GetFrame();
    // Scaling (0.5, 0.5, 0.5) by (2, 3, 4) gives (1, 1.5, 2); the quarter turn about y takes that
    // to (2, 1.5, -1), and the position is added last. Turning before scaling would give (1, 1.5,
    // -2), so the expected numbers also pin the order.
    const RenderKit::V3d corner =
        RenderKit::TransformPoint(RenderKit::V3d{0.5f, 0.5f, 0.5f}, RenderKit::FrameGetLTM(atomicFrame));
    EXPECT_NEAR(corner.x, 4 + 2.0f, 1e-5);
    EXPECT_NEAR(corner.y, 5 + 1.5f, 1e-5);
    EXPECT_NEAR(corner.z, 6 - 1.0f, 1e-5);

    visual->MoveTo(Vector(7, 8, 9));
    EXPECT_EQ(visual->GetPosition(), Vector(7, 8, 9));
    const Matrix transform = visual->GetTransform();
    // Translation sits in row 3 of the matrix, which leaves column 3 as 0, 0, 0, 1.
    EXPECT_EQ(transform.m[3][3], 1.0f);
    EXPECT_EQ(transform.m[0][3], 0.0f);
}

TEST_F(SceneTest, ColourAndLightingReachTheMaterialsAndGeometries)
{
    GCPtr<Visual> visual = myScene->CreateVisual(Box(Vector()));
    visual->SetColour(0.5f, 0.25f, 1.0f, 1.0f);
    RenderKit::Geometry& geometry = GeometryOf(visual);
    // Components are cut to bytes, not rounded: 0.5 * 255 = 127.5 becomes 127 and 0.25 * 255 =
    // 63.75 becomes 63.
    EXPECT_EQ(Bytes(geometry.myMaterials.at(0)->myColour), (std::vector<int>{127, 63, 255, 255}));
    // The same colour again changes nothing, even where the material was changed by hand.
    geometry.myMaterials[0]->myColour = RenderKit::RGBA{1, 2, 3, 4};
    // The new colour is compared with the one the visual remembers, not with the material, so a
    // material edited directly keeps its edit until a different colour is set.
    visual->SetColour(0.5f, 0.25f, 1.0f, 1.0f);
    EXPECT_EQ(Bytes(geometry.myMaterials[0]->myColour), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(visual->GetColour(), (Visual::Colour4{0.5f, 0.25f, 1.0f, 1.0f}));
    // Components out of range, NaN among them, are held to the bytes' range.
    visual->SetColour(2.0f, -1.0f, std::nanf(""), 1.0f);
    // 2.0 is held to 255, while -1.0 and NaN both end at 0. NaN needs care because it fails every
    // ordered comparison, and converting it to an integer is undefined.
    EXPECT_EQ(Bytes(geometry.myMaterials[0]->myColour), (std::vector<int>{255, 0, 0, 255}));

    // SetLit replaces the whole flag word and does not toggle one bit: 0x74 goes to 0, and
    // lighting the visual again gives 0x20 alone.
    EXPECT_EQ(geometry.myFlags, 0x74u);
    visual->SetLit(false);
    EXPECT_EQ(geometry.myFlags, 0u);
    visual->SetLit(true);
    EXPECT_EQ(geometry.myFlags, 0x20u);
}

TEST_F(SceneTest, MeshesWithoutWholeArraysDropThoseFlags)
{
    VisualBlueprint b = Box(Vector());
    b.SetShape(kShapeMesh);
    VisualMesh mesh;
    mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // One normal for three vertices is not a whole array, so the normals are dropped and 0x10 is
    // absent from the flags, where a box has 0x74. The three UVs match the three vertices and
    // stay.
    mesh.myNormals = {{0, 0, 1}};
    mesh.myUVs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.myIndices = {0, 1, 2};
    b.SetMesh(mesh);
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    EXPECT_EQ(GeometryOf(visual).myFlags, 0x20u | 0x40u | 0x04u);
    EXPECT_TRUE(GeometryOf(visual).myNormals.empty());
}

TEST_F(SceneTest, MeshTrianglesNamingMissingCornersAreLeftOut)
{
    VisualBlueprint b = Box(Vector());
    b.SetShape(kShapeMesh);
    VisualMesh mesh;
    mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Read in threes: (0, 1, 2) is good, (0, 1, 3) is one past the last vertex, (-1, 1, 2) is
    // negative, (2, 1, 70000) is far out of range, and the trailing 2, 1 do not make a triangle.
    // Only the first is kept.
    mesh.myIndices = {0, 1, 2, 0, 1, 3, -1, 1, 2, 2, 1, 70000, 2, 1};
    b.SetMesh(mesh);
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    const RenderKit::Geometry& geometry = GeometryOf(visual);
    ASSERT_EQ(geometry.myTriangles.size(), 1u);
    EXPECT_EQ(geometry.myTriangles[0].vertices[2], 2);
}

TEST_F(SceneTest, ShadowSquaresFollowTheGroundAndKeepTheirFirstSize)
{
    VisualBlueprint b = Box(Vector(3, -1, 4));
    b.myShadowRadius = 2.0f;
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    RenderKit::Atomic* square = Kit(visual).GetShadowAtomic();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(myScene->GetShadowAtomics(), (std::vector<RenderKit::Atomic*>{square}));
    // At height -1 the visual counts as below the ground and its square is put far down at -25. At
    // height 0 it counts as above, and the square lies at 0.01, just over the plane y = 0, while x
    // follows the visual.
    EXPECT_EQ(square->GetFrame()->modelling.pos.y, -25.0f);
    visual->MoveTo(Vector(3, 0, 4));
    EXPECT_EQ(square->GetFrame()->modelling.pos.y, 0.01f);
    EXPECT_EQ(square->GetFrame()->modelling.pos.x, 3.0f);

    // A later radius changes neither the atomic nor its geometry: the corners stay at 2, the
    // radius the square was built with. Even a radius of 0, which GetShadow reports, leaves the
    // atomic in place.
    visual->SetShadow(5.0f);
    EXPECT_EQ(Kit(visual).GetShadowAtomic(), square);
    EXPECT_EQ(square->GetGeometry()->myPositions[0].x, -2.0f);
    EXPECT_EQ(square->GetGeometry()->myPositions[0].z, 2.0f);
    visual->SetShadow(0.0f);
    EXPECT_EQ(visual->GetShadow(), 0.0f);
    EXPECT_EQ(Kit(visual).GetShadowAtomic(), square);
    // The square is not counted as the visual's geometry.
    EXPECT_EQ(visual->GetTriangleCount(), 12);

    visual.Reset();
    EXPECT_TRUE(myScene->GetShadowAtomics().empty());
}

// Visuals of one texture hold the kit's texture by reference, and visuals of one shadow radius
// draw one square; each goes with the last visual that shows it.
TEST_F(SceneTest, TexturesAndShadowSquaresAreSharedWhileShown)
{
    const ContentFolder content;
    RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
    // Taken before any visual exists, as the baseline that the count must return to once the last
    // visual has gone.
    const int loaded = RenderKit::TextureGetLoadedCount();
    VisualBlueprint b = Box(Vector(0, 1, 0));
    b.SetTexture("Grass");
    b.myShadowRadius = 1.0f;
    GCPtr<Visual> first = myScene->CreateVisual(b);
    GCPtr<Visual> second = myScene->CreateVisual(b);
    RenderKit::Texture* grass = GeometryOf(first).myMaterials.at(0)->GetTexture();
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(GeometryOf(second).myMaterials.at(0)->GetTexture(), grass);
    // One reference for each of the two visuals; the raw pointer held by the test adds none.
    EXPECT_EQ(RenderKit::TextureGetRefCount(grass), 2);
    RenderKit::Atomic* firstShadow = Kit(first).GetShadowAtomic();
    RenderKit::Atomic* secondShadow = Kit(second).GetShadowAtomic();
    ASSERT_NE(firstShadow, secondShadow) << "each shadow has a frame of its own";
    EXPECT_EQ(firstShadow->GetGeometry(), secondShadow->GetGeometry());
    ASSERT_NE(firstShadow->GetGeometry()->myMaterials.at(0)->GetTexture(), nullptr);
    // A weak pointer watches the shared square without owning it. A shared pointer here would keep
    // it alive, and it could never expire below.
    const std::weak_ptr<RenderKit::Geometry> square = firstShadow->GetGeometry();

    b.myShadowRadius = 2.0f;
    GCPtr<Visual> wider = myScene->CreateVisual(b);
    // Bound by reference, so no further owner is added. It is valid only while the wider visual
    // lives.
    const std::shared_ptr<RenderKit::Geometry>& widerSquare = Kit(wider).GetShadowAtomic()->GetGeometry();
    EXPECT_NE(widerSquare, square.lock());
    EXPECT_EQ(widerSquare->myPositions[0].x, -2.0f);

    first.Reset();
    // Still 2 after one visual has gone, because the wider one was made from the same blueprint
    // and also shows this texture.
    EXPECT_EQ(RenderKit::TextureGetRefCount(grass), 2);
    EXPECT_FALSE(square.expired());
    EXPECT_EQ(myScene->GetShadowAtomics(),
              (std::vector<RenderKit::Atomic*>{secondShadow, Kit(wider).GetShadowAtomic()}));
    // This was the last visual with shadow radius 1. The wider visual draws a square of its own
    // and does not keep this one alive.
    second.Reset();
    EXPECT_TRUE(square.expired()) << "nothing is kept for visuals that are gone";
    wider.Reset();
    EXPECT_EQ(RenderKit::TextureGetLoadedCount(), loaded);
}

TEST_F(SceneTest, StencilShadowVolumesByShape)
{
    SetConfigBool("stencil_shadows", true);
    struct Case
    {
        std::uint32_t shape;
        bool volume;
    };
    // A volume depends on the shape as well as on the config switch: a box gets one, while a clump
    // file, a mesh and a quad do not, even though they ask for a shadow.
    const Case cases[] = {{kShapeSphere, true},   {kShapeBox, true},     {kShapeEmpty, false},
                          {kShapeMesh, false},    {kShapeQuad, false},   {kShapeBlob, true},
                          {kShapeCylinder, true}, {kShapeCapsule, true}, {kShapeClumpFile, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        VisualBlueprint b = Box(Vector());
        b.SetShape(c.shape);
        b.SetRadius(1.0f);
        b.myShadowRadius = 1.0f;
        VisualMesh mesh;
        mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.myIndices = {0, 1, 2};
        b.SetMesh(mesh);
        GCPtr<Visual> visual = myScene->CreateVisual(b);
        EXPECT_EQ(Kit(visual).IsVolumeBuilt(), c.volume);
        // With stencil shadows on, no square is made, not even for the shapes that get no volume.
        EXPECT_EQ(Kit(visual).GetShadowAtomic(), nullptr);
        // The visual dies at the end of each pass and must leave the list with it; otherwise the
        // count would grow from case to case.
        EXPECT_EQ(myScene->GetStencilShadowCasters().size(), c.volume ? 1u : 0u);
    }
}

TEST_F(SceneTest, ScalingAVisualScalesItsShadowVolume)
{
    SetConfigBool("stencil_shadows", true);
    VisualBlueprint b = Box(Vector(), Vector(2, 2, 2));
    b.myShadowRadius = 1.0f;
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    // Held by reference across the calls below, which must therefore update this volume in place
    // and not replace it.
    ShadowVolume& volume = Kit(visual).GetShadowVolume();
    const float radius = volume.GetRadius();
    // A box of side 2 has its corners at (1, 1, 1) from the centre, so the radius is the square
    // root of 3. Doubling the scale doubles it.
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5);
    visual->SetScale(Vector(2, 2, 2));
    EXPECT_NEAR(volume.GetRadius(), 2 * radius, 1e-5);
    visual->MoveTo(Vector(1, 2, 3));
    EXPECT_EQ(volume.myTransform.m[3][2], 3.0f);
    visual->SetVisible(false);
    // Hiding the visual switches its volume off as well, so that a hidden object casts no shadow.
    EXPECT_FALSE(volume.myEnabled);
}

TEST_F(SceneTest, LineVisualsAreRebuiltAsWireframeMeshes)
{
    std::vector<LineList> lines(2);
    lines[0].myPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    lines[0].myColour[1] = 0.0f;
    lines[1].myPoints = {{5, 5, 5}};
    std::vector<GCPtr<Visual>> visuals;
    CreateLineVisuals(lines, visuals);
    ASSERT_EQ(visuals.size(), 2u);
    EXPECT_EQ(myScene->GetVisualCount(), 2);
    const VisualBlueprint first = visuals[0]->GetBlueprint();
    EXPECT_TRUE(visuals[0]->GetWireframe());
    EXPECT_EQ(first.GetShape(), kShapeMesh);
    // There is one index triple for each point. Three points give two segments, (0, 1, 1) and (1,
    // 2, 2), each a triangle folded flat into a line, and the last triple stays 0, 0, 0. A list
    // with a single point has only that last triple.
    EXPECT_EQ(first.GetMesh().myIndices, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 2, 0, 0, 0}));
    EXPECT_EQ(visuals[0]->GetColour()[1], 0.0f);
    EXPECT_EQ(visuals[1]->GetBlueprint().GetMesh().myIndices, (std::vector<std::int32_t>{0, 0, 0}));
    // Wireframe is drawn through a render callback of its own on the atomic, in place of the kit's
    // default.
    EXPECT_NE(Kit(visuals[0]).GetClump()->GetAtomics()[0]->GetRenderCallback(),
              RenderKit::Atomic::GetDefaultRenderCallback());

    // Rebuilding replaces them; an empty list only lets the old ones go.
    CreateLineVisuals(lines, visuals);
    EXPECT_EQ(myScene->GetVisualCount(), 2);
    CreateLineVisuals({}, visuals);
    EXPECT_TRUE(visuals.empty());
    EXPECT_EQ(myScene->GetVisualCount(), 0);
}

TEST_F(SceneTest, LineVisualsNeedAnActiveScene)
{
    Scene::SetActive(nullptr);
    std::vector<LineList> lines(1);
    std::vector<GCPtr<Visual>> visuals;
    EXPECT_TRUE(
        EndsWith(Testing::MessageOf([&] { CreateLineVisuals(lines, visuals); }), ": No active scene"));
    // GetActive throws when there is no scene and does not return null, so callers need no check
    // of their own.
    EXPECT_TRUE(EndsWith(Testing::MessageOf([] { Scene::GetActive(); }), ": No active scene"));
}

TEST_F(SceneTest, RayCastsFindTheNearestVisibleVisual)
{
    GCPtr<Visual> near = myScene->CreateVisual(Box(Vector(5, 0, 0)));
    GCPtr<Visual> far = myScene->CreateVisual(Box(Vector(10, 0, 0)));
    GCPtr<Visual> aside = myScene->CreateVisual(Box(Vector(0, 5, 0)));
    Vector hit;
    // The ray runs along x and enters the nearest box at 5 - 0.5 = 4.5. The box at y = 5 lies off
    // the ray.
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(20, 0, 0), hit, nullptr), near.Get());
    EXPECT_NEAR(hit.x, 4.5f, 1e-4);
    EXPECT_NEAR(hit.y, 0.0f, 1e-6);

    // Only the given visual counts, even with a nearer one in the way.
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(20, 0, 0), hit, far.Get()), far.Get());
    EXPECT_NEAR(hit.x, 9.5f, 1e-4);
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(20, 0, 0), hit, aside.Get()), nullptr);

    near->SetVisible(false);
    // Hidden visuals are passed over, so the ray now reaches the box behind.
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(20, 0, 0), hit, nullptr), far.Get());
    // A segment that ends short of every visual hits nothing.
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(7, 0, 0), hit, nullptr), nullptr);
    EXPECT_EQ(myScene->CastRay(Vector(0, -3, 0), Vector(20, -3, 0), hit, nullptr), nullptr);

    // Scale and rotation move the surfaces that the ray meets.
    far->SetScale(Vector(4, 1, 1));
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 0), Vector(20, 0, 0), hit, nullptr), far.Get());
    // Scaled by 4 along x, the box reaches 2 to each side of its centre, and the near face moves
    // from 9.5 to 10 - 2 = 8.
    EXPECT_NEAR(hit.x, 8.0f, 1e-4);
}

TEST_F(SceneTest, TransparencyMovesAtomicsBetweenTheLists)
{
    GCPtr<Visual> a = myScene->CreateVisual(Box(Vector()));
    GCPtr<Visual> b = myScene->CreateVisual(Box(Vector()));
    RenderKit::Atomic* atomA = Kit(a).GetClump()->GetAtomics()[0];
    RenderKit::Atomic* atomB = Kit(b).GetClump()->GetAtomics()[0];
    EXPECT_EQ(myScene->GetOpaqueAtomics(), (std::vector<RenderKit::Atomic*>{atomA, atomB}));
    // The atomic itself stays the same and only changes lists, so the pointers taken above remain
    // good and it must never be in both lists at once.
    a->SetTransparent(true);
    EXPECT_EQ(myScene->GetOpaqueAtomics(), (std::vector<RenderKit::Atomic*>{atomB}));
    EXPECT_EQ(myScene->GetTransparentAtomics(), (std::vector<RenderKit::Atomic*>{atomA}));
    EXPECT_EQ(myScene->GetVisualCount(), 2);
    // Lookup works in both directions: an atomic leads back to its visual, and a clump can be
    // traced to its visual through the scene.
    EXPECT_EQ(VisualAtomic::GetVisual(atomA), a.Get());
    EXPECT_EQ(myScene->FindVisualByClump(Kit(b).GetClump()), b.Get());
    a.Reset();
    EXPECT_TRUE(myScene->GetTransparentAtomics().empty());
    // Destroying a visual also takes its clump out of the world; only that of b is left.
    EXPECT_EQ(myScene->GetWorld()->GetClumps().size(), 1u);
}

TEST_F(SceneTest, VisualsLiveWhileHeldAndGoWithTheirScene)
{
    GCPtr<Visual> kept = myScene->CreateVisual(Box(Vector()));
    // The returned handle is a temporary and dies at the end of this statement, and the visual
    // dies with it.
    myScene->CreateVisual(Box(Vector()));
    // The scene's registration does not keep a visual alive.
    EXPECT_EQ(myScene->GetVisualCount(), 1);
    EXPECT_EQ(myScene->GetTriangleCount(), 12);
    EXPECT_EQ(myScene->GetVertexCount(), 24);
    EXPECT_NEAR(myScene->GetTriangleArea(), 12.0f, 1e-4);
    // Deleting the scene destroys the visuals still registered in it, even those with handles
    // outside. Such a handle turns invalid and throws when it is dereferenced.
    myScene.DeleteObject();
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(Testing::MessageOf([&] { kept->GetId(); }), "Bad GCPtr dereference");
}

TEST_F(SceneTest, UpdatesReachEveryVisual)
{
    GCPtr<Visual> a = myScene->CreateVisual(Box(Vector()));
    EXPECT_NO_THROW(myScene->UpdateVisuals(1.5));
}

TEST_F(SceneTest, LightsGetIdsAndIgnoreUnknownOnes)
{
    const int ambient = myScene->CreateLight(0);
    const int spot = myScene->CreateLight(3);
    // An unknown type number is not refused: the light is created with type None, takes an id and
    // joins the world like the others.
    const int odd = myScene->CreateLight(42);
    EXPECT_EQ(spot, ambient + 1);
    EXPECT_EQ(odd, ambient + 2);
    EXPECT_EQ(myScene->FindLight(ambient)->GetType(), RenderKit::LightType::Ambient);
    EXPECT_EQ(myScene->FindLight(spot)->GetType(), RenderKit::LightType::Spot);
    EXPECT_EQ(myScene->FindLight(odd)->GetType(), RenderKit::LightType::None);
    EXPECT_EQ(myScene->GetWorld()->GetLights().size(), 3u);

    const float red[4] = {1, 0, 0, 0.5f};
    myScene->SetLightColour(spot, red);
    myScene->SetLightRadius(spot, 7);
    myScene->SetLightConeAngle(spot, 0.25f);
    Matrix placement;
    placement.SetTranslation(Vector(1, 2, 3));
    myScene->SetLightTransform(spot, placement);
    RenderKit::Light* light = myScene->FindLight(spot);
    EXPECT_EQ(light->GetColour().red, 1.0f);
    EXPECT_EQ(light->GetColour().alpha, 0.5f);
    EXPECT_EQ(light->GetRadius(), 7.0f);
    EXPECT_EQ(light->GetConeAngle(), 0.25f);
    EXPECT_EQ(light->GetFrame()->modelling.pos.z, 3.0f);

    myScene->DestroyLight(spot);
    EXPECT_EQ(myScene->FindLight(spot), nullptr);
    EXPECT_EQ(myScene->GetWorld()->GetLights().size(), 2u);
    // Ids come from outside the scene, so destroying a light twice or setting a value on an id
    // that names none must do nothing. The freed id is not handed out again: the next light gets
    // ambient + 3.
    myScene->DestroyLight(spot);
    myScene->SetLightRadius(spot, 1);
    myScene->SetLightColour(999, red);
    EXPECT_EQ(myScene->CreateLight(1), ambient + 3);
}

TEST_F(SceneTest, ShadowSourcesAndLightGroups)
{
    const int first = myScene->CreateShadowSource(Vector(0, 10, 0), 0.5f);
    const int second = myScene->CreateShadowSource(Vector(5, 10, 0), 0.25f);
    EXPECT_EQ(second, first + 1);
    myScene->DestroyShadowSource(first);
    myScene->DestroyShadowSource(77);
    ASSERT_EQ(myScene->GetShadowSources().size(), 1u);
    EXPECT_EQ(myScene->GetShadowSources().at(second).myDarkness, 0.25f);
    EXPECT_EQ(myScene->CreateShadowSource(Vector(), 1.0f), second + 1);

    // Group 0 is there, enabled and with usable values, before anything has been set.
    const GroupLighting zero = myScene->GetGroupLighting(0);
    EXPECT_TRUE(zero.myEnabled);
    EXPECT_EQ(zero.myAmbient, 0.4f);
    EXPECT_EQ(zero.myDiffuse, 0.9f);
    EXPECT_EQ(zero.myLightDirection, Vector(40, 100, 30));
    EXPECT_EQ(zero.myShininess2, 0.4f);

    GroupLighting record;
    record.myEnabled = true;
    record.myAmbient = 0.7f;
    myScene->SetGroupLighting(5, record);
    // Setting group 5 grows the table to 6 entries, and the gap from 1 to 4 is filled with
    // disabled records. Reading group 6, past the end, gives a disabled record too.
    EXPECT_EQ(myScene->GetGroupLightingCount(), 6u);
    for (int group = 1; group < 5; ++group)
        EXPECT_FALSE(myScene->GetGroupLighting(group).myEnabled);
    EXPECT_EQ(myScene->GetGroupLighting(5).myAmbient, 0.7f);
    EXPECT_FALSE(myScene->GetGroupLighting(6).myEnabled);

    // Numbers from scripts go unchecked to here: nothing lands outside the table.
    myScene->SetGroupLighting(-1, record);
    myScene->SetGroupLighting(1 << 30, record);
    EXPECT_EQ(myScene->GetGroupLightingCount(), 6u);
    EXPECT_FALSE(myScene->GetGroupLighting(-1).myEnabled);
}

TEST_F(SceneTest, LoadingWorlds)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-scene-worlds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path noWorld = folder / "empty.bsp";
    {
        // One chunk of another type.
        std::ofstream out(noWorld, std::ios::binary);
        // The second word, 4, matches the four bytes written after the header. The stream closes
        // at the end of the block, so the file is complete on disk before LoadWorld opens it.
        const std::uint32_t header[3] = {0x16, 4, 0x1803FFFF};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write("abcd", 4);
    }
    // A file that cannot be found raises nothing and does not count as a loaded world; otherwise
    // the next load would be refused.
    myScene->LoadWorld((folder / "missing.bsp").string());
    EXPECT_EQ(myScene->GetSecondWorld()->GetLights().size(), 0u);

    // The file is found but holds no world. It still counts as loaded: the two default lights are
    // added, and a second load throws.
    myScene->LoadWorld(noWorld.string());
    const std::vector<RenderKit::Light*>& lights = myScene->GetWorld()->GetLights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]->GetType(), RenderKit::LightType::Directional);
    EXPECT_EQ(lights[1]->GetType(), RenderKit::LightType::Ambient);
    EXPECT_EQ(lights[1]->GetColour().green, 0.7f);
    EXPECT_EQ(lights[1]->GetColour().alpha, 0.0f);

    EXPECT_TRUE(EndsWith(Testing::MessageOf([&] { myScene->LoadWorld(noWorld.string()); }),
                         ": World already exists in scene"));
    std::filesystem::remove_all(folder);
}

TEST_F(SceneTest, WaterPlanesSwingBetweenTwoShapes)
{
    VisualBlueprint b = Box(Vector());
    b.SetShape(kShapeWater);
    b.SetRadius(5);
    b.SetDivisions(10);
    GCPtr<Visual> water = myScene->CreateVisual(b);
    EXPECT_TRUE(water->GetTransparent());
    EXPECT_EQ(water->GetTriangleCount(), 0) << "not counted as a mesh";
    RenderKit::Atomic* atomic = Kit(water).GetClump()->GetAtomics().at(0);
    RenderKit::Geometry& g = *atomic->GetGeometry();
    // 10 divisions mean 10 x 10 = 100 vertices, which enclose 9 x 9 cells of two triangles, hence
    // 162. The step is 2 * 5 / 10 = 1, so the grid runs from -5 to 4 and stops one step short of
    // +5. Index 9 ends the first row along x, and index 90 starts the last row along z.
    ASSERT_EQ(g.myPositions.size(), 100u);
    EXPECT_EQ(g.myTriangles.size(), 162u);
    EXPECT_EQ(g.myFlags, 0x74u);
    EXPECT_EQ(g.GetMorphTargetCount(), 2);
    EXPECT_EQ(g.myPositions[0].x, -5.0f);
    EXPECT_EQ(g.myPositions[9].x, 4.0f);
    EXPECT_EQ(g.myPositions[90].z, 4.0f);
    // Opposite ends of one zigzag: the second target turns one step below its floor.
    EXPECT_FLOAT_EQ(g.GetTargetPositions(0)[0].y, 0.1f);
    // Neighbouring vertices differ by 0.025. The first target goes down from 0.1, while the second
    // goes from -0.1 to -0.125 and comes back up to -0.1.
    EXPECT_FLOAT_EQ(g.GetTargetPositions(0)[1].y, 0.075f);
    EXPECT_FLOAT_EQ(g.GetTargetPositions(1)[0].y, -0.1f);
    EXPECT_FLOAT_EQ(g.GetTargetPositions(1)[1].y, -0.125f);
    EXPECT_FLOAT_EQ(g.GetTargetPositions(1)[2].y, -0.1f);
    EXPECT_EQ(g.myNormals[0].y, 1.0f);
    EXPECT_EQ(g.myMaterials.at(0)->mySurface.ambient, 0.1f);

    std::vector<RenderKit::V3d> positions, normals;
    atomic->GetMorphedVertices(positions, normals);
    EXPECT_FLOAT_EQ(positions[0].y, 0.1f);
    atomic->AddMorphTime(1.0f);
    atomic->GetMorphedVertices(positions, normals);
    // One second carries the surface from the first target all the way to the second. Half a
    // second more puts it in interpolator 1, halfway back, where 0.1 and -0.1 average to 0.
    EXPECT_FLOAT_EQ(positions[0].y, -0.1f);
    atomic->AddMorphTime(0.5f);
    EXPECT_EQ(atomic->GetMorphInterpolator(), 1);
    atomic->GetMorphedVertices(positions, normals);
    EXPECT_NEAR(positions[0].y, 0.0f, 1e-6);
    // Whole two-second cycles later the surface is back at its first shape.
    atomic->AddMorphTime(20.5f);
    // The times add up to 1 + 0.5 + 20.5 = 22 seconds, which is 11 full cycles. One large step
    // must wrap through all of them, not just one.
    atomic->GetMorphedVertices(positions, normals);
    EXPECT_NEAR(positions[0].y, 0.1f, 1e-5);
    EXPECT_NO_THROW(myScene->UpdateVisuals(1.0));
}

TEST_F(SceneTest, WaterGridsBeyondTheKitsLimitsAreRefused)
{
    VisualBlueprint b = Box(Vector());
    b.SetShape(kShapeWater);
    b.SetRadius(5);
    // 1000 divisions ask for 1000 x 1000 = 1000000 vertices in one geometry, and the failure must
    // come out as an exception.
    b.SetDivisions(1000);
    EXPECT_TRUE(EndsWith(Testing::MessageOf([&] { myScene->CreateVisual(b); }),
                         ": CreateWaterClump:Error creating geometry"));
    // Zero or negative divisions are not an error: the clump still gets its atomic, with a
    // geometry that has no vertices. The step along the grid must not be divided by this zero.
    for (int divisions : {0, -3})
    {
        b.SetDivisions(divisions);
        GCPtr<Visual> empty = myScene->CreateVisual(b);
        EXPECT_TRUE(Kit(empty).GetClump()->GetAtomics().at(0)->GetGeometry()->myPositions.empty());
    }
    b.SetDivisions(4);
    // With radius 0 the step is 0 and the grid points coincide in x and z, which must still build.
    b.SetRadius(0);
    EXPECT_NO_THROW(myScene->CreateVisual(b));
}
