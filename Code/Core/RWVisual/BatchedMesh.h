// Draws many small Direct3D 9 visuals with few draw calls: each visual's mesh, scaled and
// with tangents, is kept as an entry; up to 32 entries that share a texture are merged into
// one mesh whose vertices carry their entry's slot, and each merged mesh is drawn once with
// one world matrix and one colour per slot (hidden visuals' slots collapse to nothing). Additions and
// removals wait until the bucket is next drawn.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/BatchBucket.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Platform/Gpu/Mesh.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class DXUIContext;
class DXVisual;

class BatchedMesh;

struct BatchedMeshEntry
{
    VisualMesh myMesh; // scaled, with one tangent per vertex
    DXVisual* myVisual = nullptr;
    Gpu::BaseTexture* myKey = nullptr;
    BatchedMesh* myOwner = nullptr;
};

class BatchedMesh
{
public:
    using Entry = BatchedMeshEntry;
    static constexpr int kMaxEntries = 32;
    static constexpr int kMaxVertices = 64000; // a batch stays below
    static constexpr int kMaxIndices = 64000;
    static constexpr int kBuckets = 16;

    BatchedMesh() = default;
    ~BatchedMesh();
    BatchedMesh(const BatchedMesh&) = delete;
    BatchedMesh& operator=(const BatchedMesh&) = delete;

    // Throws "Failed to compute tangents" when the mesh's tangents cannot be made.
    Entry* Add(const VisualMesh& mesh, const Vector& scale, DXVisual* visual);
    // An entry not merged yet goes now, a merged one at the next draw of its bucket; the caller
    // forgets it now.
    void Remove(Entry* entry);
    // Throws "Mesh not found in buckets.", "Missing mesh tangents" or "Error in mesh data
    // building shadow-caster" when a rebuild fails.
    void Draw(DXUIContext* context, const std::vector<GroupLighting>& lightGroups, bool drawAll);
    // The visible entries the farthest from the eye first, for blending each over what lies
    // behind it (transparent visuals); lit by the first light group.
    void DrawBackToFront(DXUIContext* context, const std::vector<GroupLighting>& lightGroups,
                         const Vector& eye);

    // For tests: the batches of a texture's bucket 0 and their sizes.
    std::vector<int> GetBatchSizes(Gpu::BaseTexture* key) const;
    int GetPendingCount(Gpu::BaseTexture* key) const;

private:
    using Bucket = BatchBucket<Entry>;
    struct TextureGroup
    {
        std::array<Bucket, kBuckets> myBuckets;
        Gpu::BaseTexture* myNormalMap = nullptr;
    };

    void Rebuild(Bucket& bucket);
    void DrawBucket(DXUIContext* context, Bucket& bucket);
    // Where one piece of a batch lies: its triangles in the batch's indices and the block of
    // vertices they name.
    struct PieceSpan
    {
        const Bucket::Batch* batch;
        int firstIndex;
        int indexCount;
        int firstVertex;
        int vertexCount;
        bool operator==(const PieceSpan&) const = default;
    };
    // The pieces' vertices and triangles, one after the other, each vertex with its piece's
    // slot.
    static void WriteStream(Gpu::Mesh& stream, const std::vector<PieceSpan>& spans, int vertices,
                            int indices);
    // A mesh that visible entries are copied into, in their order, for drawing them the
    // farthest first, and what it holds: while the same pieces of unchanged batches go into it
    // in the same order, its bytes stay as they are and are not sent again.
    struct Stream
    {
        std::unique_ptr<Gpu::Mesh> mesh;
        unsigned int rebuilds = 0;
        std::vector<PieceSpan> pieces;
    };

    std::map<Gpu::BaseTexture*, TextureGroup> myGroups;
    // Kept from frame to frame.
    std::vector<Stream> myStreams;
    // Counts the rebuilds that changed a bucket's batches: a batch made anew may take the
    // place in memory of one that went, so a stream's pieces name the same bytes only while
    // this count stays.
    unsigned int myRebuilds = 0;
};

// The 48-byte vertex layout of merged meshes: position, normal, texture coordinate, tangent
// and the slot byte.
Gpu::VertexDeclaration* BatchedMeshDeclaration();
