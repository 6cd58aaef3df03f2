/*
 * Keeps visuals' meshes as entries grouped by texture and draws them merged. Add and Remove only
 * queue work in a group's bucket 0; Rebuild carries it out when a draw reaches that bucket, so
 * both draw paths call it before they read the batches. Draw issues one call per merged batch.
 * DrawBackToFront instead sorts the visible entries by distance and copies them from the batches
 * into reusable streams, which are rewritten only when their pieces or the rebuild count change.
 */
#include "Core/RWVisual/BatchedMesh.h"

#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/MergedMeshWriter.h"
#include "Core/RWVisual/MeshWriting.h"

#include <algorithm>
#include <cstring>

// One declaration, built at the first call and shared by all callers. Its offsets must agree with
// the bytes that Rebuild and WriteStream write: the last element starts at 44 and takes 4 bytes,
// which gives the stride of 48.
Gpu::VertexDeclaration* BatchedMeshDeclaration()
{
    static Gpu::VertexDeclaration ourDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                                  {12, Gpu::DeclType::Float3, Gpu::DeclUsage::Normal},
                                                  {24, Gpu::DeclType::Float2, Gpu::DeclUsage::TexCoord},
                                                  {32, Gpu::DeclType::Float3, Gpu::DeclUsage::Tangent},
                                                  {44, Gpu::DeclType::Colour, Gpu::DeclUsage::BlendIndices}});
    return &ourDeclaration;
}

BatchedMesh::~BatchedMesh() = default;

// Queues a scaled copy of the mesh under the visual's texture. The bucket owns the entry once it
// is in myAdditions; the returned pointer is a handle for Remove. Until the insertion has
// succeeded the unique_ptr holds it, so a throw on the way frees it.
BatchedMesh::Entry* BatchedMesh::Add(const VisualMesh& mesh, const Vector& scale, DXVisual* visual)
{
    Gpu::BaseTexture* key = visual->GetTexture().GetD3DTexture();
    auto group = myGroups.find(key);
    if (group == myGroups.end())
    {
        group = myGroups.emplace(key, TextureGroup()).first;
        // The normal map comes from the first visual added with this texture and serves the whole
        // group; those of later visuals are not looked at.
        group->second.myNormalMap = visual->GetNormalMap().GetD3DTexture();
    }
    auto entry = std::make_unique<Entry>();
    entry->myMesh = mesh;
    entry->myMesh.Scale(scale.x, scale.y, scale.z);
    // Tangents that came with the mesh are kept if there is one per vertex; otherwise they are
    // computed from the scaled mesh.
    if (entry->myMesh.myTangents.size() != entry->myMesh.myVertices.size() &&
        !ComputeMeshTangents(entry->myMesh))
        THROW_LOCATED("Failed to compute tangents");
    entry->myVisual = visual;
    entry->myKey = key;
    entry->myOwner = this;
    group->second.myBuckets[0].myAdditions.insert(entry.get());
    return entry.release();
}

void BatchedMesh::Remove(Entry* entry)
{
    // The key saved by Add finds the group, so the entry is still found if its visual has since
    // taken another texture.
    auto group = myGroups.find(entry->myKey);
    if (group != myGroups.end())
        group->second.myBuckets[0].Remove(entry);
}

// Bucket n is drawn with light group n. Add fills bucket 0 alone, so later slots have no batches
// to draw. A slot skipped for its disabled light isn't rebuilt either, and its queued changes
// wait.
void BatchedMesh::Draw(DXUIContext* context, const std::vector<GroupLighting>& lightGroups, bool drawAll)
{
    for (auto& [key, group] : myGroups)
    {
        context->SetBatchTextures(key, group.myNormalMap);
        for (std::size_t slot = 0; slot < kBuckets && slot < lightGroups.size(); slot++)
        {
            if (!drawAll && !lightGroups[slot].myEnabled)
                continue;
            context->ApplyBatchLightGroup(lightGroups[slot]);
            DrawBucket(context, group.myBuckets[slot]);
        }
    }
}

void BatchedMesh::DrawBucket(DXUIContext* context, Bucket& bucket)
{
    Rebuild(bucket);
    context->SetVertexDeclaration(BatchedMeshDeclaration());
    std::array<Gpu::Matrix4, kMaxEntries> worlds{};
    std::array<Gpu::Float4, kMaxEntries> colours{};
    for (auto& batch : bucket.myBatches)
    {
        const int count = static_cast<int>(batch->myVisuals.size());
        for (int k = 0; k < kMaxEntries; k++)
        {
            // The test against count comes first because myVisuals has only count elements, while
            // the loop fills all 32 places.
            if (k < count && batch->myVisuals[k]->IsVisible())
            {
                worlds[k] = ToGpu(batch->myVisuals[k]->GetWorldMatrix());
                const Visual::Colour4 colour = batch->myVisuals[k]->GetColour();
                colours[k] = {colour[0], colour[1], colour[2], colour[3]};
            }
            else
            {
                // A hidden visual's triangles all fall on one point, where nothing is drawn.
                worlds[k] = Gpu::Matrix4{};
                colours[k] = {0.0f, 0.0f, 0.0f, 0.0f};
            }
        }
        context->SetBatchInstances(worlds.data(), colours.data(), count);
        batch->myMesh->DrawSubset(0);
    }
}

void BatchedMesh::DrawBackToFront(DXUIContext* context, const std::vector<GroupLighting>& lightGroups,
                                  const Vector& eye)
{
    // Every entry lies in bucket 0, lit by the first light group.
    if (lightGroups.empty())
        return;
    // One visible entry waiting to be drawn. Its slot is the place within its merged batch, which
    // leads to its visual; the slot it gets in a stream is a different number.
    struct Piece
    {
        double distance;
        Gpu::BaseTexture* key;
        Gpu::BaseTexture* normalMap;
        Bucket::Batch* batch;
        int slot;
        // Its triangles in the batch's indices, and the vertices they name (one block: the
        // vertex-cache order keeps each entry's vertices together).
        int firstIndex;
        int indexCount;
        int firstVertex;
        int vertexCount;
    };
    std::vector<Piece> pieces;
    for (auto& [key, group] : myGroups)
    {
        Bucket& bucket = group.myBuckets[0];
        Rebuild(bucket);
        for (auto& batch : bucket.myBatches)
        {
            const std::vector<std::uint16_t>& indices = batch->myMesh->GetIndices();
            for (std::size_t k = 0; k < batch->myVisuals.size(); k++)
            {
                if (!batch->myVisuals[k]->IsVisible())
                    continue;
                auto [first, count] = batch->myIndexRanges[k];
                // Only whole triangles are kept, so 7 indices become 6. An entry left with none is
                // skipped, because the minimum and maximum below need a non-empty range.
                count -= count % 3;
                if (count <= 0)
                    continue;
                // The lowest and highest index bound the entry's vertex block: indices from 40 to
                // 63 give first vertex 40 and 24 vertices.
                const auto [low, high] =
                    std::minmax_element(indices.begin() + first, indices.begin() + first + count);
                // Distance is measured from the eye to the visual's position, not to its
                // triangles, so each entry is ordered as a whole.
                pieces.push_back({(batch->myVisuals[k]->GetPosition() - eye).Length(), key, group.myNormalMap,
                                  batch.get(), static_cast<int>(k), first, count, *low, *high - *low + 1});
            }
        }
    }
    // Blended over what lies behind them: the farthest first.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.distance > b.distance; });
    context->ApplyBatchLightGroup(lightGroups[0]);
    context->SetVertexDeclaration(BatchedMeshDeclaration());
    // The pieces go out in that order, as many of one texture at a time as one draw takes,
    // copied into a mesh of their own (again only when what goes in changes): a draw blends
    // its triangles in their order, so the picture is that of one draw per piece, for a
    // thirtieth of the draws.
    std::array<Gpu::Matrix4, kMaxEntries> worlds{};
    std::array<Gpu::Float4, kMaxEntries> colours{};
    std::vector<PieceSpan> spans;
    Gpu::BaseTexture* texture = nullptr;
    std::size_t streams = 0;
    for (std::size_t first = 0; first < pieces.size();)
    {
        // A run takes neighbours in the sorted order only, since reaching past a piece of another
        // texture would break the order: textures A, A, B, A make three draws. Seventy small
        // pieces of one texture make runs of 32, 32 and 6. The first piece is accepted whatever
        // its size, so the outer loop always advances.
        std::size_t end = first;
        int vertices = 0;
        int indices = 0;
        while (end < pieces.size() && end - first < static_cast<std::size_t>(kMaxEntries) &&
               pieces[end].key == pieces[first].key &&
               (end == first || (vertices + pieces[end].vertexCount < kMaxVertices &&
                                 indices + pieces[end].indexCount < kMaxIndices)))
        {
            vertices += pieces[end].vertexCount;
            indices += pieces[end].indexCount;
            end++;
        }
        // The test for the first piece is needed because its key could be null, which would equal
        // the initial texture and leave the textures unset.
        if (first == 0 || pieces[first].key != texture)
        {
            context->SetBatchTextures(pieces[first].key, pieces[first].normalMap);
            texture = pieces[first].key;
        }
        // Streams are matched to runs by position, the first run using the first stream, and are
        // added when a frame has more runs than before. The reference below is taken after the
        // growth, which may move the elements.
        if (streams == myStreams.size())
            myStreams.push_back({std::make_unique<Gpu::Mesh>(0, 0, BatchedMeshDeclaration()), 0, {}});
        Stream& stream = myStreams[streams++];
        spans.clear();
        for (std::size_t i = first; i < end; i++)
        {
            const Piece& piece = pieces[i];
            spans.push_back(
                {piece.batch, piece.firstIndex, piece.indexCount, piece.firstVertex, piece.vertexCount});
            // The slot is counted from the start of the run and must match the one WriteStream
            // puts in the vertices, as it selects the matrix and colour.
            const int slot = static_cast<int>(i - first);
            const DXVisual* visual = piece.batch->myVisuals[static_cast<std::size_t>(piece.slot)];
            worlds[static_cast<std::size_t>(slot)] = ToGpu(visual->GetWorldMatrix());
            const Visual::Colour4 colour = visual->GetColour();
            colours[static_cast<std::size_t>(slot)] = {colour[0], colour[1], colour[2], colour[3]};
        }
        // Matrices and colours are sent at every draw and are not compared here, so a visual that
        // moves without changing the order costs no copying. A new stream has no pieces and so is
        // always written at first use.
        if (stream.rebuilds != myRebuilds || stream.pieces != spans)
        {
            WriteStream(*stream.mesh, spans, vertices, indices);
            stream.rebuilds = myRebuilds;
            stream.pieces = spans;
        }
        context->SetBatchInstances(worlds.data(), colours.data(), static_cast<int>(end - first));
        stream.mesh->DrawSubset(0);
        first = end;
    }
}

void BatchedMesh::WriteStream(Gpu::Mesh& stream, const std::vector<PieceSpan>& spans, int vertices,
                              int indices)
{
    constexpr std::size_t kStride = 48;
    stream.Resize(indices / 3, vertices);
    std::uint8_t* vertexOut = stream.LockVertexBuffer().data();
    std::uint16_t* indexOut = stream.LockIndexBuffer().data();
    int base = 0;
    for (std::size_t slot = 0; slot < spans.size(); slot++)
    {
        const PieceSpan& piece = spans[slot];
        const Gpu::Mesh& merged = *piece.batch->myMesh;
        std::memcpy(vertexOut, &merged.GetVertices()[static_cast<std::size_t>(piece.firstVertex) * kStride],
                    static_cast<std::size_t>(piece.vertexCount) * kStride);
        // The copied vertices still carry their slot in the old batch; byte 44 is overwritten with
        // the slot in this stream.
        for (int v = 0; v < piece.vertexCount; v++)
            vertexOut[static_cast<std::size_t>(v) * kStride + 44] = static_cast<std::uint8_t>(slot);
        vertexOut += static_cast<std::size_t>(piece.vertexCount) * kStride;
        const std::uint16_t* from = &merged.GetIndices()[static_cast<std::size_t>(piece.firstIndex)];
        // Indices are shifted from the merged mesh to the stream: index 45 in a block starting at
        // 40, with 100 vertices already written, becomes 105.
        for (int k = 0; k < piece.indexCount; k++)
            *indexOut++ = static_cast<std::uint16_t>(from[k] - piece.firstVertex + base);
        base += piece.vertexCount;
    }
    stream.Unlock();
}

void BatchedMesh::Rebuild(Bucket& bucket)
{
    // Counted before the work, because ApplyRemovals and ApplyAdditions empty these sets.
    if (!bucket.myRemovals.empty() || !bucket.myAdditions.empty())
        myRebuilds++;
    // Removals go first: the survivors of a dissolved batch return to myAdditions, and
    // ApplyAdditions below merges them again in the same pass.
    bucket.ApplyRemovals(__FILE__, __LINE__, "Mesh not found in buckets.");
    auto sizes = [](const Entry& entry)
    { return std::pair(entry.myMesh.myVertices.size(), entry.myMesh.myIndices.size()); };
    auto build = [](const std::vector<Entry*>& taken, std::size_t vertices, std::size_t indices)
    {
        // Checked for all taken entries before writing, since tangents are read below without a
        // bounds test. Missing normals and texture coordinates get defaults instead.
        for (Entry* entry : taken)
            if (entry->myMesh.myTangents.size() < entry->myMesh.myVertices.size())
                THROW_LOCATED("Missing mesh tangents");
        MergedMeshWriter writer(vertices, indices, BatchedMeshDeclaration());
        for (std::size_t k = 0; k < taken.size(); k++)
        {
            const VisualMesh& mesh = taken[k]->myMesh;
            for (std::size_t v = 0; v < mesh.myVertices.size(); v++)
            {
                std::uint8_t* vertex = writer.Vertex(v);
                WriteVector(vertex, mesh.myVertices[v]);
                WriteVector(vertex + 12, v < mesh.myNormals.size() ? mesh.myNormals[v] : Vector(0, 1, 0));
                const VisualUV uv = v < mesh.myUVs.size() ? mesh.myUVs[v] : VisualUV();
                std::memcpy(vertex + 24, &uv, 8);
                WriteVector(vertex + 32, mesh.myTangents[v]);
                // k follows the order of taken, in which ApplyAdditions also fills myVisuals, so
                // the slot byte finds the right visual's matrix.
                vertex[44] = static_cast<std::uint8_t>(k);
            }
            writer.EndEntry(mesh.myIndices, mesh.myVertices.size());
        }
        return writer.Finish();
    };
    bucket.ApplyAdditions(kMaxEntries, kMaxVertices, kMaxIndices, sizes, build);
}

// Reports the batches as the last rebuild left them, without applying queued changes; an unknown
// texture gives an empty list.
std::vector<int> BatchedMesh::GetBatchSizes(Gpu::BaseTexture* key) const
{
    std::vector<int> sizes;
    auto group = myGroups.find(key);
    if (group != myGroups.end())
        sizes = group->second.myBuckets[0].GetBatchSizes();
    return sizes;
}

int BatchedMesh::GetPendingCount(Gpu::BaseTexture* key) const
{
    auto group = myGroups.find(key);
    return group == myGroups.end() ? 0 : static_cast<int>(group->second.myBuckets[0].myAdditions.size());
}
