/*
 * Sets up the effects, handles, lookup textures and device states that drawing relies on, and does
 * the 2D drawing and the frame's start and end. The constructor needs a live device and throws if
 * one of the effects cannot be loaded. 2D quads are clipped, snapped to whole pixels, shifted and
 * sent as already transformed vertices. The constructor and BeginFrame open a device scene, and
 * Present closes it before showing the picture. Effect parameters are looked up by name once and
 * kept as handles, where a null handle marks something the effect does not have.
 */
#include "Core/RWVisual/DXUIContext.h"

#include "Core/RWVisual/DxKitGeometry.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/DxSettings.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIDesktop.h"

#include <cmath>
#include <cstring>

namespace
{
// Fetches the device anew at each call and turns a missing one into an exception, so the callers
// can use the reference without a check.
Gpu::Device& Device()
{
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!device)
        THROW_LOCATED("The Direct3D 9 device is not there");
    return *device;
}

// Stores u to the power 25 in all three colour channels, a tight highlight curve: 0.9 gives about
// 0.07, while 1 stays 1. The power is taken in double and narrowed afterwards.
void FillSpecularLookup(float u, float, float (&rgba)[4])
{
    const float power = static_cast<float>(std::pow(static_cast<double>(u), 25.0));
    rgba[0] = rgba[1] = rgba[2] = power;
    rgba[3] = 1.0f;
}

// Scales the direction to unit length and packs each component from -1..1 into 0..1, since a
// colour channel holds no negative values. The direction (0, 3, 4) becomes (0.5, 0.8, 0.9). The
// direction must not be zero, as its length is the divisor.
void FillNormalisationCube(float x, float y, float z, float (&rgba)[4])
{
    const float length = std::sqrt(x * x + y * y + z * z);
    rgba[0] = (x / length + 1.0f) / 2.0f;
    rgba[1] = (y / length + 1.0f) / 2.0f;
    rgba[2] = (z / length + 1.0f) / 2.0f;
    rgba[3] = 1.0f;
}

// One row is enough because the fill function ignores its second coordinate.
std::unique_ptr<Gpu::Texture> CreateSpecularLookupTexture()
{
    auto texture = std::make_unique<Gpu::Texture>(2048, 1, Gpu::Format::R8G8B8, true);
    texture->Fill(&FillSpecularLookup);
    return texture;
}

std::unique_ptr<Gpu::CubeTexture> CreateNormalisationCubeTexture()
{
    return std::make_unique<Gpu::CubeTexture>(1024, &FillNormalisationCube);
}

// The location passed on is the one in this helper, whichever effect failed, so the failure text
// is what tells the callers apart.
std::unique_ptr<Gpu::Effect> LoadOrThrow(const std::string& fileName, const char* failure)
{
    std::unique_ptr<Gpu::Effect> effect = LoadEffectFile(fileName);
    if (!effect)
        ThrowLocated(__FILE__, __LINE__, failure);
    return effect;
}

// The shift of 2D vertices, taken from the setting once per process.
float ourPixelShift = 0.0f;
// A separate flag, because no value of the shift could stand for "not read yet": a pixel_offset of
// 1 gives a valid shift of 0.
bool ourPixelShiftRead = false;
} // namespace

// The default setting of 0.5 gives a shift of -0.5, which lines texels up with pixels under
// Direct3D 9's rule that pixel centres lie on whole coordinates. A change of the setting after the
// first call has no effect.
float DXUIContext::GetPixelShift()
{
    if (!ourPixelShiftRead)
    {
        ourPixelShift = DxFloat("pixel_offset", 0.5) - 1.0f;
        ourPixelShiftRead = true;
    }
    return ourPixelShift;
}

// Snaps the point to a whole pixel before adding the shift, so neighbouring quads that share an
// edge meet without a gap. With a shift of -0.5, x = 10.6 becomes 11 and then 10.5. The fixed
// depth of 0.5 and rhw of 1 mark a flat vertex without perspective.
DXUIContext::ScreenVertex DXUIContext::MakeScreenVertex(float x, float y, float u, float v,
                                                        std::uint32_t colour)
{
    const float shift = GetPixelShift();
    return {static_cast<float>(std::trunc(x + 0.5f)) + shift,
            static_cast<float>(std::trunc(y + 0.5f)) + shift,
            0.5f,
            1.0f,
            colour,
            u,
            v};
}

// Takes red, green, blue, alpha and packs them as alpha, red, green, blue from the top byte down:
// (1, 0.5, 0, 1) becomes 0xFFFF7F00. The masks keep a channel outside 0..255 from spilling into
// its neighbours; alpha needs none, because the shift drops its upper bits.
std::uint32_t DXUIContext::PackColour(const float (&c)[4])
{
    auto channel = [](float value)
    { return static_cast<std::uint32_t>(TruncateClamped(value * 255.0f, -255, 510)); };
    return channel(c[3]) << 24 | (channel(c[0]) & 255) << 16 | (channel(c[1]) & 255) << 8 |
           (channel(c[2]) & 255);
}

DXUIContext::DXUIContext(Window::Handle window, DxRenderer* renderer) : myRenderer(renderer)
{
    Gpu::Device& device = Device();
    // Without a window the back buffer's size stands in for the client area.
    int width = device.GetBackBufferWidth();
    int height = device.GetBackBufferHeight();
    if (window)
        Window::GetClientSize(window, width, height);
    // The bottom entries of this context's clip stack: no offset, and the whole client area as the
    // clip.
    UIClipStack::PushOffset(this, 0.0f, 0.0f);
    UIClipStack::PushArea(this, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});

    // The main effect follows the shadow technique: stencil volumes or the shadow map.
    if (DxFlag("stencil_shadows", false))
        myMainEffect =
            LoadOrThrow("Effects/UseShadowVolume.fx", "Failed to create shadow volume effect from file");
    else
        myMainEffect =
            LoadOrThrow("Effects/UseShadowMap3.fx", "Failed to create shadow map effect from file");
    Gpu::Effect& main = *myMainEffect;
    // The values are matched to the fields of MainHandles by position alone, and all of them have
    // the same type. Moving a field in the struct without moving its line here would compile and
    // bind the wrong parameter. The 0 holds the place of specularMap, which is looked up further
    // down.
    myMain = {main.GetTechniqueByName("RenderScene_DIR"), main.GetTechniqueByName("RenderScene_S"),
              main.GetTechniqueByName("RenderScene_Ambient"),
              main.GetTechniqueByName("RenderScene_Ambient_S"), main.GetParameterByName("g_mWorld"),
              main.GetParameterByName("g_mWorldViewProjection"),
              main.GetParameterByName("g_MaterialDiffuseColor"), main.GetParameterByName("g_MeshTexture"),
              main.GetParameterByName("g_NormalTexture"), main.GetParameterByName("g_NormaliseTexture"),
              main.GetParameterByName("g_CubeTexture"), 0, main.GetParameterByName("g_ShadowMap"),
              main.GetParameterByName("g_mTexTransform"), main.GetParameterByName("g_Eye"),
              main.GetParameterByName("g_LightDir"), main.GetParameterByName("g_Ambient"),
              main.GetParameterByName("g_Diffuse"), main.GetParameterByName("g_Shinyness"),
              main.GetParameterByName("g_Shinyness2"),
              // Our own additions, which effects without them do without: a lit pass for
              // transparent visuals and the camera's fog.
              main.GetTechniqueByName("RenderScene_Transparent"), main.GetParameterByName("g_FogRange"),
              main.GetParameterByName("g_FogColour")};

    // Loaded at start although no handles are taken from it here, so a failure to load it also
    // stops the context from being made.
    myShadowVolumeEffect =
        LoadOrThrow("Effects/ShadowVolume.fx", "Failed to create shadow volume effect from file");

    myBatchEffect =
        LoadOrThrow("Effects/BatchedMesh.fx", "Failed to create batched mesh volume effect from file");
    Gpu::Effect& batch = *myBatchEffect;
    // Matched by position as well, but in another order than the main effect's: here the ambient
    // technique comes before the shadowed one. Lines cannot be copied from one list to the other
    // without checking the struct.
    myBatch = {batch.GetTechniqueByName("RenderScene_DIR"),
               batch.GetTechniqueByName("RenderScene_Ambient"),
               batch.GetTechniqueByName("RenderScene_S"),
               batch.GetTechniqueByName("RenderScene_Ambient_S"),
               batch.GetParameterByName("g_Ambient"),
               batch.GetParameterByName("g_Diffuse"),
               batch.GetParameterByName("g_Shinyness2"),
               batch.GetParameterByName("g_DiffuseColour"),
               batch.GetParameterByName("g_WorldViewProjection"),
               batch.GetParameterByName("g_Eye"),
               batch.GetParameterByName("g_LightDir"),
               batch.GetParameterByName("g_Colour"),
               batch.GetParameterByName("g_MeshTexture"),
               batch.GetParameterByName("g_NormalTexture"),
               batch.GetParameterByName("g_NormaliseTexture"),
               batch.GetParameterByName("g_SpecularMap"),
               batch.GetParameterByName("g_ShadowMap"),
               batch.GetParameterByName("g_mTexTransform"),
               batch.GetParameterByName("g_World"),
               batch.GetTechniqueByName("RenderScene_Transparent"),
               batch.GetParameterByName("g_FogRange"),
               batch.GetParameterByName("g_FogColour"),
               batch.GetTechniqueByName("RenderScene_One"),
               batch.GetTechniqueByName("RenderScene_One_Plain"),
               batch.GetTechniqueByName("RenderScene_One_Mapped"),
               batch.GetTechniqueByName("RenderScene_One_Plain_Mapped"),
               batch.GetTechniqueByName("RenderScene_Transparent_Unmapped"),
               batch.GetTechniqueByName("RenderScene_One_Unfogged"),
               batch.GetTechniqueByName("RenderScene_One_Plain_Unfogged"),
               batch.GetTechniqueByName("RenderScene_One_Mapped_Unfogged"),
               batch.GetTechniqueByName("RenderScene_One_Plain_Mapped_Unfogged"),
               batch.GetTechniqueByName("RenderScene_Transparent_Unfogged"),
               batch.GetTechniqueByName("RenderScene_Transparent_Unmapped_Unfogged")};
    // Lookup textures only for the effects that sample them: the programs compute what the
    // others would hold.
    if (myBatch.normaliseTexture)
    {
        // The context owns the texture and the effect is given a plain pointer. The list holds
        // pointers to the textures, so they stay where they are when it grows.
        myLookupTextures.push_back(CreateNormalisationCubeTexture());
        batch.SetTexture(myBatch.normaliseTexture, myLookupTextures.back().get());
    }
    if (myBatch.specularMap)
    {
        myLookupTextures.push_back(CreateSpecularLookupTexture());
        batch.SetTexture(myBatch.specularMap, myLookupTextures.back().get());
    }

    myBatchShadowEffect = LoadOrThrow("Effects/BatchedShadowVolume.fx",
                                      "Failed to create batched shadow volume effect from file");
    // The batched shadow-volume effect takes one technique and three parameters, again in the
    // order of the struct's fields.
    myShadow = {myBatchShadowEffect->GetTechniqueByName("T1_DIR"),
                myBatchShadowEffect->GetParameterByName("g_mViewProjection"),
                myBatchShadowEffect->GetParameterByName("g_LightDir"),
                myBatchShadowEffect->GetParameterByName("g_WorldMatrices")};

    // No cube-map file reader is built: a studio reflection map stays absent, as a failed
    // load leaves it.
    if (myMain.normaliseTexture)
    {
        myLookupTextures.push_back(CreateNormalisationCubeTexture());
        main.SetTexture(myMain.normaliseTexture, myLookupTextures.back().get());
    }
    // A default normal map, loaded only when the effect has a parameter to receive it.
    if (myMain.normalTexture)
        main.SetTexture(myMain.normalTexture, Texture::Load("Effects/Normal.bmp", "").GetD3DTexture());
    // Fills the place left at 0 in the list above, before the test that decides whether the lookup
    // texture is made.
    myMain.specularMap = main.GetParameterByName("g_SpecularMap");
    if (myMain.specularMap)
    {
        myLookupTextures.push_back(CreateSpecularLookupTexture());
        main.SetTexture(myMain.specularMap, myLookupTextures.back().get());
    }

    // From here on the device is put into its 2D state: the full client area, screen vertices and
    // the render states that quads need.
    device.SetViewport({0, 0, width, height, 0.0f, 1.0f});
    device.SetFvf(kScreenFvf);
    using Gpu::State;
    // 2D drawing does not use depth, so later quads cover earlier ones by the order of the calls.
    device.SetRenderState(State::ZEnable, 0);
    device.SetRenderState(State::AlphaBlendEnable, 1);
    device.SetRenderState(State::SrcBlend, Gpu::BlendSrcAlpha);
    device.SetRenderState(State::DestBlend, Gpu::BlendInvSrcAlpha);
    // With the comparison below, pixels whose alpha is under 8 of 255 are dropped before blending.
    device.SetRenderState(State::AlphaTestEnable, 1);
    device.SetRenderState(State::AlphaRef, 8);
    device.SetRenderState(State::AlphaFunc, Gpu::CmpGreaterEqual);
    device.SetRenderState(State::FillMode, Gpu::FillSolid);
    // Without culling, a quad shows whichever way its corners wind.
    device.SetRenderState(State::CullMode, Gpu::CullNone);
    device.SetRenderState(State::StencilEnable, 0);
    device.SetRenderState(State::Clipping, 1);
    device.SetRenderState(State::ClipPlaneEnable, 0);
    device.SetRenderState(State::VertexBlend, 0);
    device.SetRenderState(State::IndexedVertexBlendEnable, 0);
    device.SetRenderState(State::FogEnable, 0);
    // The four low bits enable writing of red, green, blue and alpha.
    device.SetRenderState(State::ColorWriteEnable, 0xF);
    device.SetLinearFilter(false);
    CreateSpotQuad();
    myKitGeometry = std::make_unique<DxKitGeometry>();
    // Opens a scene straight away, so drawing can follow construction; Present ends the open
    // scene.
    device.BeginScene();
}

// Defined here because the header only declares DxKitGeometry, and the owning pointer needs the
// full type to delete it.
DXUIContext::~DXUIContext() = default;

// Sets the quad's texture and the screen format before clipping, so both stay set on the device
// even when nothing of the quad is visible and the draw is skipped. The colour is the same at all
// four corners.
void DXUIContext::DrawQuad(const UIQuad& quad)
{
    Gpu::Device& device = Device();
    device.SetTexture(0, quad.GetTexture().GetD3DTexture());
    device.SetFvf(kScreenFvf);
    VisibleQuad visible;
    if (!ClipQuad(*this, quad, visible))
        return;
    float colour[4];
    quad.GetColour(colour);
    const std::uint32_t packed = PackColour(colour);
    // Strip order: the first triangle uses top left, bottom left and top right, the second adds
    // bottom right. The texture coordinates come from the clipped quad, so a partly hidden image
    // is cut and not squeezed.
    const ScreenVertex vertices[4] = {
        MakeScreenVertex(visible.left, visible.top, visible.u0, visible.v0, packed),
        MakeScreenVertex(visible.left, visible.bottom, visible.u0, visible.v1, packed),
        MakeScreenVertex(visible.right, visible.top, visible.u1, visible.v0, packed),
        MakeScreenVertex(visible.right, visible.bottom, visible.u1, visible.v1, packed)};
    device.DrawUserPrimitives(true, 2, vertices, sizeof(ScreenVertex));
}

// The end points go to the device as they are, without the rounding and shift of MakeScreenVertex
// and without the clipping that DrawQuad applies.
void DXUIContext::DrawLine(const UIPoint& from, const UIPoint& to, const float (&colour)[4], float width)
{
    Device().DrawScreenLines({from.x, from.y, to.x, to.y}, PackColour(colour), width);
}

// Clears colour, depth and stencil before opening the scene. The clear colour has alpha 0 with
// full red and green. The earlier viewport is put back afterwards, so the caller's setting
// survives the clear.
void DXUIContext::BeginFrame()
{
    Gpu::Device& device = Device();
    // The whole target: a camera may have left a smaller viewport.
    const Gpu::Viewport saved = device.GetViewport();
    device.SetViewport({0, 0, device.GetBackBufferWidth(), device.GetBackBufferHeight(), 0.0f, 1.0f});
    device.Clear(Gpu::ClearTarget | Gpu::ClearZBuffer | Gpu::ClearStencil, 0x00FFFF00u, 1.0f, 0);
    device.SetViewport(saved);
    device.BeginScene();
}

// The scene has to be ended first, as Direct3D 9 does not present inside an open one. The sync
// hook is optional and runs after the picture has been handed over. Drawing can go on once
// BeginFrame has opened the next scene.
void DXUIContext::Present()
{
    Gpu::Device& device = Device();
    device.EndScene();
    device.Present();
    if (ourSyncInterface)
        ourSyncInterface->Sync();
}

// Builds a flat square of 10 by 10 units at height 0, centred on the origin, with the texture
// spread once across it: u follows x and v follows z.
void DXUIContext::CreateSpotQuad()
{
    mySpotQuad =
        std::make_unique<Gpu::Mesh>(2, 4, Gpu::VertexDeclaration::FromFvf(Gpu::FvfXyz | Gpu::FvfTex1));
    // Five floats per vertex, position then texture coordinates, must match the declaration above,
    // because the array is copied into the buffer byte for byte: 4 vertices of 20 bytes make 80.
    const float vertices[4][5] = {{-5, 0, -5, 0, 0}, {-5, 0, 5, 0, 1}, {5, 0, 5, 1, 1}, {5, 0, -5, 1, 0}};
    std::vector<std::uint8_t>& bytes = mySpotQuad->LockVertexBuffer();
    std::memcpy(bytes.data(), vertices, sizeof vertices);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    mySpotQuad->LockIndexBuffer() = {0, 1, 2, 0, 2, 3};
    mySpotQuad->Unlock();
}
