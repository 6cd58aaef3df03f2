// Indexed triangle meshes of the device: vertex bytes in one declaration's layout and 16-bit
// indices, written by the processor and uploaded when they are first drawn after a change.
// One subset (0) covers every triangle.
#pragma once

#include "Platform/Gpu/Gpu.h"

#include <cstdint>
#include <vector>

namespace Gpu
{
class Mesh
{
public:
    Mesh(int faceCount, int vertexCount, VertexDeclaration* declaration);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    int GetFaceCount() const { return static_cast<int>(myIndices.size() / 3); }
    int GetVertexCount() const { return myVertexCount; }
    int GetStride() const { return myDeclaration->GetStride(); }
    VertexDeclaration* GetDeclaration() const { return myDeclaration; }

    // Room for that many faces and vertices, for a mesh written anew for each drawing; the
    // bytes are then to be written, and the mesh unlocked.
    void Resize(int faceCount, int vertexCount);
    // Rewrite the bytes (their size stays), then unlock.
    std::vector<std::uint8_t>& LockVertexBuffer() { return myVertices; }
    std::vector<std::uint16_t>& LockIndexBuffer() { return myIndices; }
    void Unlock() { myDirty = true; }
    const std::vector<std::uint8_t>& GetVertices() const { return myVertices; }
    const std::vector<std::uint16_t>& GetIndices() const { return myIndices; }

    // Three neighbouring faces per face (0xFFFFFFFF at an open edge); faces meet at an edge
    // whose two corners are the same vertices, or vertices at the same position when epsilon
    // is not negative.
    std::vector<std::uint32_t> GenerateAdjacency(float epsilon) const;
    // Reorders the vertices by their first use in the index list, so that neighbouring
    // triangles read neighbouring vertices. False, with nothing changed, when an index names
    // no vertex or the adjacency does not fit the faces.
    bool OptimizeInplace(const std::vector<std::uint32_t>& adjacency);
    // Per-vertex tangents from the positions and the texture coordinates of the triangles,
    // written to the tangent element: the direction of growing u, made perpendicular to the
    // normal. False when the layout lacks a position, normal, texture or tangent element.
    bool ComputeTangents();
    // A copy in another layout: the elements both layouts have are carried over.
    std::unique_ptr<Mesh> Clone(VertexDeclaration* declaration) const;

    void DrawSubset(int subset);
    // Part of subset 0: the triangles of indexCount indices from the firstIndex-th on (a range
    // outside the indices draws what lies inside them).
    void DrawRange(int firstIndex, int indexCount);

    // Element lookup for writers: the offset of a usage in the layout, or -1.
    int OffsetOf(DeclUsage usage) const;

private:
    VertexDeclaration* myDeclaration;
    int myVertexCount;
    std::vector<std::uint8_t> myVertices;
    std::vector<std::uint16_t> myIndices;
    bool myDirty = true;
    unsigned int myGeneration = 0;
    unsigned int myArray = 0;
    unsigned int myVertexBuffer = 0;
    unsigned int myIndexBuffer = 0;
};
} // namespace Gpu
