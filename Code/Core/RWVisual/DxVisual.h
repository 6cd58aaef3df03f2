// The visual of the Direct3D 9 renderer. It keeps its geometry unscaled and turns it into a
// device mesh whose vertices carry its scale, or, for meshes with normals and texture
// coordinates while "batch_meshes" is on, into an entry of one of its scene's batched
// meshes. Its render class tells the scene's passes which of them draws it: 1 transparent,
// 2 lit by the effect, 3 drawn by the fixed path, 0 none (a batched visual).
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/BatchedShadowCaster.h"
#include "Core/RWVisual/ParticleEmitter.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/Visual.h"
#include "Platform/Gpu/Mesh.h"

#include <memory>
#include <vector>

class DXUIContext;
class Scene;
struct FrustumPlane;

class DXVisual : public Visual
{
public:
    // Throws "Unsupported visual shape" for shapes this renderer cannot draw (the quad, none).
    DXVisual(const VisualBlueprint& blueprint, Scene* scene);
    ~DXVisual() override;

    void SetFlags(std::uint32_t flags) override;
    void Build(const VisualBlueprint& blueprint) override;
    void SetLocation(const Vector& position, const Quatn& rotation) override;
    void GetLocation(Vector& position, Quatn& rotation) const override;
    Vector GetPosition() const override;
    void MoveTo(const Vector& position) override;
    Quatn GetRotation() const override;
    void RotateTo(const Quatn& rotation) override;
    void SetTransparent(bool transparent) override;
    bool GetTransparent() const override { return myTransparent; }
    bool GetSortedTransparent() const override { return false; }
    void SetTransform(const Matrix& transform) override
    {
        CatchUpWithLinks();
        myTransform = transform;
    }
    Matrix GetTransform() const override
    {
        CatchUpWithLinks();
        return myTransform;
    }
    void SetScale(const Vector& scale) override;
    Vector GetScale() const override { return myScale; }
    void SetColour(float red, float green, float blue, float alpha) override;
    Colour4 GetColour() const override { return myColour; }
    void SetLit(bool lit) override { myLit = lit; }
    void SetShadow(float radius) override;
    std::int32_t GetShape() const override { return static_cast<std::int32_t>(myBlueprint.myShape); }
    // Moves the particle emitters on; those that have finished go.
    void Update(double time) override;
    // The emitter moves with the visual, without its scale; the scene's emitter list draws it.
    void AddEmitter(const Matrix& transform, std::int32_t kind) override;
    VisualBlueprint GetBlueprint() const override { return myBlueprint; }
    float GetShadow() const override { return myCastsShadow ? 1.0f : 0.0f; }
    bool GetWireframe() const override { return myWireframe; }
    void SetWireframe(bool wireframe) override { myWireframe = wireframe; }
    void Spare(std::int32_t) override {}

    // The placement without scale (the scale is in the vertices).
    Matrix GetWorldMatrix() const;
    bool IsInView(const std::vector<FrustumPlane>& planes) const;
    void DrawFixedFunction();
    // The own mesh; a batched visual draws its scaled positions (the shadow map needs them).
    void DrawMesh();
    void Draw(DXUIContext* context);
    // The nearest hit of the segment's line ahead of from (fractions above 1 count); false
    // without one, leaving the outputs.
    bool IntersectRay(const Vector& from, const Vector& to, Vector& hit, float& fraction) const;

    const VisualMesh& GetMesh() const { return myMesh; }
    const Texture& GetTexture() const { return myTexture; }
    const Texture& GetNormalMap() const { return myNormalMap; }
    int GetRenderClass() const { return myRenderClass; }
    bool CastsShadow() const { return myCastsShadow; }
    bool HasOwnMesh() const { return myD3DMesh != nullptr; }
    bool IsBatched() const { return myBatchEntry != nullptr; }
    const Gpu::Mesh* GetOwnMesh() const { return myD3DMesh.get(); }
    std::uint32_t GetFvf() const { return myFVF; }
    float GetBoundingRadius() const { return myBoundingRadius; }
    std::size_t GetEmitterCount() const { return myEmitters.size(); }

private:
    void UploadMesh();
    void ComputeBoundingRadius();
    void LeaveBatch();
    // Moves a batched visual to the batch that its flags and transparency now choose.
    void FollowBatch();

    VisualMesh myMesh;
    std::unique_ptr<Gpu::Mesh> myD3DMesh;
    // Positions only, for the shadow map's pass over a batched visual, made when first drawn.
    std::unique_ptr<Gpu::Mesh> myPositionMesh;
    BatchedMesh::Entry* myBatchEntry = nullptr;
    Colour4 myMaterialDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Texture myTexture;
    Texture myNormalMap;
    VisualBlueprint myBlueprint;
    Scene* myScene;
    Matrix myTransform;
    Vector myScale{1.0f, 1.0f, 1.0f};
    bool myTransparent = false;
    bool myLit = false;
    bool myWireframe = false;
    Colour4 myColour{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t myRenderClass = 0;
    bool myCastsShadow = false;
    BatchedShadowCaster::Entry* myShadowEntry = nullptr;
    float myBoundingRadius = 0.0f;
    Gpu::VertexDeclaration* myVertexDeclaration = nullptr;
    std::uint32_t myFVF = 0;
    // The kit frame that the emitters hang under, placed as the visual; made by the first one.
    RenderKit::Frame* myEmitterFrame = nullptr;
    std::vector<std::unique_ptr<ParticleEmitter>> myEmitters;
};

// The 44-byte layout of own meshes with normals and texture coordinates: position, normal,
// texture coordinate, tangent.
Gpu::VertexDeclaration* DxVisualDeclaration();
