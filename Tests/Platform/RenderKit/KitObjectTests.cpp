/*
 * Exercises the kit's scene objects without starting a drawing engine: frames are composed and
 * torn down, atomics carry plugin data, callbacks and geometry, and clumps and lights move between
 * worlds. The atomic tests share process-wide state, namely the registered plugins, the installed
 * renderer and the count of live atomics, so a test that left an atomic alive would upset the ones
 * that register plugins or expect a count of zero. Two helpers build a plain translation and a
 * two-triangle square, which the intersection tests then meet with lines whose crossings are
 * worked out by hand.
 */
#include "Platform/RenderKit/Atomic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace RenderKit;

namespace
{
Matrix Translation(const V3d& v)
{
    // Only the position is set, so this counts on a default Matrix being the identity.
    Matrix m;
    m.pos = v;
    return m;
}

// A unit square in the plane z = 0, facing +z.
std::shared_ptr<Geometry> Square()
{
    std::shared_ptr<Geometry> g = Geometry::Create(4, 2, kGeometryLight);
    g->myPositions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    g->myTriangles[0].vertices = {0, 1, 2};
    g->myTriangles[1].vertices = {0, 2, 3};
    // The sphere is worked out from the positions, so this has to come after they are filled in.
    // The corners lie sqrt(2) from the centre, the radius LinesMeetTrianglesInWorldSpace expects.
    g->CalcBoundingSphere();
    return g;
}
} // namespace

TEST(KitFrame, ScalesCombineAndHierarchiesGoTogether)
{
    Frame* root = FrameCreate();
    Frame* child = FrameCreate();
    FrameAddChild(root, child);
    root->modelling = Translation(V3d{10, 0, 0});
    child->modelling = Translation(V3d{0, 1, 0});
    // PreConcat puts the scale before the child's own translation, which therefore stays 1: (1, 0,
    // 0) becomes (2, 0, 0), then (2, 1, 0), then (12, 1, 0).
    FrameScale(child, V3d{2, 2, 2}, Combine::PreConcat);
    const V3d p = TransformPoint(V3d{1, 0, 0}, FrameGetLTM(child));
    // Scaled first, then moved by the child, then by the root.
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 1.0f);

    FrameScale(child, V3d{3, 3, 3}, Combine::PostConcat);
    EXPECT_EQ(child->modelling.pos.y, 3.0f); // the translation is scaled too
    // Replace throws away the earlier scales and the translation, so the position falls from 3 to
    // 0 and right.x is 1, not 2 * 3 = 6.
    FrameScale(child, V3d{1, 1, 1}, Combine::Replace);
    EXPECT_EQ(child->modelling.pos.y, 0.0f);
    EXPECT_EQ(child->modelling.right.x, 1.0f);

    Frame* grandchild = FrameCreate();
    FrameAddChild(child, grandchild);
    EXPECT_EQ(FrameGetRoot(grandchild), root);
    FrameDestroyHierarchy(root);
}

TEST(KitAtomic, PluginDataIsRegisteredBeforeAtomicsAndCopiedWithThem)
{
    static const auto construct = [](void* data) { *static_cast<int*>(data) = 7; };
    // Registration succeeds only while no atomic exists, so this must come before the first one is
    // made here, and an atomic leaked by an earlier test would turn the offset into -1.
    const int offset = Atomic::RegisterPlugin(4, 0x7001, construct, nullptr);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(Atomic::RegisterPlugin(4, 0x7001, nullptr, nullptr), -1) << "an id is taken once";
    {
        // The inner scope destroys the atomic and its copy before the live count is checked.
        Atomic atomic;
        EXPECT_EQ(Atomic::RegisterPlugin(4, 0x7002, nullptr, nullptr), -1) << "atomics exist";
        EXPECT_EQ(*static_cast<int*>(atomic.GetPluginData(offset)), 7);
        *static_cast<int*>(atomic.GetPluginData(offset)) = 42;
        // The source was changed from 7 to 42 first, so finding 42 tells copied data from data
        // that was merely constructed anew. Clone hands over ownership, hence the unique_ptr.
        std::unique_ptr<Atomic> copy(atomic.Clone());
        EXPECT_EQ(*static_cast<int*>(copy->GetPluginData(offset)), 42);
        // Offsets before or past the plugin data give null, not a pointer into other memory.
        EXPECT_EQ(atomic.GetPluginData(-1), nullptr);
        EXPECT_EQ(atomic.GetPluginData(1 << 20), nullptr);
    }
    EXPECT_EQ(Atomic::GetLiveCount(), 0);
}

TEST(KitAtomic, RenderCallbacksAndTheInstalledRenderer)
{
    Atomic atomic;
    int drawn = 0;
    // Adds 1 for this atomic and 100 for any other, so a total of 1 means one call with the right
    // object. The lambda refers to locals and has to be uninstalled before they go.
    Atomic::SetRenderer([&](Atomic& a) { drawn += &a == &atomic ? 1 : 100; });
    EXPECT_EQ(atomic.GetRenderCallback(), Atomic::GetDefaultRenderCallback());
    EXPECT_EQ(atomic.Render(), &atomic);
    EXPECT_EQ(drawn, 1);
    // The default callback is what leads to the installed renderer. With another callback in its
    // place the count stays at 1.
    atomic.SetRenderCallback([](Atomic* a) { return a; });
    atomic.Render();
    EXPECT_EQ(drawn, 1);
    // With the default callback back but no renderer installed, Render must return without
    // drawing.
    Atomic::SetRenderer(nullptr);
    atomic.SetRenderCallback(Atomic::GetDefaultRenderCallback());
    atomic.Render();
    EXPECT_EQ(drawn, 1);
}

TEST(KitAtomic, LinesMeetTrianglesInWorldSpace)
{
    Frame frame;
    frame.modelling = Translation(V3d{0, 0, 5});
    Atomic atomic;
    atomic.SetFrame(&frame);
    atomic.SetGeometry(Square());
    const Sphere sphere = atomic.GetWorldBoundingSphere();
    EXPECT_EQ(sphere.centre.z, 5.0f);
    EXPECT_EQ(sphere.centre.x, 0.0f);
    EXPECT_NEAR(sphere.radius, std::sqrt(2.0f), 1e-6);

    struct Case
    {
        // The expected parameters run from 0 at the line's start to 1 at its end: from z = 0 to z
        // = 10 the square at z = 5 is met at 5 / 10 = 0.5.
        Line line;
        std::vector<float> parameters;
    };
    const Case cases[] = {
        {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}}, {0.5f}},
        {{{0.5f, 0.5f, 10}, {0.5f, 0.5f, 0}}, {0.5f}}, // from behind
        {{{0, 0, 0}, {0, 0, 4}}, {}},                  // ends short
        {{{3, 0, 0}, {3, 0, 10}}, {}},                 // beside the square
        {{{0, 0, 5}, {10, 0, 5}}, {}},                 // within its plane
    };
    for (const Case& c : cases)
    {
        std::vector<float> found;
        atomic.ForAllIntersections(c.line, [&](float t) { found.push_back(t); });
        // The diagonal belongs to both triangles: a line through it may meet both.
        if (c.parameters.empty())
            EXPECT_TRUE(found.empty());
        else
        {
            ASSERT_FALSE(found.empty());
            EXPECT_NEAR(found[0], c.parameters[0], 1e-6);
        }
    }
    // The frame is a local, so the atomic lets go of it before either is destroyed.
    atomic.SetFrame(nullptr);
}

TEST(KitWorld, ClumpsAndLightsBelongToOneWorldAtATime)
{
    World a(V3d{-1, -1, -1}, V3d{1, 1, 1});
    World b(V3d{-1, -1, -1}, V3d{1, 1, 1});
    auto* clump = new Clump;
    clump->SetFrame(FrameCreate());
    auto* atomic = new Atomic;
    atomic->SetFrame(FrameCreate());
    FrameAddChild(clump->GetFrame(), atomic->GetFrame());
    atomic->SetGeometry(Square());
    clump->AddAtomic(atomic);
    a.AddClump(clump);
    // Adding to b takes the clump out of a; the test never removes it itself.
    b.AddClump(clump);
    EXPECT_TRUE(a.GetClumps().empty());
    EXPECT_EQ(clump->GetWorld(), &b);

    int crossed = 0;
    b.ForAllAtomicIntersections(Line{V3d{0, 0, -5}, V3d{0, 0, 5}}, [&](Atomic&) { ++crossed; });
    // A hit here would add 10, so a total of 1 shows both that the first line crossed the atomic
    // and that this one, beside the square, did not.
    b.ForAllAtomicIntersections(Line{V3d{5, 5, -5}, V3d{5, 5, 5}}, [&](Atomic&) { crossed += 10; });
    EXPECT_EQ(crossed, 1);

    Light light(LightType::Point);
    a.AddLight(&light);
    b.AddLight(&light);
    EXPECT_TRUE(a.GetLights().empty());
    EXPECT_EQ(b.GetLights().size(), 1u);

    // Destroying the clump takes it out of its world with its atomics and frames.
    delete clump;
    EXPECT_TRUE(b.GetClumps().empty());
    // The atomic was never deleted here: a count of zero shows that it went with its clump.
    EXPECT_EQ(Atomic::GetLiveCount(), 0);
}

TEST(KitGeometry, CountsAreBounded)
{
    EXPECT_EQ(Geometry::Create(-1, 0, 0), nullptr);
    EXPECT_EQ(Geometry::Create(Geometry::kMaxVertices + 1, 0, 0), nullptr);
    EXPECT_EQ(Geometry::Create(0, Geometry::kMaxTriangles + 1, 0), nullptr);
    // The flags decide which arrays exist, and each of these gets one entry per vertex, here 3.
    std::shared_ptr<Geometry> g = Geometry::Create(3, 1, kGeometryNormals | kGeometryTextured);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->myNormals.size(), 3u);
    EXPECT_EQ(g->myTexCoords.size(), 3u);
    auto material = std::make_shared<Material>();
    g->SetTriangleMaterial(0, material);
    // The geometry has one triangle, so index 5 is out of range and the call must change nothing.
    g->SetTriangleMaterial(5, material);
    EXPECT_EQ(g->myMaterials.size(), 1u);
}
