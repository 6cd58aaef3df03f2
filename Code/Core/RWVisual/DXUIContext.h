// The render context of the Direct3D 9 renderer. It owns the effects that the scene is drawn
// with (the main one, the batched-mesh one and the batched shadow-volume one), their
// technique and parameter handles, the lookup textures made at start, 2D drawing (quads and
// lines in screen pixels) and the follow-spot quad. While a camera's scene is drawn
// (RenderScene) the visuals, batches and shadow casters hand their matrices, colours and
// light groups to the effects through its services, which skip values the main effect
// already holds.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIContext.h"
#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Mesh.h"
#include "Platform/Window/Window.h"

#include <array>
#include <memory>
#include <vector>

class DxKitGeometry;
class DxRenderer;
class DXUICamera;
namespace RenderKit
{
class Atomic;
}

// Four floats a, b, c, d: a point p is inside when a·p.x + b·p.y + c·p.z <= d.
struct FrustumPlane
{
    Vector myNormal;
    float myDistance = 0.0f;
};

class DXUIContext : public UIContext
{
public:
    // One 2D vertex in screen pixels.
    struct ScreenVertex
    {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    static constexpr std::uint32_t kScreenFvf = Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex1;
    static constexpr int kMaxInstances = 32;

    // Throws with the effect or texture that cannot be made.
    DXUIContext(Window::Handle window, DxRenderer* renderer);
    ~DXUIContext() override;

    void DrawQuad(const UIQuad& quad) override;
    void DrawLine(const UIPoint& from, const UIPoint& to, const float (&colour)[4], float width) override;
    void RenderScene(UICamera* camera) override;
    void BeginFrame() override;
    void Present() override;
    void Resize() override {}

    // Services for the scene's passes, the visuals and the batches.
    void SetMeshParameters(const Gpu::Matrix4& world, const Gpu::Matrix4& secondWorld,
                           Gpu::BaseTexture* texture, Gpu::BaseTexture* normalMap, const Gpu::Float4& colour);
    void ApplyLightGroup(const GroupLighting& record);
    void SetWorldAndAmbient(const Gpu::Matrix4& world, float ambient);
    void SetWorld(const Gpu::Matrix4& world);
    void DrawFollowSpot(const Vector& position);
    void SetBatchInstances(const Gpu::Matrix4* worlds, const Gpu::Float4* colours, int count);
    void ApplyBatchLightGroup(const GroupLighting& record);
    void SetBatchTextures(Gpu::BaseTexture* texture, Gpu::BaseTexture* normalMap);
    void SetShadowWorldMatrices(const Gpu::Matrix4* worlds, int count);
    void SetShadowLightDirection(const Vector& direction);
    void SetFVF(std::uint32_t fvf);
    void SetVertexDeclaration(Gpu::VertexDeclaration* declaration);
    void ResetParameterCache();

    DxRenderer* GetRenderer() const { return myRenderer; }
    // For tests: the effects and the frame state.
    Gpu::Effect* GetMainEffect() const { return myMainEffect.get(); }
    Gpu::Effect* GetBatchEffect() const { return myBatchEffect.get(); }
    Gpu::Effect* GetShadowVolumeEffect() const { return myBatchShadowEffect.get(); }
    void SetFrameState(const Vector& eye, const Gpu::Matrix4& viewProjection)
    {
        myEye = eye;
        myViewProjection = viewProjection;
    }
    const GroupLighting& GetCurrentLightGroup() const { return myLightGroup; }
    const Vector& GetEye() const { return myEye; }
    const Gpu::Matrix4& GetViewProjection() const { return myViewProjection; }
    // The fog of the camera being drawn: start, end and 1 (0 without fog) in world units of
    // the eye distance, and its colour.
    const Gpu::Float4& GetFogRange() const { return myFogRange; }
    const Gpu::Float4& GetFogColour() const { return myFogColour; }
    // The kit's clumps drawn through this context (a loaded world, the second world).
    DxKitGeometry& GetKitGeometry() { return *myKitGeometry; }
    // Device calls that set a vertex format (the cache keeps repeats away).
    int GetFormatChanges() const { return myFormatChanges; }

    // The 2D vertex of a point, with the process's pixel shift ("pixel_offset" - 1, read once).
    static ScreenVertex MakeScreenVertex(float x, float y, float u, float v, std::uint32_t colour);
    static std::uint32_t PackColour(const float (&colour)[4]);
    static float GetPixelShift();

private:
    struct MainHandles
    {
        Gpu::Handle lit, shadowed, ambient, ambientShadowed;
        Gpu::Handle world, worldViewProjection, diffuseColour, meshTexture, normalTexture, normaliseTexture,
            cubeTexture, specularMap, shadowMap, textureTransform, eye, lightDirection, ambientValue, diffuse,
            shininess, shininess2;
        Gpu::Handle transparent, fogRange, fogColour;
    };
    struct BatchHandles
    {
        Gpu::Handle lit, ambient, shadowed, ambientShadowed;
        Gpu::Handle ambientValue, diffuse, shininess2, diffuseColour, worldViewProjection, eye,
            lightDirection, colour, meshTexture, normalTexture, normaliseTexture, specularMap, shadowMap,
            textureTransform, world;
        Gpu::Handle transparent, fogRange, fogColour;
        // The one pass of ambient and directional light: textured, untextured, each with
        // and without the shadow map.
        Gpu::Handle one, onePlain, oneMapped, onePlainMapped;
        // The transparent pass where there is no shadow map.
        Gpu::Handle transparentUnmapped;
        // Those passes where the camera has no fog (null where the effect lacks them).
        Gpu::Handle oneUnfogged, onePlainUnfogged, oneMappedUnfogged, onePlainMappedUnfogged,
            transparentUnfogged, transparentUnmappedUnfogged;
    };
    struct ShadowHandles
    {
        Gpu::Handle technique, viewProjection, lightDirection, worldMatrices;
    };

    void Restore2DState();
    void ApplyFog(const DXUICamera& camera);
    // The batched meshes drawn in one pass of ambient and directional light, which is what
    // the two passes add up to where no shadow volume marks the stencil; false when the
    // batched-mesh effect has no such pass.
    bool RenderBatchesInOnePass(Scene& scene, bool shadowMapped);
    void SelectOnePassVariant(bool textured);
    // The one pass's variant for the batch's textures and the shadow map, without fog where
    // the camera has none.
    Gpu::Handle OnePassVariant(bool textured, bool mapped) const;
    // The batches' transparent pass: without the shadow map's read where there is no map,
    // without fog where the camera has none.
    Gpu::Handle BatchTransparentTechnique(bool mapped) const;
    // The passes over what is not a visual of this renderer: the kit worlds' clumps in the
    // main effect's technique, the particles of the emitters and of the second world.
    void RenderKitClumps(Gpu::Handle technique, const std::vector<RenderKit::Atomic*>& atomics, Scene& scene,
                         const std::vector<FrustumPlane>& planes);
    void RenderParticles(const std::vector<RenderKit::Atomic*>& atomics, const DXUICamera& camera);
    void CreateSpotQuad();
    // The effect pattern of each frame pass: technique, begin, then the draws of every pass.
    template <class Draw>
    void RunPass(Gpu::Effect* effect, Gpu::Handle technique, const char* failure, Draw draw);
    template <class Setup, class Draw>
    void RunPass(Gpu::Effect* effect, Gpu::Handle technique, const char* failure, Setup setup, Draw draw);
    void SetCachedFloat(Gpu::Handle handle, float& cached, float value);
    void SetCachedTexture(Gpu::Handle handle, Gpu::BaseTexture*& cached, bool& known,
                          Gpu::BaseTexture* value);
    void SetCachedColour(const Gpu::Float4& colour);
    Gpu::Float4 LocalLightDirection(const Gpu::Matrix4& inverseWorld) const;

    DxRenderer* myRenderer;
    std::unique_ptr<Gpu::Effect> myMainEffect;
    std::unique_ptr<Gpu::Effect> myShadowVolumeEffect;
    std::unique_ptr<Gpu::Effect> myBatchEffect;
    std::unique_ptr<Gpu::Effect> myBatchShadowEffect;
    MainHandles myMain{};
    BatchHandles myBatch{};
    ShadowHandles myShadow{};
    Gpu::Handle myLitTechnique = 0;
    std::vector<std::unique_ptr<Gpu::BaseTexture>> myLookupTextures;
    std::unique_ptr<Gpu::Mesh> mySpotQuad;
    std::unique_ptr<DxKitGeometry> myKitGeometry;
    // While the batches are drawn in one pass: its technique and whether it samples the map.
    Gpu::Handle myOnePassTechnique = 0;
    bool myOnePassMapped = false;
    Gpu::Float4 myFogRange{0.0f, 0.0f, 0.0f, 0.0f};
    Gpu::Float4 myFogColour{0.0f, 0.0f, 0.0f, 0.0f};

    Vector myEye;
    Gpu::Matrix4 myViewProjection = Gpu::Identity();
    GroupLighting myLightGroup;
    Gpu::Float4 myCachedColour{-1.0f, 0.0f, 0.0f, 0.0f};
    float myCachedAmbient = -1.0f;
    float myCachedDiffuse = -1.0f;
    float myCachedShininess = -1.0f;
    float myCachedShininess2 = -1.0f;
    Gpu::BaseTexture* myCachedTexture = nullptr;
    Gpu::BaseTexture* myCachedNormalMap = nullptr;
    bool myTextureKnown = false;
    bool myNormalMapKnown = false;
    std::uint32_t myCachedFvf = 0;
    Gpu::VertexDeclaration* myCachedDeclaration = nullptr;
    int myFormatChanges = 0;
};

// Matrix conversions between the engine's placements and the device's matrices.
Gpu::Matrix4 ToGpu(const Matrix& m);
Matrix FromGpu(const Gpu::Matrix4& m);
// The inverse of an affine transform of row vectors.
Gpu::Matrix4 InverseAffine(const Gpu::Matrix4& m);
