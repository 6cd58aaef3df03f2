// Writes the merged mesh of one batch: the entries' vertices one entry after another, each
// entry's indices moved past the vertices of the entries before it. The caller fills each
// vertex's bytes in the declaration's layout, its slot byte included.
#pragma once

#include "Platform/Gpu/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MergedMeshWriter
{
public:
    MergedMeshWriter(std::size_t vertices, std::size_t indices, Gpu::VertexDeclaration* declaration);

    // The bytes of vertex v of the entry being written.
    std::uint8_t* Vertex(std::size_t v);
    // Ends the entry being written: its indices count from its own first vertex.
    void EndEntry(const std::vector<std::int32_t>& indices, std::size_t vertexCount);
    // Orders the vertices for the vertex cache and gives a write-once copy; throws "Error in
    // mesh data building shadow-caster" when the mesh cannot be ordered.
    std::unique_ptr<Gpu::Mesh> Finish();

private:
    Gpu::Mesh myMesh;
    std::size_t myStride;
    std::size_t myVertexAt = 0;
    std::size_t myIndexAt = 0;
};
