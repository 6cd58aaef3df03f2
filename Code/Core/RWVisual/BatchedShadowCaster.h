// Draws the stencil shadow volumes of the Direct3D 9 visuals with few draw calls: each
// caster's scaled mesh becomes shadow-volume geometry (zero-area quads on shared edges),
// up to 32 of them are merged into one mesh whose vertices carry their caster's slot, and
// each merged mesh is drawn once per light group with one world matrix per slot. Additions
// and removals wait until the bucket is next drawn.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/BatchBucket.h"
#include "Core/RWVisual/DXShadowCaster.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/Gpu/Mesh.h"

#include <array>
#include <memory>
#include <vector>

class DXUIContext;
class DXVisual;

class BatchedShadowCaster
{
public:
    static constexpr int kMaxEntries = 32;
    static constexpr int kMaxVertices = 32000; // a batch stays below
    static constexpr int kMaxIndices = 32000;
    static constexpr int kBuckets = 16;

    struct Entry
    {
        ShadowVolumeGeometry myGeometry;
        DXVisual* myVisual = nullptr;
    };

    BatchedShadowCaster() = default;
    ~BatchedShadowCaster();
    BatchedShadowCaster(const BatchedShadowCaster&) = delete;
    BatchedShadowCaster& operator=(const BatchedShadowCaster&) = delete;

    Entry* Add(const VisualMesh& mesh, const Vector& scale, DXVisual* visual);
    void Remove(Entry* entry);
    // Reads "show_disabled_light_shadows"; throws "Shadow caster not found in buckets." or
    // "Error in mesh data building shadow-caster" when a rebuild fails.
    void Draw(DXUIContext* context, const std::vector<GroupLighting>& lightGroups);

    // True when no caster is pending or batched: drawing would mark no stencil.
    bool IsEmpty() const
    {
        for (const Bucket& bucket : myBuckets)
            if (!bucket.myAdditions.empty() || !bucket.myBatches.empty())
                return false;
        return true;
    }
    std::vector<int> GetBatchSizes() const { return myBuckets[0].GetBatchSizes(); } // tests
    int GetPendingCount() const { return static_cast<int>(myBuckets[0].myAdditions.size()); }

private:
    using Bucket = BatchBucket<Entry>;

    void Rebuild(Bucket& bucket);
    void DrawBucket(DXUIContext* context, Bucket& bucket);

    std::array<Bucket, kBuckets> myBuckets;
};

// The 28-byte vertex layout of merged shadow meshes: position, face normal, slot byte.
Gpu::VertexDeclaration* ShadowCasterDeclaration();
