/*
 * Computes tangents by copying the mesh into a temporary device mesh, letting that derive them,
 * and reading them back. The given mesh is written only after the computation succeeds, so a false
 * return leaves its old tangents in place.
 */
#include "Core/RWVisual/MeshWriting.h"

#include "Core/RWVisual/BatchedMesh.h"
#include "Platform/Gpu/Mesh.h"

bool ComputeMeshTangents(VisualMesh& mesh)
{
    const std::size_t count = mesh.myVertices.size();
    if (mesh.myNormals.size() < count || mesh.myUVs.size() < count)
        return false;
    Gpu::Mesh temporary(static_cast<int>(mesh.myIndices.size() / 3), static_cast<int>(count),
                        BatchedMeshDeclaration());
    std::vector<std::uint8_t>& bytes = temporary.LockVertexBuffer();
    for (std::size_t v = 0; v < count; v++)
    {
        // Each vertex takes 48 bytes: position at 0, normal at 12, texture coordinates at 24,
        // tangent at 32.
        WriteVector(&bytes[v * 48], mesh.myVertices[v]);
        WriteVector(&bytes[v * 48 + 12], mesh.myNormals[v]);
        std::memcpy(&bytes[v * 48 + 24], &mesh.myUVs[v], 8);
    }
    std::vector<std::uint16_t>& indices = temporary.LockIndexBuffer();
    for (std::size_t i = 0; i < indices.size(); i++)
        indices[i] = static_cast<std::uint16_t>(mesh.myIndices[i]);
    temporary.Unlock();
    if (!temporary.ComputeTangents())
        return false;
    mesh.myTangents.resize(count);
    for (std::size_t v = 0; v < count; v++)
    {
        float t[3];
        std::memcpy(t, &temporary.GetVertices()[v * 48 + 32], sizeof t);
        mesh.myTangents[v] = Vector(t[0], t[1], t[2]);
    }
    return true;
}
