// The visual of the kit back end: a clump whose root frame carries the placement, a scale
// frame under it, materials coloured, lit and textured as asked, and atomics that name
// their visual through the VisualAtomic plug-in.
#pragma once

#include "Core/RWVisual/ParticleEmitter.h"
#include "Core/RWVisual/ShadowVolume.h"
#include "Core/RWVisual/Visual.h"

#include <memory>
#include <string>
#include <vector>

namespace RenderKit
{
class Atomic;
class Clump;
class Geometry;
struct Frame;
} // namespace RenderKit

class Scene;

class RWVisual : public Visual
{
public:
    RWVisual(const VisualBlueprint& blueprint, Scene* scene);
    ~RWVisual() override;

    void Build(const VisualBlueprint& blueprint) override;
    void SetLocation(const Vector& position, const Quatn& rotation) override;
    void GetLocation(Vector& position, Quatn& rotation) const override;
    Vector GetPosition() const override;
    void MoveTo(const Vector& position) override;
    Quatn GetRotation() const override;
    void RotateTo(const Quatn& rotation) override;
    void SetTransparent(bool transparent) override;
    bool GetTransparent() const override { return myTransparent; }
    bool GetSortedTransparent() const override { return myTransparent; }
    void SetTransform(const Matrix& transform) override;
    Matrix GetTransform() const override;
    void SetScale(const Vector& scale) override;
    Vector GetScale() const override { return myScale; }
    void SetColour(float red, float green, float blue, float alpha) override;
    Colour4 GetColour() const override { return {myColour[0], myColour[1], myColour[2], myColour[3]}; }
    void SetLit(bool lit) override;
    void SetShadow(float radius) override;
    bool SetVisible(bool visible) override;
    std::int32_t GetShape() const override { return myShape; }
    void Update(double time) override;
    void AddEmitter(const Matrix& transform, std::int32_t kind) override;
    VisualBlueprint GetBlueprint() const override;
    float GetShadow() const override { return myShadowRadius; }
    bool GetWireframe() const override { return myWireframe; }
    void SetWireframe(bool wireframe) override { myWireframe = wireframe; }
    void Spare(std::int32_t) override {}
    std::int32_t GetTriangleCount() const override { return myTriangleCount; }
    float GetTriangleArea() const override { return myTriangleArea; }
    std::int32_t GetVertexCount() const override { return myVertexCount; }

    // The kit's objects that carry the placement, placed first.
    RenderKit::Clump* GetClump() const
    {
        CatchUpWithLinks();
        return myClump;
    }
    // The clump as it stands, without placing it: for the scene's lists and comparisons, which
    // also run while the visual is made and destroyed.
    RenderKit::Clump* PeekClump() const { return myClump; }
    RenderKit::Atomic* GetShadowAtomic() const
    {
        CatchUpWithLinks();
        return myShadowAtomic;
    }
    ShadowVolume& GetShadowVolume()
    {
        CatchUpWithLinks();
        return myShadowVolume;
    }
    bool IsVolumeBuilt() const { return myVolumeBuilt; }
    const std::vector<std::unique_ptr<ParticleEmitter>>& GetEmitters() const { return myEmitters; }

private:
    RenderKit::Clump* CreateClumpFromMesh(const VisualMesh& mesh, const std::string& texture,
                                          const std::string& mask);
    RenderKit::Atomic* CreateAtomicFromMesh(const VisualMesh& mesh, const std::string& texture,
                                            const std::string& mask);
    // An atomic of its own frame drawing the geometry, wireframe when the visual is.
    RenderKit::Atomic* CreateAtomic(const std::shared_ptr<RenderKit::Geometry>& geometry);
    RenderKit::Clump* LoadClump(const std::string& file, const Vector& scale);
    // The water plane of shape 6: a grid swinging between two wave shapes.
    RenderKit::Clump* CreateWaterClump(float radius, int divisions, const std::string& texture,
                                       const std::string& mask);
    // Saves the kit's default callback on first use and installs the wireframe one when asked.
    static void PrepareRenderCallback(RenderKit::Atomic* atomic, bool wireframe);
    void SyncAttachments();
    // Everything the destructor undoes; also the way out of a constructor that fails late.
    void Release();
    void SetAtomicOwners();
    void WriteRotation(const Quatn& rotation);
    void PlaceChanged();

    RenderKit::Clump* myClump = nullptr;
    Scene* myScene;
    RenderKit::Atomic* myShadowAtomic = nullptr;
    ShadowVolume myShadowVolume;
    bool myVolumeBuilt = false;
    bool myLit = true;
    std::int32_t myShape = 12;
    bool myTransparent = false;
    float myColour[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    RenderKit::Frame* myScaleFrame = nullptr;
    Vector myScale{1.0f, 1.0f, 1.0f};
    bool myWireframe = false;
    VisualBlueprint myBlueprint;
    float myShadowRadius = 0.0f;
    std::int32_t myTriangleCount = 0;
    float myTriangleArea = 0.0f;
    std::int32_t myVertexCount = 0;
    std::vector<std::unique_ptr<ParticleEmitter>> myEmitters;
};

// Advances every atomic of a water clump by the wall-clock time since the last water update
// of the process (one clock for all water planes).
void AdvanceWater(RenderKit::Clump* clump);

// The owner and sort key that every kit atomic carries.
class VisualAtomic
{
public:
    static constexpr std::uint32_t kPluginId = 511;

    // Must run before any atomic exists.
    static bool Register();
    static bool SetVisual(RenderKit::Atomic* atomic, Visual* visual);
    static Visual* GetVisual(const RenderKit::Atomic* atomic);
    static bool SetSortKey(RenderKit::Atomic* atomic, float key);
    static float GetSortKey(const RenderKit::Atomic* atomic);
    static bool IsRegistered() { return ourOffset >= 0; }

private:
    static int ourOffset;
};

// The part of a path up to and including its last "/" (empty without one), and the part
// after it (the whole path without one). A backslash separates nothing.
std::string GetPathFolder(const std::string& path);
std::string GetPathFileName(const std::string& path);
