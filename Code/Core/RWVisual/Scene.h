// Everything one world draws: its visuals, lights, light groups, shadow sources and kit
// worlds. The world that owns a scene makes it the active one while it runs; creators
// make visuals through the active scene.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Visual.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RenderKit
{
class Atomic;
class Clump;
class Light;
class World;
struct Camera;
} // namespace RenderKit

class BatchedMesh;
class BatchedShadowCaster;
class DXShadowMap;
class DXUIContext;
class DXVisual;
class RWVisual;
class ShadowVolume;
class UICamera;
struct FrustumPlane;

// The light of one light group.
struct GroupLighting
{
    bool myEnabled = false;
    float myAmbient = 0.0f;
    float myDiffuse = 0.0f;
    Vector myLightDirection;
    bool myFlag = false;
    float myShininess = 0.0f;
    float myShininess2 = 0.0f;
};

struct ShadowSource
{
    Vector myPosition;
    float myDarkness = 0.0f;
};

// The handle of a visual's entry in a batched mesh.
struct BatchedMeshEntry;

class Scene : public GCObject
{
public:
    Scene();
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static void SetActive(Scene* scene) { ourActive = scene; }
    // Throws "No active scene" when none is active.
    static Scene* GetActive();
    static bool HasActive() { return ourActive != nullptr; }

    // A visual of the back end that "use_dx9" selects; its constructor registers it.
    GCPtr<Visual> CreateVisual(const VisualBlueprint& blueprint);
    void AddVisual(RWVisual* visual);
    void RemoveVisual(RWVisual* visual);
    void AddEmitterAtomic(RenderKit::Atomic* atomic);
    void RemoveEmitterAtomic(RenderKit::Atomic* atomic);
    void AddShadowAtomic(RenderKit::Atomic* atomic);
    void RemoveShadowAtomic(RenderKit::Atomic* atomic);
    void AddStencilShadowCaster(ShadowVolume* caster);
    void RemoveStencilShadowCaster(ShadowVolume* caster);
    void AddCamera(RenderKit::Camera* camera);

    // The Direct3D 9 renderer's visuals, their batches, shadow casters and shadow map; the
    // batches and the caster exist when "use_dx9" was set as the scene was made.
    void AddVisual(DXVisual* visual);
    void RemoveVisual(DXVisual* visual);
    // The batch is chosen by the visual's flags and transparency: 0x400 the second, else
    // 0x4000 or a transparent visual the third, else the first (null on the kit's path). An
    // entry is removed from the batch that took it.
    BatchedMesh* ChooseBatch(const DXVisual& visual) const;
    BatchedMeshEntry* AddToBatch(const VisualMesh& mesh, const Vector& scale, DXVisual* visual);
    void RemoveFromBatch(BatchedMeshEntry* entry);
    BatchedShadowCaster* GetBatchedShadowCaster() const { return myBatchedShadowCaster.get(); }
    BatchedMesh* GetBatch(int index) const
    {
        return index >= 0 && index < 3 ? myBatches[index].get() : nullptr;
    }
    DXShadowMap* GetShadowMap() const { return myShadowMap.get(); }
    const std::vector<DXVisual*>& GetDXVisuals() const { return myDXVisuals; }
    const std::vector<GroupLighting>& GetGroupLightingTable() const { return myGroupLighting; }

    // The passes of the Direct3D 9 frame render over the visuals in view of the planes.
    void RenderLitPass(int pass, DXUIContext* context, UICamera* camera, bool withFlag400, bool skipFlag2000,
                       const std::vector<FrustumPlane>& planes);
    void RenderAmbientPass(DXUIContext* context, bool withFlag400, bool skipFlag2000,
                           const std::vector<FrustumPlane>& planes);
    void RenderFlaggedVisuals(DXUIContext* context, const std::vector<FrustumPlane>& planes);
    void RenderShadowMap();
    void RenderShadowCasterSets(DXUIContext* context);
    // Batch 0, 1 or 2 (the third always with every light group).
    void RenderBatch(int index, DXUIContext* context, bool drawAll);
    void RenderFollowSpots(DXUIContext* context);

    void UpdateVisuals(double time);
    // Every visual placed where its links last heard it should be: before the kit's objects of
    // the visuals are read as they stand (drawing, picking).
    void CatchUpVisuals() const;
    int GetVisualCount() const { return static_cast<int>(myVisuals.size()); }
    int GetTriangleCount() const;
    int GetVertexCount() const;
    float GetTriangleArea() const;
    std::vector<int> GetVisualIds() const;
    GCPtr<Visual> FindVisual(int id) const;
    Visual* FindVisualByClump(const RenderKit::Clump* clump) const;

    RenderKit::World* GetWorld();
    RenderKit::World* GetSecondWorld() const { return mySecondWorld.get(); }
    // The main world as it is, without making it: null before its first need.
    RenderKit::World* FindWorld() const { return myWorld.get(); }
    void LoadWorld(const std::string& path);

    // The visual that the segment meets first, or null; hit receives the point.
    Visual* CastRay(const Vector& from, const Vector& to, Vector& hit, Visual* only);

    int CreateLight(int kind);
    void DestroyLight(int id);
    void SetLightColour(int id, const float colour[4]);
    void SetLightRadius(int id, float radius);
    void SetLightConeAngle(int id, float angle);
    void SetLightTransform(int id, const Matrix& transform);
    void AddLight(RenderKit::Light* light);
    void RemoveLight(RenderKit::Light* light);
    RenderKit::Light* FindLight(int id) const;

    int CreateShadowSource(const Vector& position, float darkness);
    void DestroyShadowSource(int id);
    const std::map<int, ShadowSource>& GetShadowSources() const { return myShadowSources; }

    void SetGroupLighting(int group, const GroupLighting& record);
    GroupLighting GetGroupLighting(int group) const;
    std::size_t GetGroupLightingCount() const { return myGroupLighting.size(); }

    // Draws the scene for a camera view of the kit's renderer (anything else is refused);
    // its kit camera's update must be open.
    void Render(UICamera* camera, bool showHidden, bool shadows);
    // A pass drawn before the scene's atomics in every view (the terrain's); none by default.
    using BackgroundPass = void (*)(Scene& scene, RenderKit::Camera* camera);
    static void SetBackgroundPass(BackgroundPass pass) { ourBackgroundPass = pass; }
    // The same for the Direct3D 9 renderer's views, drawn before the visuals' passes.
    using DxBackgroundPass = void (*)(Scene& scene, DXUIContext& context);
    static void SetDxBackgroundPass(DxBackgroundPass pass) { ourDxBackgroundPass = pass; }
    static DxBackgroundPass GetDxBackgroundPass() { return ourDxBackgroundPass; }
    void RenderShadowCatcher(UICamera* camera);
    // The atomic passes of Render for a kit camera whose update is open, without the stencil
    // shadow pass: a loaded world's own geometry, opaque atomics, transparent ones sorted by
    // their distance, then shadow squares (with shadows) and emitters. Invisible visuals'
    // atomics are drawn only with showHidden.
    void DrawAtomics(RenderKit::Camera* camera, bool showHidden, bool shadows);
    // The process-wide switch that the last drawing set.
    static bool IsShowingHidden() { return ourShowHidden; }

    // The visual log: the placement of every visible visual, the light groups and the
    // shadow sources, appended to out.
    void WriteVisualLog(std::string& out);
    // Replaces out with the blueprint message of the visual, when there is one.
    void WriteBlueprint(int id, std::string& out);
    // The id is the decimal number at the start of the text; without one nothing happens.
    void WriteBlueprintFromText(const std::string& text, std::string& out);
    // Applies a received log to the remote visuals; ids without a remote visual go to
    // missingIds. A log that ends before its counts say is refused before anything moves.
    void ReadVisualLog(const std::string& log, int version, std::vector<int>& missingIds);
    GCPtr<Visual> CreateRemoteVisuals(const std::string& message);
    void ClearRemoteMarks();
    void RemoveUnmarkedRemotes();
    void EraseRemoteVisuals();
    void SetVisualGroupOffset(int mask, const Vector& offset);
    std::size_t GetRemoteVisualCount() const { return myRemoteVisuals.size(); }
    // The received position of the remote visual that carries the group's root mark (flags bit
    // 0x800); zero until a received log names one, and for groups outside 0 to 15.
    Vector GetRootPosition(int group) const
    {
        return group >= 0 && group < kRootGroupCount ? myRootPositions[group] : Vector(0, 0, 0);
    }

    const std::vector<Visual*>& GetVisuals() const { return myVisuals; }
    const std::vector<RenderKit::Atomic*>& GetOpaqueAtomics() const { return myOpaqueAtomics; }
    const std::vector<RenderKit::Atomic*>& GetTransparentAtomics() const { return myTransparentAtomics; }
    const std::vector<RenderKit::Atomic*>& GetEmitterAtomics() const { return myEmitterAtomics; }
    const std::vector<RenderKit::Atomic*>& GetShadowAtomics() const { return myShadowAtomics; }
    const std::vector<ShadowVolume*>& GetStencilShadowCasters() const { return myStencilShadowCasters; }

private:
    void AddAtomics(RWVisual* visual);
    // The opaque and the sorted transparent atomics of the visuals, culled by the camera.
    void DrawVisualAtomics(RenderKit::Camera* camera, bool showHidden);
    void DestroyLights();
    const GroupLighting& LightGroupOf(const Visual& visual) const;
    Visual* CastRayDx(const Vector& from, const Vector& to, Vector& hit, Visual* only);
    void RenderFixedFunction();

    // Registration does not hold a visual alive: the creators' references do, and a visual
    // leaves the list in its destructor. (Were the list to count, no visual could ever go
    // before its scene, and line visuals rebuilt at every step would pile up.)
    std::vector<Visual*> myVisuals;
    std::unique_ptr<RenderKit::World> myWorld;
    std::unique_ptr<RenderKit::World> mySecondWorld;
    std::vector<RenderKit::Atomic*> myOpaqueAtomics;
    std::vector<RenderKit::Atomic*> myTransparentAtomics;
    std::vector<RenderKit::Atomic*> myEmitterAtomics;
    std::vector<RenderKit::Atomic*> myShadowAtomics;
    std::vector<ShadowVolume*> myStencilShadowCasters;
    std::vector<RenderKit::Camera*> myCameras;
    std::vector<RenderKit::Light*> myLights;
    int myLastLightId = 0;
    std::map<int, RenderKit::Light*> myLightsById;
    // The size that a log or blueprint message must stay below; nothing is allocated for it.
    int myLogBufferSize = 0;
    std::map<int, Vector> myGroupOffsets;
    int myGroupOffsetMask = 0;
    int myLastShadowSourceId = 0;
    std::map<int, ShadowSource> myShadowSources;
    std::vector<GroupLighting> myGroupLighting;
    std::vector<DXVisual*> myDXVisuals;
    std::unique_ptr<BatchedShadowCaster> myBatchedShadowCaster;
    std::array<std::unique_ptr<BatchedMesh>, 3> myBatches;
    std::unique_ptr<DXShadowMap> myShadowMap;
    static constexpr int kRootGroupCount = 16;
    std::array<Vector, kRootGroupCount> myRootPositions{};

    struct RemoteVisual
    {
        GCPtr<Visual> myVisual;
        bool mySeen = false;
    };
    struct RemoteShadowSource
    {
        int myLocalId = 0;
        ShadowSource mySource;
        bool mySeen = false;
    };
    std::map<int, RemoteVisual> myRemoteVisuals;
    std::map<int, RemoteShadowSource> myRemoteShadowSources;

    static Scene* ourActive;
    static inline BackgroundPass ourBackgroundPass = nullptr;
    static inline DxBackgroundPass ourDxBackgroundPass = nullptr;
    static bool ourShowHidden;
};
