// The parts of the Direct3D 9 renderer on a real device: the effect cache, the context's
// parameter services, cameras, visuals, batches, shadow casters, shadow maps, textures and
// the scene's halves of this renderer.
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/BatchedShadowCaster.h"
#include "Core/RWVisual/DXShadowMap.h"
#include "DxFrameFixture.h"
#include "Support/TraceRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace
{
// Fixture for the tests below. SetUp leaves a desktop open, so a test can use myScene and myCamera
// at once. Visuals made through Make are held in myVisuals in the order they were made, and tests
// rely on that order when they index the list or delete its first or last entry.
class DxParts : public DxFrameSuite
{
protected:
    void SetUp() override
    {
        DxFrameSuite::SetUp();
        OpenDesktop();
    }

    DXUICamera* Camera() const { return static_cast<DXUICamera*>(myCamera); }

    // The blueprint is built before anything is appended, so a blueprint that throws leaves
    // myVisuals as it was. The returned pointer is borrowed from the handle just stored. It stays
    // usable when the vector grows, because the handles move and the visual does not. The cast is
    // unchecked and relies on the scene making visuals of this renderer.
    DXVisual* Make(const VisualBlueprint& blueprint)
    {
        myVisuals.push_back(myScene->CreateVisual(blueprint));
        return static_cast<DXVisual*>(myVisuals.back().Get());
    }

    // The radius of 1 is set for whatever shape is asked for. Tests that depend on a box's extents
    // call SetDimensions on the result.
    VisualBlueprint Shape(std::uint32_t shape)
    {
        VisualBlueprint b;
        b.SetShape(shape);
        b.SetRadius(1.0f);
        return b;
    }

    std::vector<GCPtr<Visual>> myVisuals;
};

TEST_F(DxParts, EffectsLoadOncePerNameAndAMissingFileFailsEachTime)
{
    Gpu::Effect* first = DxRenderer::GetEffect("Effects/ShadowMap.fx");
    EXPECT_EQ(DxRenderer::GetEffect("Effects/ShadowMap.fx"), first);
    // The lower-case spelling must still find a file, since a throw here would fail the test, yet
    // it has to give a separate effect object.
    EXPECT_NE(DxRenderer::GetEffect("Effects/shadowmap.fx"), first) << "names are keys as they are written";
    // Two attempts show that a failed load is not remembered as a result: if the first failure
    // left a null entry behind, the second call would return it instead of throwing.
    for (int attempt = 0; attempt < 2; attempt++)
    {
        try
        {
            DxRenderer::GetEffect("Effects/Missing.fx");
            ADD_FAILURE() << "a missing effect file was loaded";
        }
        catch (const Exception& error)
        {
            EXPECT_NE(std::string(error.what()).find("Failed to create effect from file"), std::string::npos);
        }
    }
}

TEST_F(DxParts, MainEffectValuesAreWrittenOncePerPassUntilTheCacheIsReset)
{
    DXUIContext* context = Context();
    Gpu::Effect* main = context->GetMainEffect();
    const Gpu::Matrix4 world = Gpu::Identity();
    const Gpu::Float4 colour{0.5f, 0.25f, 1.0f, 1.0f};
    // Values cached during set-up could hide the first write, so the cache is emptied before the
    // counts are taken. The checks compare differences from these counts, not totals.
    context->ResetParameterCache();
    const int colours = main->GetWriteCount("g_MaterialDiffuseColor");
    const int textures = main->GetWriteCount("g_MeshTexture");
    context->SetMeshParameters(world, world, nullptr, nullptr, colour);
    // The repeated call has the same values and must reach the effect with no write, which is why
    // both counts below rise by one and not by two.
    context->SetMeshParameters(world, world, nullptr, nullptr, colour);
    EXPECT_EQ(main->GetWriteCount("g_MaterialDiffuseColor"), colours + 1);
    EXPECT_EQ(main->GetWriteCount("g_MeshTexture"), textures + 1);
    // A missing texture is the white default.
    EXPECT_EQ(main->GetTexture(main->GetParameterByName("g_MeshTexture")),
              Texture::Load("Effects/White.bmp", "").GetD3DTexture());
    context->ResetParameterCache();
    // The colour has not changed, but after a reset the context may no longer assume the effect
    // holds it, so it is written again: one write before the reset and one after make two.
    context->SetMeshParameters(world, world, nullptr, nullptr, colour);
    EXPECT_EQ(main->GetWriteCount("g_MaterialDiffuseColor"), colours + 2);

    const int formats = context->GetFormatChanges();
    context->SetFVF(Gpu::FvfXyz);
    context->SetFVF(Gpu::FvfXyz);
    EXPECT_EQ(context->GetFormatChanges(), formats + 1);
    // A vertex declaration replaces the fixed format, so the format remembered from before must
    // not suppress the next SetFVF. Counted from the start: the first format is 1, its repeat adds
    // nothing, the declaration is 2, and the return to the same format is 3.
    context->SetVertexDeclaration(BatchedMeshDeclaration());
    context->SetFVF(Gpu::FvfXyz);
    EXPECT_EQ(context->GetFormatChanges(), formats + 3);
}

// An effect sends a program only what it has not had yet: a value set after one pass drew
// still reaches every pass that draws after it, and a write of fewer elements of an array
// leaves the later ones as they were.
TEST_F(DxParts, AValueSetReachesEveryPassThatDrawsAfterIt)
{
    // The part above the dashes lists two techniques with equal states, and the shader source
    // below them serves both. The output is the sum of the two array elements, so a single pixel
    // shows what each element holds at the time of the draw.
    const char* const text = R"(technique A
    pass A ZEnable=0 CullMode=None AlphaBlendEnable=0 StencilEnable=0
technique B
    pass B ZEnable=0 CullMode=None AlphaBlendEnable=0 StencilEnable=0
---
uniform vec4 g_Tint[2];
#ifdef VERTEX_SHADER
in vec3 in_Position;
void main() { gl_Position = vec4(in_Position.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT_SHADER
out vec4 outColour;
void main() { outColour = g_Tint[0] + g_Tint[1]; }
#endif
)";
    std::string error;
    const std::unique_ptr<Gpu::Effect> effect = Gpu::Effect::FromText(text, "Tint.fx", error);
    ASSERT_NE(effect, nullptr) << error;
    Gpu::Device* device = DxRenderer::GetDevice();
    const Gpu::Handle tint = effect->GetParameterByName("g_Tint");
    // The whole target in two triangles, in clip coordinates.
    const float square[6][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Draws the square with the first pass of the named technique and returns the pixel at the
    // centre of the back buffer. The value of g_Tint is left alone, so the result depends on what
    // was set before the call.
    auto draw = [&](const char* technique)
    {
        device->SetViewport({0, 0, device->GetBackBufferWidth(), device->GetBackBufferHeight(), 0.0f, 1.0f});
        device->SetVertexDeclaration(Gpu::VertexDeclaration::FromFvf(Gpu::FvfXyz));
        int passes = 0;
        EXPECT_TRUE(effect->SetTechnique(effect->GetTechniqueByName(technique)));
        EXPECT_TRUE(effect->Begin(passes));
        effect->BeginPass(0);
        device->DrawUserPrimitives(false, 2, square, sizeof square[0]);
        effect->EndPass();
        effect->End();
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> rgba = device->ReadBackBuffer(width, height);
        // Byte offset of the centre pixel in tightly packed rows of four bytes. For a 4 by 2
        // picture it is (1 * 4 + 2) * 4 = 24. The alpha byte is not returned.
        const std::size_t at = (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
        return Pixel{rgba[at], rgba[at + 1], rgba[at + 2]};
    };
    const Gpu::Float4 red{1.0f, 0.0f, 0.0f, 1.0f};
    const Gpu::Float4 green{0.0f, 1.0f, 0.0f, 1.0f};
    const Gpu::Float4 none{0.0f, 0.0f, 0.0f, 0.0f};
    const Gpu::Float4 halfRed{0.5f, 0.0f, 0.0f, 1.0f};
    const Gpu::Float4 halfBlue{0.0f, 0.0f, 0.5f, 0.0f};
    const Gpu::Float4 redAndNone[2] = {red, none};
    ASSERT_TRUE(effect->SetVectorArray(tint, redAndNone, 2));
    EXPECT_TRUE(Near(draw("A"), {255, 0, 0}, 1));
    // Writes element 0 alone; element 1 is still zero, so the sum is pure green. B draws first and
    // takes the new value, and A must get it too. A single changed mark that B's draw cleared
    // would leave A drawing red.
    effect->SetVector(tint, green);
    EXPECT_TRUE(Near(draw("B"), {0, 255, 0}, 1));
    EXPECT_TRUE(Near(draw("A"), {0, 255, 0}, 1)) << "the pass kept the value it drew with before";
    // The halves add up to (0.5, 0, 0.5), and 0.5 * 255 = 127.5, which the tolerance of 1 accepts
    // as 128.
    const Gpu::Float4 both[2] = {halfRed, halfBlue};
    effect->SetVectorArray(tint, both, 2);
    EXPECT_TRUE(Near(draw("B"), {128, 0, 128}, 1));
    // Green replaces the half red in element 0 while the half blue stays in element 1, so A shows
    // (0, 255, 128). A's last draw was before the half blue was set, so it also has to catch up on
    // an element this call does not touch.
    effect->SetVector(tint, green);
    EXPECT_TRUE(Near(draw("A"), {0, 255, 128}, 1)) << "one element written, the second as it was";
}

TEST_F(DxParts, LightDirectionsReachTheEffectsNormalisedExceptZero)
{
    DXUIContext* context = Context();
    Gpu::Effect* shadow = context->GetShadowVolumeEffect();
    const Gpu::Handle light = shadow->GetParameterByName("g_LightDir");
    // The direction arrives reversed and at unit length: (0, -2, 0) becomes (0, 1, 0), with a
    // fourth component of 0.
    context->SetShadowLightDirection(Vector(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(shadow->GetFloats(light), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
    // A zero vector has no length to divide by. It must come through as zeros, because a plain
    // division would put NaN into the effect.
    context->SetShadowLightDirection(Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(shadow->GetFloats(light), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));

    GroupLighting group;
    group.myLightDirection = Vector(0.0f, 0.0f, 0.0f);
    context->ApplyBatchLightGroup(group);
    const Gpu::Matrix4 world = Gpu::Identity();
    const Gpu::Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
    // The group is applied first and one instance is set after it; the effect's light value is
    // read once both have been done.
    context->SetBatchInstances(&world, &white, 1);
    Gpu::Effect* batch = context->GetBatchEffect();
    const std::vector<float> lights = batch->GetFloats(batch->GetParameterByName("g_LightDir"));
    // The parameter holds more than one vector, so the comparison takes the first four floats,
    // which are the first light's direction.
    EXPECT_EQ(std::vector<float>(lights.begin(), lights.begin() + 4),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(DxParts, CameraPlanesPointsAndRays)
{
    // The rectangle is left, top, width and height: its centre is (100 + 200 / 2, 50 + 100 / 2) =
    // (200, 100), the screen point used further down.
    auto* camera = new DXUICamera(myDesktop, {100.0f, 50.0f, 200.0f, 100.0f});
    camera->SetViewAngles(std::atan(1.0f) * 2.0f, std::atan(1.0f) * 2.0f); // a view window of (1, 1)
    camera->SetClipPlanes(1.0f, 10.0f);
    // The call must bring the vector to six planes whatever its size was, so it is tried with ten
    // entries here and with none below.
    std::vector<FrustumPlane> planes(10);
    camera->GetFrustumPlanes(planes);
    ASSERT_EQ(planes.size(), 6u);
    // Normals point out of the view, and a point is inside a plane when its dot product with the
    // normal is at most the distance. Plane 4 is the far one, z <= 10. Plane 5 is the near one,
    // where -z <= -1 means z >= 1.
    EXPECT_NEAR(planes[4].myNormal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(planes[4].myDistance, 10.0f, 1e-5f);
    EXPECT_NEAR(planes[5].myNormal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(planes[5].myDistance, -1.0f, 1e-5f);
    // A side plane at 45 degrees through the eye: -x - z <= 0 keeps the points with x >= -z. It
    // passes through the origin, hence the distance of 0.
    EXPECT_NEAR(planes[0].myNormal.x, -0.7071f, 1e-3f);
    EXPECT_NEAR(planes[0].myNormal.z, -0.7071f, 1e-3f);
    EXPECT_NEAR(planes[0].myDistance, 0.0f, 1e-5f);
    std::vector<FrustumPlane> none;
    camera->GetFrustumPlanes(none);
    EXPECT_EQ(none.size(), 6u);

    // An eye away from the origin and a slanted heading make the projection depend on both
    // position and rotation. A point straight ahead must land in the middle of the camera's
    // rectangle whatever its distance.
    camera->SetPosition(Vector(3.0f, 1.0f, -2.0f));
    camera->SetTarget(Vector(4.0f, 2.0f, 5.0f), Vector(0.0f, 1.0f, 0.0f));
    const Vector at = camera->GetHeading();
    float x = 0.0f;
    float y = 0.0f;
    camera->GetScreenPoint(Vector(3.0f, 1.0f, -2.0f) + at * 5.0f, x, y);
    EXPECT_NEAR(x, 200.0f, 1e-3f);
    EXPECT_NEAR(y, 100.0f, 1e-3f);
    Vector start;
    Vector end;
    // The ray through the centre runs from the near plane to the far plane, so its ends lie 1 and
    // 10 units from the eye, and the far end lies on the heading.
    camera->GetRay(200.0f, 100.0f, start, end);
    EXPECT_NEAR((start - Vector(3.0f, 1.0f, -2.0f)).Length(), 1.0, 1e-3);
    EXPECT_NEAR((end - Vector(3.0f, 1.0f, -2.0f)).Length(), 10.0, 1e-2);
    EXPECT_NEAR((end - (Vector(3.0f, 1.0f, -2.0f) + at * 10.0f)).Length(), 0.0, 1e-2);
}

TEST_F(DxParts, ABackgroundClearsTheViewOnlyAboveHalfOpaque)
{
    // The threshold is strict: an alpha of exactly 0.5 leaves the view uncleared and 0.51 clears
    // it.
    for (const auto& [alpha, cleared] : {std::pair(0.5f, false), std::pair(0.51f, true)})
    {
        myCamera->SetBackground({0.2f, 0.3f, 0.4f, alpha});
        const FramePicture frame = DrawFrame(cleared ? "cleared" : "kept");
        // The channels are cut down to whole bytes: 0.2 gives 51, 0.3 gives 76.5 and so 76, and
        // 0.4 gives 102. The comparison is itself compared with the expectation, so the uncleared
        // case fails if this colour appears.
        EXPECT_EQ(frame.At(200, 150) == (Pixel{51, 76, 102}), cleared) << alpha << "; " << Where();
    }
}

TEST_F(DxParts, BlueScreenDrawsFlaggedVisualsInTheKeyColourAndPicturesAreSaved)
{
    VisualBlueprint box = Shape(kShapeBox);
    box.SetDimensions(Vector(2.0f, 2.0f, 2.0f));
    // This flag is what makes the visual take the key colour once the camera's bluescreen is
    // switched on.
    box.myFlags = kVisualFlag400;
    box.myColour[0] = 1.0f;
    box.myColour[1] = 0.9f;
    box.myColour[2] = 0.1f;
    box.SetTexture("UI/white.png");
    Make(box);
    LookAt(Vector(0.0f, 2.0f, -6.0f), Vector(0.0f, 0.0f, 0.0f));
    // The first frame proves that the box is visible at this point and differs from the
    // background, whose red is 51. Without it, the keyed check would also pass if the box were
    // missing.
    const Pixel shown = OfPoint(DrawFrame("studio-off"), Vector(0.0f, 0.0f, 0.0f));
    EXPECT_GT(shown.red, 100) << shown << "; " << Where();
    myCamera->SetBluescreen(true);
    const Pixel keyed = OfPoint(DrawFrame("studio-on"), Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(keyed, (Pixel{51, 76, 102})) << "the background's colour, the studio's key; " << Where();

    // The process id in the name keeps test processes that run at the same time from writing to
    // the same picture.
    const std::filesystem::path picture =
        std::filesystem::temp_directory_path() / ("wendax-dx-picture-" + std::to_string(::getpid()));
    std::string failure;
    ASSERT_TRUE(myCamera->SaveToFile(picture.string(), failure)) << failure;
    // A picture that cannot be written says why.
    EXPECT_FALSE(myCamera->SaveToFile((picture / "no-such-folder" / "view.png").string(), failure));
    // The failing path lies beneath the picture just saved. That is a plain file and not a folder,
    // so nothing can be created under it.
    EXPECT_FALSE(failure.empty());
    RenderKit::Image image;
    std::string error;
    ASSERT_TRUE(RenderKit::ReadPngImage(picture.string(), image, error)) << error;
    EXPECT_EQ(image.width, static_cast<int>(kViewWidth));
    EXPECT_EQ(image.height, static_cast<int>(kViewHeight));
    EXPECT_EQ(image.pixels[0], 51) << "the view's corner shows its background";
    std::filesystem::remove(picture);
}

// One row for the test below: the first fields after the name describe the visual and the batching
// setting, and batched, renderClass and stride are the results expected.
struct ClassCase
{
    const char* name;
    std::uint32_t shape;
    // Gives the mesh three positions and one triangle, with no normals or texture coordinates.
    bool explicitPositionsOnly;
    std::uint32_t flags;
    bool batching;
    bool batched;
    int renderClass;
    int stride; // of the own mesh, 0 without one
};

class DxVisualClasses : public DxParts, public testing::WithParamInterface<ClassCase>
{
};

TEST_P(DxVisualClasses, MeshAndRenderClassFollowTheLayoutFlagsAndBatching)
{
    const ClassCase& c = GetParam();
    // The setting is in place before the visual is made, so the visual is built under it.
    SetConfigBool("batch_meshes", c.batching);
    VisualBlueprint b = Shape(c.shape);
    b.myFlags = c.flags;
    if (c.explicitPositionsOnly)
    {
        b.myMesh.myVertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
        b.myMesh.myIndices = {0, 1, 2};
    }
    DXVisual* visual = Make(b);
    EXPECT_EQ(visual->IsBatched(), c.batched);
    EXPECT_EQ(visual->HasOwnMesh(), c.stride != 0);
    EXPECT_EQ(visual->GetRenderClass(), c.renderClass);
    // A stride of 0 stands for no mesh of its own, so there is nothing to ask in that case.
    if (c.stride)
    {
        EXPECT_EQ(visual->GetOwnMesh()->GetStride(), c.stride);
    }
}

// A batched visual has class 0 and no mesh of its own, with or without the flag. Unbatched, a
// sphere without flags is class 2 and a box with flag 1 is class 3. A mesh of positions alone
// stays out of the batches even when batching is on; its 12 bytes are three floats a vertex. The
// names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, DxVisualClasses,
                         testing::Values(ClassCase{"BatchedSphere", kShapeSphere, false, 0, true, true, 0, 0},
                                         ClassCase{"OwnSphere", kShapeSphere, false, 0, false, false, 2, 44},
                                         ClassCase{"PositionsOnly", kShapeMesh, true, 0, true, false, 3, 12},
                                         ClassCase{"FlaggedOwn", kShapeBox, false, 1, false, false, 3, 44},
                                         ClassCase{"FlaggedBatched", kShapeBox, false, 1, true, true, 0, 0},
                                         ClassCase{"Empty", kShapeEmpty, false, 0, false, false, 3, 12}),
                         [](const testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

TEST_F(DxParts, VisualShapesMarksAndRays)
{
    // The braces give the named shapes the same type as 12u, which the list needs to have a single
    // element type.
    for (std::uint32_t shape : {std::uint32_t{kShapeQuad}, std::uint32_t{kShapeNone}, 12u})
    {
        try
        {
            Make(Shape(shape));
            ADD_FAILURE() << "shape " << shape << " was built";
        }
        catch (const Exception& error)
        {
            EXPECT_NE(std::string(error.what()).find("Unsupported visual shape"), std::string::npos);
        }
    }
    // Two units wide and centred on z = 5, so the box runs from z = 4 to z = 6. The plane and ray
    // checks below rest on these numbers.
    VisualBlueprint box = Shape(kShapeBox);
    box.SetDimensions(Vector(2.0f, 2.0f, 2.0f));
    box.SetPosition(Vector(0.0f, 0.0f, 5.0f));
    DXVisual* visual = Make(box);
    // Values above 1 are cut to 1, while 0 is kept as it is.
    visual->SetShadow(2.5f);
    EXPECT_EQ(visual->GetShadow(), 1.0f);
    visual->SetShadow(0.0f);
    EXPECT_EQ(visual->GetShadow(), 0.0f);
    // With no planes nothing can exclude the visual. The plane in the next check keeps z <= 2, and
    // the box begins at z = 4.
    EXPECT_TRUE(visual->IsInView({}));
    EXPECT_FALSE(visual->IsInView({FrustumPlane{Vector(0, 0, 1), 2.0f}}));

    Vector hit;
    float fraction = 0.0f;
    // A segment that ends short of the box still finds it ahead.
    ASSERT_TRUE(visual->IntersectRay(Vector(0, 0, 0), Vector(0, 0, 2), hit, fraction));
    // The fraction counts in lengths of the segment and is not limited to 1: the segment is 2 long
    // and the front face is 4 away, so 4 / 2 = 2.
    EXPECT_NEAR(fraction, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 4.0f, 1e-4f);
    EXPECT_FALSE(visual->IntersectRay(Vector(0, 5, 0), Vector(0, 5, 2), hit, fraction));

    // The second box covers z = 9 to 11, so a ray coming from z = 20 meets it first and the first
    // box after it.
    VisualBlueprint other = box;
    other.SetPosition(Vector(0.0f, 0.0f, 10.0f));
    DXVisual* far = Make(other);
    // The first box lies behind the other on this ray but is still returned, because a given
    // visual is tried ahead of the search for the nearest.
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 20), Vector(0, 0, 0), hit, visual), visual)
        << "the given visual is hit";
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 20), Vector(0, 0, 0), hit, nullptr), far);
    EXPECT_EQ(myScene->CastRay(Vector(0, 9, 20), Vector(0, 9, 0), hit, nullptr), nullptr);
    EXPECT_EQ(myScene->CastRay(Vector(0, 0, 20), Vector(0, 0, 0), hit, Make(Shape(kShapeEmpty))), far)
        << "a given visual that is missed does not end the search";

    visual->SetTransparent(true);
    EXPECT_EQ(visual->GetRenderClass(), 1);

    // Triangles naming corners the mesh lacks are left out, batched or not.
    for (bool batching : {true, false})
    {
        SetConfigBool("batch_meshes", batching);
        VisualBlueprint broken = Shape(kShapeMesh);
        broken.myMesh.myVertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
        // Normals and texture coordinates keep this mesh off the positions-only layout, which is
        // not batched, so the first round does go through a batch.
        broken.myMesh.myNormals.assign(3, Vector(0, 0, -1));
        broken.myMesh.myUVs.assign(3, VisualUV());
        // Corner 7 and corner -1 are outside 0 to 2. Each spoils its whole triangle, so of the
        // three triangles the first remains.
        broken.myMesh.myIndices = {0, 1, 2, 0, 7, 2, -1, 1, 2};
        EXPECT_EQ(Make(broken)->GetMesh().myIndices, (std::vector<std::int32_t>{0, 1, 2}));
    }
    // The meshes that lost triangles must also get through a real draw, in a batch and on their
    // own.
    DrawFrame();
}

TEST_F(DxParts, BatchesHoldThirtyTwoAndRebuildWhenAnEntryLeaves)
{
    VisualBlueprint box = Shape(kShapeBox);
    for (int i = 0; i < 33; i++)
        Make(box);
    BatchedMesh* batch = myScene->GetBatch(0);
    // Visuals that name no texture share the content's plaster.
    Gpu::BaseTexture* plaster = Texture::Load("Agents/World/Target/Plaster.png", "").GetD3DTexture();
    // Making a visual just queues it. The batches are built at the draw, so all 33 are still
    // waiting here, and afterwards they are split into 32 and 1.
    EXPECT_EQ(batch->GetPendingCount(plaster), 33);
    DrawFrame();
    EXPECT_EQ(batch->GetBatchSizes(plaster), (std::vector<int>{32, 1}));
    // DeleteObject removes the visuals themselves; clearing the list then drops the handles. The
    // next draw must leave no empty batches behind.
    for (GCPtr<Visual>& visual : myVisuals)
        visual.DeleteObject();
    myVisuals.clear();
    DrawFrame();
    EXPECT_TRUE(batch->GetBatchSizes(plaster).empty());

    // Exactly 32 fill one batch, so the removal below has to shrink a full batch instead of
    // dropping a batch of one.
    for (int i = 0; i < 32; i++)
        Make(box);
    DrawFrame();
    ASSERT_EQ(batch->GetBatchSizes(plaster), (std::vector<int>{32}));
    myVisuals.front().DeleteObject();
    myVisuals.erase(myVisuals.begin());
    DrawFrame();
    EXPECT_EQ(batch->GetBatchSizes(plaster), (std::vector<int>{31})) << "the batch is made again without it";

    // A visual made and gone before any draw leaves nothing behind, at once: a scene that is
    // never drawn keeps nothing of the visuals that came and went.
    Make(box);
    myVisuals.back().DeleteObject();
    myVisuals.pop_back();
    EXPECT_EQ(batch->GetPendingCount(plaster), 0);
    DrawFrame();
    // The draw in between must not bring the deleted visual back into the queue.
    EXPECT_EQ(batch->GetPendingCount(plaster), 0);

    // Flag 0x400 selects the second batch.
    VisualBlueprint flagged = box;
    flagged.myFlags = kVisualFlag400;
    Make(flagged);
    EXPECT_EQ(myScene->GetBatch(1)->GetPendingCount(plaster), 1);

    // A disabled light group's bucket is not drawn, so its changes wait.
    GroupLighting off = myScene->GetGroupLighting(0);
    off.myEnabled = false;
    myScene->SetGroupLighting(0, off);
    Make(box);
    // The last argument says whether disabled groups are drawn as well. With false the new box
    // stays queued, and with true it is built into a batch. The flagged visual from above waits in
    // batch 1 and does not enter this count.
    myScene->RenderBatch(0, Context(), false);
    EXPECT_EQ(batch->GetPendingCount(plaster), 1);
    myScene->RenderBatch(0, Context(), true);
    EXPECT_EQ(batch->GetPendingCount(plaster), 0);
}

// A mesh with every layer whose triangles share no edge and whose corners all lie apart:
// its shadow geometry has three vertices and three indices a triangle. The triangles take
// the vertices three at a time, over again when there are more triangles than that.
VisualMesh SeparateTriangles(int vertices, int triangles)
{
    VisualMesh mesh;
    // Successive corners step along x, and the second and third of each three are lifted in y and
    // in z. The first triangle is (0, 0, 0), (0.001, 0.01, 0), (0.002, 0, 0.01), so it has an area
    // and no two corners coincide.
    for (int v = 0; v < vertices; v++)
    {
        mesh.myVertices.push_back(
            Vector(static_cast<float>(v) * 0.001f, (v % 3 == 1) ? 0.01f : 0.0f, (v % 3 == 2) ? 0.01f : 0.0f));
        mesh.myNormals.push_back(Vector(0, 0, -1));
        mesh.myUVs.push_back(VisualUV());
        mesh.myTangents.push_back(Vector(1, 0, 0));
    }
    // The largest multiple of three that fits: 40000 vertices give 39999, and the last one counts
    // towards the size without being used. At least three vertices are needed when there are
    // triangles, because the loop below takes a remainder by this number.
    const int corners = vertices - vertices % 3;
    // With three vertices the start (3 * t) % 3 is 0 for each triangle, so 10667 triangles give
    // 32001 indices on three vertices. With 20001 vertices and 6667 triangles each vertex is used
    // exactly once.
    for (int t = 0; t < triangles; t++)
        for (int c = 0; c < 3; c++)
            mesh.myIndices.push_back((3 * t) % corners + c);
    return mesh;
}

struct BatchLimitCase
{
    const char* name;
    bool shadows;                             // the batched shadow caster's limits, else the batched meshes'
    std::vector<std::pair<int, int>> entries; // vertices and triangles of each visual
    // Expected batch sizes in ascending order, since the test sorts what it reads.
    std::vector<int> batches;
};

class DxBatchLimits : public DxParts, public testing::WithParamInterface<BatchLimitCase>
{
};

// The sums decide. 32000 + 31999 = 63999 vertices fit in one batch, while 32000 + 32000 = 64000 do
// not. For indices, 3 * (10666 + 10667) = 63999 fits and 3 * (10667 + 10667) = 64002 does not. For
// shadows, 15999 + 15999 = 31998 fits and 16002 + 15999 = 32001 does not.
TEST_P(DxBatchLimits, ABatchStaysBelowItsVertexAndIndexLimits)
{
    const BatchLimitCase& c = GetParam();
    SetConfigBool("stencil_shadows", c.shadows);
    for (const auto& [vertices, triangles] : c.entries)
    {
        VisualBlueprint b = Shape(kShapeMesh);
        b.myMesh = SeparateTriangles(vertices, triangles);
        // A shadow radius of 0 leaves the mesh cases without casters; a radius of 1 makes the
        // visual cast.
        b.myShadowRadius = c.shadows ? 1.0f : 0.0f;
        Make(b);
    }
    DrawFrame();
    // Mesh batches are looked up by texture. None of these visuals names one, so they all share
    // the texture of the first.
    std::vector<int> sizes =
        c.shadows ? myScene->GetBatchedShadowCaster()->GetBatchSizes()
                  : myScene->GetBatch(0)->GetBatchSizes(
                        static_cast<DXVisual*>(myVisuals[0].Get())->GetTexture().GetD3DTexture());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.batches);
}

// Mesh batches stay below 64,000 vertices and indices, shadow batches below 32,000; the
// shadow geometry of these meshes has three vertices and indices a triangle.
INSTANTIATE_TEST_SUITE_P(
    Limits, DxBatchLimits,
    testing::Values(BatchLimitCase{"TwoOf40000Vertices", false, {{40000, 1}, {40000, 1}}, {1, 1}},
                    BatchLimitCase{"VerticesJustBelow", false, {{32000, 1}, {31999, 1}}, {2}},
                    BatchLimitCase{"VerticesAtTheLimit", false, {{32000, 1}, {32000, 1}}, {1, 1}},
                    BatchLimitCase{"IndicesJustBelow", false, {{3, 10666}, {3, 10667}}, {2}},
                    BatchLimitCase{"IndicesPastTheLimit", false, {{3, 10667}, {3, 10667}}, {1, 1}},
                    BatchLimitCase{"ShadowsOf20000Vertices", true, {{20001, 6667}, {20001, 6667}}, {1, 1}},
                    BatchLimitCase{"ShadowsJustBelow", true, {{15999, 5333}, {15999, 5333}}, {2}},
                    BatchLimitCase{"ShadowsPastTheLimit", true, {{16002, 5334}, {15999, 5333}}, {1, 1}}),
    [](const testing::TestParamInfo<BatchLimitCase>& info) { return info.param.name; });

TEST_F(DxParts, VisualsOfDifferentTexturesAreNeverMerged)
{
    // A list of folders separated by semicolons, in which the bare names Checker and white are
    // looked up.
    Config::SetValue<std::string>("texture_path", "Textures;UI");
    VisualBlueprint checker = Shape(kShapeBox);
    checker.myTexture = "Checker";
    VisualBlueprint white = checker;
    white.myTexture = "white";
    // Numbers 0, 11 and 22 are white and the other 30 use the checker. Visual 0 is therefore a
    // white one and visual 1 a checker, which the two keys below rely on.
    for (int i = 0; i < 33; i++)
        Make(i % 11 == 0 ? white : checker);
    Gpu::BaseTexture* checkerKey = static_cast<DXVisual*>(myVisuals[1].Get())->GetTexture().GetD3DTexture();
    Gpu::BaseTexture* whiteKey = static_cast<DXVisual*>(myVisuals[0].Get())->GetTexture().GetD3DTexture();
    // Had both names led to the same texture or to none, the sizes checked after the draw would
    // say nothing about keeping textures apart.
    ASSERT_NE(checkerKey, whiteKey);
    ASSERT_NE(checkerKey, nullptr);
    DrawFrame();
    EXPECT_EQ(myScene->GetBatch(0)->GetBatchSizes(checkerKey), (std::vector<int>{30}));
    EXPECT_EQ(myScene->GetBatch(0)->GetBatchSizes(whiteKey), (std::vector<int>{3}));
}

struct RebatchCase
{
    const char* name;
    std::uint32_t flags;
    bool transparent;
    std::uint32_t newFlags;
    bool newTransparent;
    int batch; // the scene's batch that holds the visual afterwards
};

class DxRebatching : public DxParts, public testing::WithParamInterface<RebatchCase>
{
};

// The frame drawn before the change puts the visual into a built batch, so the change has to take
// it out of one batch and add it to another, not merely redirect a waiting entry.
TEST_P(DxRebatching, AVisualFollowsItsFlagsAndTransparencyToItsBatch)
{
    const RebatchCase& c = GetParam();
    VisualBlueprint b = Shape(kShapeBox);
    b.myFlags = c.flags;
    DXVisual* visual = Make(b);
    visual->SetTransparent(c.transparent);
    DrawFrame("before");
    visual->SetFlags(c.newFlags);
    visual->SetTransparent(c.newTransparent);
    DrawFrame("after");
    Gpu::BaseTexture* key = visual->GetTexture().GetD3DTexture();
    // All three batches are checked, since a visual left behind in its old batch would be drawn
    // twice. None may have anything waiting after the draw.
    for (int batch = 0; batch < 3; batch++)
    {
        EXPECT_EQ(myScene->GetBatch(batch)->GetBatchSizes(key),
                  batch == c.batch ? std::vector<int>{1} : std::vector<int>{})
            << "batch " << batch;
        EXPECT_EQ(myScene->GetBatch(batch)->GetPendingCount(key), 0) << "batch " << batch;
    }
}

// Flag 0x400 selects batch 1 even for a transparent visual. Without it, flag 0x4000 or
// transparency selects batch 2, and the rest go to batch 0. Flags 1 and 3 do not move a visual.
INSTANTIATE_TEST_SUITE_P(Changes, DxRebatching,
                         testing::Values(RebatchCase{"Flag400On", 0, false, kVisualFlag400, false, 1},
                                         RebatchCase{"Flag400Off", kVisualFlag400, false, 0, false, 0},
                                         RebatchCase{"Flag4000On", 0, false, kVisualFlag4000, false, 2},
                                         RebatchCase{"Flag4000Off", kVisualFlag4000, false, 1, false, 0},
                                         RebatchCase{"LightGroupOnly", 0, false, 3, false, 0},
                                         RebatchCase{"Transparent", 0, false, 0, true, 2},
                                         RebatchCase{"OpaqueAgain", 0, true, 0, false, 0},
                                         RebatchCase{"Flag400OverTransparent", 0, true, kVisualFlag400, true,
                                                     1}),
                         [](const testing::TestParamInfo<RebatchCase>& info) { return info.param.name; });

TEST_F(DxParts, AScaleChangeRebatchesAtTheNewSize)
{
    VisualBlueprint b = Shape(kShapeBox);
    b.SetDimensions(Vector(1.0f, 1.0f, 1.0f));
    b.SetPosition(Vector(0.0f, 0.0f, 6.0f));
    DXVisual* visual = Make(b);
    LookAt(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 6.0f));
    // The small box ends at x = 0.5 and the doubled one at x = 1, with its front face at z = 5.
    // Seen from the origin, the line through this point is at x = 0.88 where the small box begins,
    // so it passes beside it.
    const Vector beside(0.8f, 0.0f, 5.0f); // outside the box, inside one of twice its size
    EXPECT_TRUE(IsBackground(OfPoint(DrawFrame("small"), beside))) << Where();
    Gpu::BaseTexture* key = visual->GetTexture().GetD3DTexture();
    visual->SetScale(Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(myScene->GetBatch(0)->GetPendingCount(key), 0) << "an unchanged scale does no work";
    visual->SetScale(Vector(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(myScene->GetBatch(0)->GetPendingCount(key), 1);
    EXPECT_FALSE(IsBackground(OfPoint(DrawFrame("large"), beside))) << Where();
    EXPECT_EQ(myScene->GetBatch(0)->GetBatchSizes(key), (std::vector<int>{1}));
    // At twice the size the half extents are (1, 1, 1), so the corner lies sqrt(3) from the
    // centre. The radius must follow the scale and not keep the value it was made with.
    EXPECT_NEAR(visual->GetBoundingRadius(), std::sqrt(3.0f), 1e-5f);
}

TEST_F(DxParts, ShadowCastersBatchAndWaitWhileTheirLightIsOff)
{
    SetConfigBool("stencil_shadows", true);
    VisualBlueprint box = Shape(kShapeBox);
    box.myShadowRadius = 1.0f;
    for (int i = 0; i < 33; i++)
        Make(box);
    BatchedShadowCaster* caster = myScene->GetBatchedShadowCaster();
    EXPECT_EQ(caster->GetPendingCount(), 33);
    // The casters are drawn directly, without a whole frame; this call is what turns the waiting
    // entries into batches.
    myScene->RenderShadowCasterSets(Context());
    EXPECT_EQ(caster->GetBatchSizes(), (std::vector<int>{32, 1}));

    GroupLighting off = myScene->GetGroupLighting(0);
    off.myEnabled = false;
    myScene->SetGroupLighting(0, off);
    Make(box);
    // With the setting off, a caster in a disabled light group stays queued. Turning it on lets
    // the same call build it, with the light still disabled.
    SetConfigBool("show_disabled_light_shadows", false);
    myScene->RenderShadowCasterSets(Context());
    EXPECT_EQ(caster->GetPendingCount(), 1);
    SetConfigBool("show_disabled_light_shadows", true);
    myScene->RenderShadowCasterSets(Context());
    EXPECT_EQ(caster->GetPendingCount(), 0);

    // Casters that come and go between draws leave nothing waiting.
    for (int i = 0; i < 5; i++)
    {
        Make(box);
        myVisuals.back().DeleteObject();
        myVisuals.pop_back();
    }
    // No draw has happened since the loop, so the deletions themselves must have removed the
    // entries.
    EXPECT_EQ(caster->GetPendingCount(), 0);
}

TEST_F(DxParts, ShadowSourcesGiveOneMapAndLightsAreIdsOnly)
{
    EXPECT_EQ(myScene->CreateShadowSource(Vector(1, 2, 3), 0.5f), 1);
    DXShadowMap* first = myScene->GetShadowMap();
    ASSERT_NE(first, nullptr);
    // A second source gets the same number as the first, because the scene has one shadow map and
    // not a list of them.
    EXPECT_EQ(myScene->CreateShadowSource(Vector(1, 2, 3), 0.5f), 1);
    EXPECT_NE(myScene->GetShadowMap(), nullptr);
    // The number 7 was never handed out, yet the map goes: the argument does not choose what is
    // destroyed.
    myScene->DestroyShadowSource(7);
    EXPECT_EQ(myScene->GetShadowMap(), nullptr);
    SetConfigBool("stencil_shadows", true);
    // With stencil shadows on, the caller still gets 1 but no map is made, so the returned number
    // does not prove that a map exists.
    EXPECT_EQ(myScene->CreateShadowSource(Vector(1, 2, 3), 0.5f), 1);
    EXPECT_EQ(myScene->GetShadowMap(), nullptr);
    // Light numbers go up by one from call to call, whatever argument is passed.
    const int light = myScene->CreateLight(1);
    EXPECT_EQ(myScene->CreateLight(0), light + 1);
}

TEST_F(DxParts, TheShadowMapLooksDownOnTheOrigin)
{
    DXShadowMap map;
    // Points are row vectors here, so the view matrix comes first in the product and the
    // projection second.
    const Gpu::Matrix4 viewProjection = Gpu::Multiply(map.GetViewMatrix(), map.GetProjectionMatrix());
    // Transforms a world point and divides by w, giving x and y from -1 to 1 and depth from 0 to 1
    // inside the map's view.
    auto project = [&](const Vector& p)
    {
        const Gpu::Float4 clip = Gpu::TransformPoint({p.x, p.y, p.z, 1.0f}, viewProjection);
        return Gpu::Float4{clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3], 1.0f};
    };
    // On the ground the map covers 100 units in x and 50 in z. World x runs against the map's x,
    // so +50 lands on the left edge, while +z points up.
    EXPECT_NEAR(project(Vector(50, 0, 0))[0], -1.0f, 1e-4f);
    EXPECT_NEAR(project(Vector(-50, 0, 0))[0], 1.0f, 1e-4f);
    EXPECT_NEAR(project(Vector(0, 0, 25))[1], 1.0f, 1e-4f);
    EXPECT_NEAR(project(Vector(0, 0, -25))[1], -1.0f, 1e-4f);
    // The depths fit an eye 100 above the ground with planes at 80 and 101: at the origin 101 / 21
    // * (1 - 80 / 100) = 2020 / 2100. A height of 20 is then the near plane and -1 the far one.
    EXPECT_NEAR(project(Vector(0, 0, 0))[2], 2020.0f / 2100.0f, 1e-4f);
    EXPECT_NEAR(project(Vector(0, 20, 0))[2], 0.0f, 1e-4f);
    EXPECT_NEAR(project(Vector(0, -1, 0))[2], 1.0f, 1e-4f);
    // The texture matrix goes from world space to texture coordinates, so the centre is 0.5 plus
    // half a texel, the Direct3D 9 offset between pixels and texels, for a map of 2048 by 1024.
    const Gpu::Float4 centre = Gpu::TransformPoint({0, 0, 0, 1}, map.GetTextureMatrix());
    EXPECT_NEAR(centre[0] / centre[3], 0.5f + 0.5f / 2048.0f, 1e-4f);
    EXPECT_NEAR(centre[1] / centre[3], 0.5f + 0.5f / 1024.0f, 1e-4f);
}

TEST_F(DxParts, TexturesNormalMapsAndTexelReads)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-dx-textures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    RenderKit::Image flat;
    flat.width = 4;
    flat.height = 2;
    flat.pixels.assign(4 * 2 * 4, 90);
    flat.pixels[0] = 200; // texel (0, 0) red
    std::string error;
    ASSERT_TRUE(RenderKit::WritePngImage((folder / "Flat.png").string(), flat, error)) << error;
    // Pointing the search path at this folder lets the bare names Grey and Broken below find their
    // files.
    Config::SetValue<std::string>("texture_path", folder.string());

    const std::string name = (folder / "Flat.png").string();
    Texture texture = Texture::Load(name, "");
    ASSERT_NE(texture.GetD3DTexture(), nullptr);
    EXPECT_EQ(texture.GetWidth(), 4);
    EXPECT_NEAR(texture.GetPixel(4, 0).r, 200.0f / 255.0f, 1e-4f) << "column 4 wraps to column 0";
    EXPECT_NEAR(texture.GetPixel(1, 0).r, 90.0f / 255.0f, 1e-4f);
    // The second argument names another picture, but the first name is already loaded and wins, so
    // the same texture comes back.
    EXPECT_EQ(Texture::Load(name, "UI/white.png").GetD3DTexture(), texture.GetD3DTexture())
        << "one texture per name";
    // A name that ends in a slash has no file part and gives an empty texture, not an exception.
    EXPECT_TRUE(Texture::Load("Textures/", "").IsEmpty());

    // A flat grey image gives normals straight out of it.
    flat.pixels.assign(4 * 2 * 4, 90);
    ASSERT_TRUE(RenderKit::WritePngImage((folder / "Grey.png").string(), flat, error)) << error;
    Texture normals = Texture::LoadOrThrow("Grey");
    ASSERT_NE(normals.GetD3DTexture(), nullptr);
    // Equal heights have no slope, so the normal is (0, 0, 1). Mapped from -1..1 to bytes, 0
    // becomes 127.5 and is stored as 127, and 1 becomes 255.
    const Colour n = normals.GetPixel(2, 1);
    EXPECT_EQ(static_cast<int>(n.r * 255.0f + 0.5f), 127);
    EXPECT_EQ(static_cast<int>(n.g * 255.0f + 0.5f), 127);
    EXPECT_EQ(static_cast<int>(n.b * 255.0f + 0.5f), 255);

    // A damaged image: each read fails, and it is traced once however often it is asked for.
    std::ofstream(folder / "Broken.png", std::ios::binary) << "not a picture";
    // The recorder must exist before the first read, because the single trace is written then.
    Testing::TraceRecorder traces;
    for (int i = 0; i < 3; i++)
    {
        EXPECT_TRUE(Texture::Load("Broken", "").IsEmpty());
        // Despite its name, this call also returns an empty texture for a file that is found but
        // cannot be read. The loop makes six failing reads in all, and they must leave one trace.
        EXPECT_TRUE(Texture::LoadOrThrow("Broken").IsEmpty());
    }
    EXPECT_EQ(traces.Count("Broken.png' not loaded"), 1);
    std::filesystem::remove_all(folder);
}

// A visual that names no texture wears the content's plaster, found where the setting's default
// names it, without a word on the trace.
TEST_F(DxParts, AVisualWithoutATextureWearsTheContentsPlaster)
{
    // Started before the visual is made, so that a message from the texture lookup would be
    // caught.
    Testing::TraceRecorder traces;
    VisualBlueprint box = Shape(kShapeBox);
    box.SetDimensions(Vector(1, 1, 1));
    DXVisual* visual = Make(box);
    ASSERT_FALSE(visual->GetTexture().IsEmpty());
    EXPECT_EQ(visual->GetTexture().GetD3DTexture(),
              Texture::Load("Agents/World/Target/Plaster.png", "").GetD3DTexture());
    // A width above 1 shows that a real picture was loaded and not a texture of a single texel.
    EXPECT_GT(visual->GetTexture().GetWidth(), 1);
    EXPECT_FALSE(visual->GetNormalMap().IsEmpty());
    EXPECT_EQ(traces.Count("Plaster"), 0);
}

// Full screen keeps the desktop's mode here, so a device on a window takes the window's size
// whatever "resolution_x" says; without a window the resolution gives the size in full screen.
TEST(DxBackBuffer, FullScreenTakesTheWindowsSizeAndTheResolutionWithoutOne)
{
    const Testing::ScopedStore store;
    // The setting and the presence of a window go in; the back buffer size is what must come out.
    struct Case
    {
        bool exclusive;
        bool window;
        int width;
        int height;
    };
    // With a window both rows give its 640 by 480. Without one, full screen takes the 512 by 384
    // set below, and the windowed device falls back to 800 by 600 and ignores the resolution.
    const Case cases[] = {
        {true, true, 640, 480},
        {false, true, 640, 480},
        {true, false, 512, 384},
        {false, false, 800, 600},
    };
    Config::SetValue<double>("resolution_x", 512.0);
    Config::SetValue<double>("resolution_y", 384.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "exclusive " << c.exclusive << ", window " << c.window);
        SetConfigBool("exclusive", c.exclusive);
        Window::Handle window = nullptr;
        if (c.window)
        {
            window = MakeWindow("Back buffer", 640, 480);
            ASSERT_NE(window, nullptr);
        }
        {
            // The inner block ends the renderer's life before the window is destroyed, so the
            // device never outlives the window it draws to. It also lets each case start with a
            // new device.
            DxRenderer renderer(window);
            ASSERT_NE(DxRenderer::GetDevice(), nullptr);
            EXPECT_EQ(DxRenderer::GetDevice()->GetBackBufferWidth(), c.width);
            EXPECT_EQ(DxRenderer::GetDevice()->GetBackBufferHeight(), c.height);
        }
        if (window)
            Window::Destroy(window);
    }
}
} // namespace
