/*
 * Draws the shadow volumes of many visuals in merged batches, once per light group. Add builds a
 * volume from the scaled mesh and queues it in bucket 0, and Remove queues or completes its
 * removal there. Draw sets a group's light direction, then DrawBucket brings the bucket up to date
 * through Rebuild and draws each batch with one world matrix per slot. No texture is involved, so
 * all casters share one set of buckets.
 */
#include "Core/RWVisual/BatchedShadowCaster.h"

#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxSettings.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/MergedMeshWriter.h"
#include "Core/RWVisual/MeshWriting.h"

// The offsets must match the writes in Rebuild: position at 0, face normal at 12, slot at 24.
Gpu::VertexDeclaration* ShadowCasterDeclaration()
{
    static Gpu::VertexDeclaration ourDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                                  {12, Gpu::DeclType::Float3, Gpu::DeclUsage::Normal},
                                                  {24, Gpu::DeclType::Colour, Gpu::DeclUsage::BlendIndices}});
    return &ourDeclaration;
}

BatchedShadowCaster::~BatchedShadowCaster() = default;

BatchedShadowCaster::Entry* BatchedShadowCaster::Add(const VisualMesh& mesh, const Vector& scale,
                                                     DXVisual* visual)
{
    // Scaling comes before the volume is built, so its positions and face normals belong to the
    // scaled shape.
    VisualMesh scaled = mesh;
    scaled.Scale(scale.x, scale.y, scale.z);
    auto entry = std::make_unique<Entry>();
    entry->myGeometry = BuildShadowVolumeGeometry(scaled);
    entry->myVisual = visual;
    myBuckets[0].myAdditions.insert(entry.get());
    return entry.release();
}

void BatchedShadowCaster::Remove(Entry* entry)
{
    myBuckets[0].Remove(entry);
}

void BatchedShadowCaster::Draw(DXUIContext* context, const std::vector<GroupLighting>& lightGroups)
{
    for (std::size_t slot = 0; slot < kBuckets && slot < lightGroups.size(); slot++)
    {
        // A disabled light is skipped only when the flag is off; with it on, every light group is
        // drawn.
        if (!DxFlag("show_disabled_light_shadows", true) && !lightGroups[slot].myEnabled)
            continue;
        context->SetShadowLightDirection(lightGroups[slot].myLightDirection);
        DrawBucket(context, myBuckets[slot]);
    }
}

void BatchedShadowCaster::DrawBucket(DXUIContext* context, Bucket& bucket)
{
    Rebuild(bucket);
    context->SetVertexDeclaration(ShadowCasterDeclaration());
    std::array<Gpu::Matrix4, kMaxEntries> worlds{};
    for (auto& batch : bucket.myBatches)
    {
        const int count = static_cast<int>(batch->myVisuals.size());
        // A hidden visual casts nothing: its volume falls on one point.
        for (int k = 0; k < count; k++)
            worlds[k] = batch->myVisuals[k]->IsVisible() ? ToGpu(batch->myVisuals[k]->GetWorldMatrix())
                                                         : Gpu::Matrix4{};
        context->SetShadowWorldMatrices(worlds.data(), count);
        batch->myMesh->DrawSubset(0);
    }
}

void BatchedShadowCaster::Rebuild(Bucket& bucket)
{
    // Removals first, so that what remains of a dissolved batch is merged again by ApplyAdditions
    // below.
    bucket.ApplyRemovals(__FILE__, __LINE__, "Shadow caster not found in buckets.");
    auto sizes = [](const Entry& entry)
    { return std::pair(entry.myGeometry.myPositions.size(), entry.myGeometry.myIndices.size()); };
    auto build = [](const std::vector<Entry*>& taken, std::size_t vertices, std::size_t indices)
    {
        MergedMeshWriter writer(vertices, indices, ShadowCasterDeclaration());
        for (std::size_t k = 0; k < taken.size(); k++)
        {
            const ShadowVolumeGeometry& geometry = taken[k]->myGeometry;
            for (std::size_t v = 0; v < geometry.myPositions.size(); v++)
            {
                std::uint8_t* vertex = writer.Vertex(v);
                WriteVector(vertex, geometry.myPositions[v]);
                // Each three consecutive vertices form a face and share its normal: vertices 3, 4
                // and 5 take normal 1. Vertices past the last face normal get a zero one.
                const std::size_t face = v / 3;
                WriteVector(vertex + 12, face < geometry.myFaceNormals.size() ? geometry.myFaceNormals[face]
                                                                              : Vector(0, 0, 0));
                // The slot equals the entry's place in myVisuals, which DrawBucket uses to fill
                // the matrices.
                vertex[24] = static_cast<std::uint8_t>(k);
            }
            writer.EndEntry(geometry.myIndices, geometry.myPositions.size());
        }
        return writer.Finish();
    };
    bucket.ApplyAdditions(kMaxEntries, kMaxVertices, kMaxIndices, sizes, build);
}
