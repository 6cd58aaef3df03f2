/*
 * Packs the entries of a batch into one mesh. Fill an entry's vertices through Vertex, then call
 * EndEntry, which advances the start that Vertex counts from; call Finish after the last entry.
 */
#include "Core/RWVisual/MergedMeshWriter.h"

#include "Core/RWVisual/Located.h"

MergedMeshWriter::MergedMeshWriter(std::size_t vertices, std::size_t indices,
                                   Gpu::VertexDeclaration* declaration)
    : myMesh(static_cast<int>(indices / 3), static_cast<int>(vertices), declaration),
      myStride(static_cast<std::size_t>(declaration->GetStride()))
{
    myMesh.LockIndexBuffer().resize(indices);
}

std::uint8_t* MergedMeshWriter::Vertex(std::size_t v)
{
    return &myMesh.LockVertexBuffer()[(myVertexAt + v) * myStride];
}

void MergedMeshWriter::EndEntry(const std::vector<std::int32_t>& indices, std::size_t vertexCount)
{
    std::vector<std::uint16_t>& out = myMesh.LockIndexBuffer();
    // After an entry of 4 vertices, the next one's indices 0, 1, 2 become 4, 5, 6.
    for (std::int32_t index : indices)
        out[myIndexAt++] = static_cast<std::uint16_t>(index + static_cast<std::int32_t>(myVertexAt));
    myVertexAt += vertexCount;
}

std::unique_ptr<Gpu::Mesh> MergedMeshWriter::Finish()
{
    myMesh.Unlock();
    if (!myMesh.OptimizeInplace(myMesh.GenerateAdjacency(0.0f)))
        THROW_LOCATED("Error in mesh data building shadow-caster");
    return myMesh.Clone(myMesh.GetDeclaration());
}
