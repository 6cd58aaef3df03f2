// The Direct3D 9 frame render: one camera's scene drawn in a fixed sequence of effect
// passes (the terrain, ambient, blue-screen shadow, stencil shadow volumes, shadow map,
// blue-screen background, lit, the fixed path, transparent, particles, the second world,
// follow spots), then the 2D state again. A loaded world's geometry joins the ambient and lit
// passes.
#include "Core/RWVisual/BatchedShadowCaster.h"
#include "Core/RWVisual/DXShadowMap.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxKitGeometry.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/DxSettings.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/RenderKit/Atomic.h"

// Draws through one technique of an effect: setup runs once, after Begin and before the first
// pass, while draw runs again for each pass the effect reports and so must be repeatable. A
// refused technique throws the caller's failure text, and nothing has begun by then.
template <class Setup, class Draw>
void DXUIContext::RunPass(Gpu::Effect* effect, Gpu::Handle technique, const char* failure, Setup setup,
                          Draw draw)
{
    if (!effect->SetTechnique(technique))
        ThrowLocated(__FILE__, __LINE__, failure);
    int passes = 0;
    if (!effect->Begin(passes))
        THROW_LOCATED("Failed to begin effect");
    setup();
    for (int pass = 0; pass < passes; pass++)
    {
        effect->BeginPass(pass);
        draw();
        effect->EndPass();
    }
    effect->End();
}

template <class Draw>
void DXUIContext::RunPass(Gpu::Effect* effect, Gpu::Handle technique, const char* failure, Draw draw)
{
    RunPass(
        effect, technique, failure, [] {}, draw);
}

void DXUIContext::RenderKitClumps(Gpu::Handle technique, const std::vector<RenderKit::Atomic*>& atomics,
                                  Scene& scene, const std::vector<FrustumPlane>& planes)
{
    if (atomics.empty() || !technique)
        return;
    RunPass(myMainEffect.get(), technique, "Failed to set technique",
            [&]
            {
                // The kit's clumps belong to no light group: the scene's first lights them.
                ApplyLightGroup(scene.GetGroupLighting(0));
                myKitGeometry->Draw(*this, atomics, planes);
            });
    // The kit's geometry has been drawn with the main effect too, so parameter values cached
    // before it can no longer be relied on.
    ResetParameterCache();
}

bool DXUIContext::RenderBatchesInOnePass(Scene& scene, bool shadowMapped)
{
    // All four variants must exist, as a group's textures may switch between them midway;
    // otherwise false sends the caller to separate ambient and lit passes.
    if (!myBatch.one || !myBatch.onePlain || !myBatch.oneMapped || !myBatch.onePlainMapped)
        return false;
    myOnePassMapped = shadowMapped;
    const Gpu::Handle first = OnePassVariant(true, shadowMapped);
    // The groups' textures choose the variant as they come (SetBatchTextures).
    struct Ending
    {
        // Zero means that no one-pass drawing is under way; the destructor restores it when a draw
        // throws as well.
        Gpu::Handle& technique;
        ~Ending() { technique = 0; }
    } ending{myOnePassTechnique};
    RunPass(myBatchEffect.get(), first, "Failed to set technique",
            [&]
            {
                myOnePassTechnique = first;
                scene.RenderBatch(0, this, true);
                scene.RenderBatch(1, this, true);
            });
    return true;
}

// Blending, alpha test and depth writes are not touched here and stay as the frame left them.
void DXUIContext::Restore2DState()
{
    Gpu::Device* device = DxRenderer::GetDevice();
    device->SetRenderState(Gpu::State::ZEnable, 0);
    device->SetRenderState(Gpu::State::FogEnable, 0);
    device->SetLinearFilter(false);
    device->SetFvf(kScreenFvf);
    // The viewport is the whole back buffer unless a desktop is active, and then that desktop's
    // area with fractions cut off: a left edge of 10.7 becomes 10.
    UIRect area{0.0f, 0.0f, static_cast<float>(device->GetBackBufferWidth()),
                static_cast<float>(device->GetBackBufferHeight())};
    if (UIDesktop::HasActive())
        area = UIDesktop::GetActive()->GetArea();
    device->SetViewport({static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width),
                         static_cast<int>(area.height), 0.0f, 1.0f});
}

// Draws the camera's scene in an order the passes depend on: ambient first to fill the depth
// buffer, then the shadow volumes against that depth, then the light, and last what is blended.
// Where the batches need no shadow volumes, their ambient and light can be one pass. Returns
// without drawing for a camera of another kind, a missing device or a camera without a scene.
void DXUIContext::RenderScene(UICamera* uiCamera)
{
    auto* camera = dynamic_cast<DXUICamera*>(uiCamera);
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!camera || !device || !camera->GetScene())
        return;
    Scene& scene = *camera->GetScene();
    scene.CatchUpVisuals();
    myEye = camera->GetPosition();
    using Gpu::State;
    device->SetRenderState(State::CullMode, Gpu::CullClockwise);
    device->SetRenderState(State::ZEnable, 1);
    device->SetRenderState(State::ZWriteEnable, 1);

    const float n = camera->GetNearClip();
    const float f = camera->GetFarClip();
    const Colour& fog = camera->GetFogColour();
    const float fogColour[4] = {fog.r, fog.g, fog.b, fog.a};
    device->SetRenderState(State::FogColor, PackColour(fogColour));
    // Equal clip distances would divide by zero, so the range is then taken as 1.
    const float range = f - n != 0.0f ? f - n : 1.0f;
    // Fog distances become fractions counted back from the far clip, 1 at the near clip and 0 at
    // the far: with clips 1 and 101, a start of 26 gives 0.75 and an end of 101 gives 0. The state
    // takes the float's bits, not a rounded integer.
    device->SetRenderState(State::FogStart, Gpu::FloatBits(1.0f - (camera->GetFogStart() - n) / range));
    device->SetRenderState(State::FogEnd, Gpu::FloatBits(1.0f - (camera->GetFogEnd() - n) / range));
    device->SetRenderState(State::FogDensity, Gpu::FloatBits(camera->GetFogDensity()));
    device->SetRenderState(State::FogTableMode, Gpu::FogLinear);
    device->SetRenderState(State::FogVertexMode, Gpu::FogNone);
    device->SetLinearFilter(true);
    ApplyFog(*camera);
    ResetParameterCache();

    const Gpu::Matrix4 view = camera->GetViewMatrix();
    const Gpu::Matrix4 projection = camera->GetProjectionMatrix();
    myViewProjection = Gpu::Multiply(view, projection);
    device->SetTransform(Gpu::TransformKind::View, view);
    device->SetTransform(Gpu::TransformKind::Projection, projection);
    std::vector<FrustumPlane> planes;
    camera->GetFrustumPlanes(planes);

    const bool blue = camera->GetBluescreen();
    const bool showShadows = DxFlag("show_shadows", true);
    const bool skip2000 = DxFlag("visual_ignore_flaged", true);
    const Gpu::Float4 blueShadow{DxFloat("blue_shadow_red", 0.1), DxFloat("blue_shadow_green", 0.1),
                                 DxFloat("blue_shadow_blue", 0.1), 1.0f};
    myLitTechnique = myMainEffect->GetTechniqueByName(DxFlag("show_bumps", true) ? "RenderScene_DIR"
                                                                                 : "RenderScene_DIR_NOBUMP");
    Gpu::Effect* main = myMainEffect.get();
    Gpu::Effect* batch = myBatchEffect.get();
    // What the scene holds of the kit's: a loaded world's geometry and the second world.
    myKitGeometry->DropUnused();
    RenderKit::World* loaded = scene.FindWorld();
    std::vector<RenderKit::Atomic*> worldAtomics;
    if (loaded)
        for (const std::unique_ptr<RenderKit::Clump>& clump : loaded->GetStaticClumps())
            worldAtomics.insert(worldAtomics.end(), clump->GetAtomics().begin(), clump->GetAtomics().end());
    // Empty without a second world, which makes the later draws of it do nothing.
    const std::vector<RenderKit::Atomic*> secondAtomics = scene.GetSecondWorld()
                                                              ? AtomicsOf(scene.GetSecondWorld()->GetClumps())
                                                              : std::vector<RenderKit::Atomic*>();

    // The terrain lies under everything, drawn whole with its own effect.
    if (Scene::GetDxBackgroundPass())
        Scene::GetDxBackgroundPass()(scene, *this);

    // The lit passes sample the shadow map where the effects have one (its texture matrix
    // takes a world position to the map); without a map the white image stands for depth 1
    // everywhere, and nothing is shadowed.
    DXShadowMap* shadowMap = scene.GetShadowMap();
    // Keeps the map to one binding per frame: early for the one-pass drawing, or else just before
    // the lit passes.
    bool shadowMapBound = false;
    auto bindShadowMap = [&]
    {
        static Texture ourWhite = Texture::Load("Effects/white.bmp", "");
        // Rendered before its texture is handed out and between the frame's own effect passes,
        // since it switches the render target.
        if (shadowMap)
            scene.RenderShadowMap();
        Gpu::BaseTexture* shadowTexture = shadowMap ? shadowMap->GetDepthTexture() : ourWhite.GetD3DTexture();
        const Gpu::Matrix4 textureMatrix = shadowMap ? shadowMap->GetTextureMatrix() : Gpu::Identity();
        for (auto [effect, map, transform] : {std::tuple(main, myMain.shadowMap, myMain.textureTransform),
                                              std::tuple(batch, myBatch.shadowMap, myBatch.textureTransform)})
            if (map)
            {
                effect->SetTexture(map, shadowTexture);
                effect->SetMatrix(transform, textureMatrix);
            }
        shadowMapBound = true;
    };

    // Where no shadow volume will mark the stencil, the batches' ambient and lit passes add up
    // to one pass of both, which draws their pixels once.
    const bool batched = DxFlag("batch_meshes", true);
    const BatchedShadowCaster* casters = scene.GetBatchedShadowCaster();
    bool onePass = false;
    // One pass needs batching, no blue screen and no volumes to come: shadows off, no caster
    // object, or an empty one. With volumes, the stencil must be marked between ambient and light,
    // so the two cannot be joined.
    if (batched && !blue && !(showShadows && casters && !casters->IsEmpty()))
    {
        // The joined pass includes the light, so the map must be bound before it.
        bindShadowMap();
        onePass = RenderBatchesInOnePass(scene, shadowMap != nullptr);
    }
    // After one-pass drawing neither branch runs; if a variant was missing, onePass is still false
    // and the ambient pass runs as usual.
    if (batched && !onePass)
        RunPass(batch, myBatch.ambient, "Failed to set technique",
                [&]
                {
                    scene.RenderBatch(0, this, true);
                    // On a blue screen, batch 1 is held back here and drawn in flat colours
                    // further down.
                    if (!blue)
                        scene.RenderBatch(1, this, true);
                });
    else if (!batched)
        RunPass(main, myMain.ambient, "Failed to set technique",
                [&] { scene.RenderAmbientPass(this, !blue, skip2000, planes); });
    ResetParameterCache();
    // The loaded world is outside the batches and takes both passes even after one-pass drawing.
    RenderKitClumps(myMain.ambient, worldAtomics, scene, planes);

    // The visuals held back above are drawn twice: now in the shadow colour, and after the volumes
    // in the background colour, so that pixels the second draw leaves out keep the shadow colour.
    if (blue)
    {
        if (DxFlag("batch_meshes", true))
            RunPass(
                batch, myBatch.ambientShadowed, "Failed to set technique",
                [&] { batch->SetVector(myBatch.diffuseColour, blueShadow); },
                [&] { scene.RenderBatch(1, this, true); });
        else
            RunPass(
                main, myMain.ambientShadowed, "Failed to set technique", [&] { SetCachedColour(blueShadow); },
                [&] { scene.RenderFlaggedVisuals(this, planes); });
        ResetParameterCache();
    }

    // Comes after the ambient passes, whose depth the volumes are tested against, and before the
    // lit ones, which need the stencil already marked.
    if (showShadows)
        RunPass(
            myBatchShadowEffect.get(), myShadow.technique, "Failed to set shadow technique",
            [&] { myBatchShadowEffect->SetMatrix(myShadow.viewProjection, myViewProjection); },
            [&] { scene.RenderShadowCasterSets(this); });

    if (!shadowMapBound)
        bindShadowMap();

    // With shadows on, the ambient passes have laid down the depth and the lit ones leave it
    // unchanged; with shadows off, writes stay on until the transparent pass.
    device->SetRenderState(State::ZWriteEnable, showShadows ? 0 : 1);
    ResetParameterCache();

    if (blue)
    {
        const Colour& background = camera->GetBackground();
        const Gpu::Float4 key{background.r, background.g, background.b, 1.0f};
        if (DxFlag("batch_meshes", true))
            RunPass(
                batch, myBatch.shadowed, "Failed to set technique",
                [&] { batch->SetVector(myBatch.diffuseColour, key); },
                [&] { scene.RenderBatch(1, this, true); });
        else
        {
            SetCachedColour(key);
            RunPass(main, myMain.shadowed, "Failed to set technique",
                    [&] { scene.RenderFlaggedVisuals(this, planes); });
        }
        ResetParameterCache();
    }

    // One-pass drawing has already added this light; a second time would double it.
    if (batched && !onePass)
        RunPass(batch, myBatch.lit, "Failed to set technique",
                [&]
                {
                    scene.RenderBatch(0, this, false);
                    if (!blue)
                        scene.RenderBatch(1, this, false);
                });
    else if (!batched)
        RunPass(main, myLitTechnique, "Failed to set technique",
                [&] { scene.RenderLitPass(2, this, camera, !blue, skip2000, planes); });
    ResetParameterCache();
    RenderKitClumps(myLitTechnique, worldAtomics, scene, planes);

    // Set again so that the next pass does not depend on transforms left by the passes before it.
    device->SetTransform(Gpu::TransformKind::View, view);
    device->SetTransform(Gpu::TransformKind::Projection, projection);
    scene.RenderLitPass(0, this, camera, false, skip2000, planes);

    // Transparent surfaces are tested against depth without writing it, so one drawn early does
    // not hide one behind it drawn later. At alpha 0.25 a pixel takes a quarter of its own colour
    // and three quarters of what is there.
    device->SetRenderState(State::ZWriteEnable, 0);
    device->SetRenderState(State::AlphaBlendEnable, 1);
    device->SetRenderState(State::SrcBlend, Gpu::BlendSrcAlpha);
    device->SetRenderState(State::DestBlend, Gpu::BlendInvSrcAlpha);
    device->SetRenderState(State::AlphaTestEnable, 1);
    // Compared on a scale of 0 to 255: alpha 7 is dropped and 8 is kept.
    device->SetRenderState(State::AlphaRef, 8);
    device->SetRenderState(State::AlphaFunc, Gpu::CmpGreaterEqual);
    // Transparent visuals are lit in one pass and blended by their alpha, where the effects
    // have that pass; the lit one only adds their light.
    const Gpu::Handle batchTransparent = BatchTransparentTechnique(shadowMap != nullptr);
    const Gpu::Handle mainTransparent = myMain.transparent ? myMain.transparent : myLitTechnique;
    if (DxFlag("batch_meshes", true))
        RunPass(batch, batchTransparent, "Failed to set technique",
                [&] { scene.RenderBatch(2, this, true); });
    else
        RunPass(main, mainTransparent, "Failed to set technique",
                [&] { scene.RenderLitPass(1, this, camera, false, skip2000, planes); });
    ResetParameterCache();

    // Particles in their own colours, then the second world over the scene without depth
    // writes, as the kit draws them.
    std::vector<RenderKit::Atomic*> tanks = scene.GetEmitterAtomics();
    // The second world is offered to both draws: RenderParticles takes its atomics with tanks, and
    // RenderKitClumps gets the same atomics afterwards.
    tanks.insert(tanks.end(), secondAtomics.begin(), secondAtomics.end());
    device->SetTransform(Gpu::TransformKind::View, view);
    device->SetTransform(Gpu::TransformKind::Projection, projection);
    RenderParticles(tanks, *camera);
    // RenderParticles may have left a tank's blend factors on the device, so alpha blending is put
    // back for the second world.
    device->SetRenderState(State::SrcBlend, Gpu::BlendSrcAlpha);
    device->SetRenderState(State::DestBlend, Gpu::BlendInvSrcAlpha);
    RenderKitClumps(mainTransparent, secondAtomics, scene, planes);

    // Off by default. The spots use the ambient technique at an ambient value of 1, with the
    // blending of the transparent passes still on.
    if (DxFlag("show_follow_spots", false))
    {
        static Texture ourSpot = Texture::Load("Effects/spot.png", "");
        SetCachedTexture(myMain.meshTexture, myCachedTexture, myTextureKnown, ourSpot.GetD3DTexture());
        SetCachedColour({DxFloat("spot_vibbet_red", 1.0), DxFloat("spot_vibbet_green", 1.0),
                         DxFloat("spot_vibbet_blue", 1.0), 1.0f});
        SetCachedFloat(myMain.ambientValue, myCachedAmbient, 1.0f);
        RunPass(main, myMain.ambient, "Failed to set technique", [&] { scene.RenderFollowSpots(this); });
    }
    Restore2DState();
}
