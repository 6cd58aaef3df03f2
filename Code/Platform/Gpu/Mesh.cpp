/*
 * Keeps a triangle mesh as processor-side bytes and indices, works on them there and copies them
 * to OpenGL buffers when a draw needs it. Code that changes the arrays sets myDirty, and DrawRange
 * uploads both arrays whole when it finds the flag set. The OpenGL names are tied to the device
 * generation they were made in; after a change of generation DrawRange makes new ones and uploads
 * again. Element positions come from the declaration through OffsetOf, so the geometry methods
 * work with different layouts.
 */
#include "Platform/Gpu/Mesh.h"

#include <algorithm>

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace Gpu
{
namespace
{
struct V3
{
    float x = 0, y = 0, z = 0;
};

// Copies through memcpy because the bytes are not float objects and the offset need not be
// aligned. V3 must stay three plain floats, 12 bytes, to match a Float3 element.
V3 Read3(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    V3 v;
    std::memcpy(&v, &bytes[at], sizeof v);
    return v;
}

void Write3(std::vector<std::uint8_t>& bytes, std::size_t at, const V3& v)
{
    std::memcpy(&bytes[at], &v, sizeof v);
}

int SizeOf(DeclType type)
{
    return type == DeclType::Float2 ? 8 : type == DeclType::Float3 ? 12 : type == DeclType::Float4 ? 16 : 4;
}
} // namespace

// Negative counts become 0, and both arrays start zeroed. The mesh keeps the declaration pointer
// without owning it, so the declaration must outlive the mesh.
Mesh::Mesh(int faceCount, int vertexCount, VertexDeclaration* declaration)
    : myDeclaration(declaration), myVertexCount(std::max(vertexCount, 0))
{
    myVertices.assign(static_cast<std::size_t>(myVertexCount) * declaration->GetStride(), 0);
    myIndices.assign(static_cast<std::size_t>(std::max(faceCount, 0)) * 3, 0);
}

// Bytes that still fit are kept and added ones are zero. Old indices are not checked against a
// smaller vertex count, which is why the caller has to write them anew.
void Mesh::Resize(int faceCount, int vertexCount)
{
    myVertexCount = std::max(vertexCount, 0);
    myVertices.resize(static_cast<std::size_t>(myVertexCount) * myDeclaration->GetStride());
    myIndices.resize(static_cast<std::size_t>(std::max(faceCount, 0)) * 3);
    myDirty = true;
}

Mesh::~Mesh()
{
    // Names from an earlier generation are not deleted, since the same numbers may by now belong
    // to other objects.
    if (myArray && myGeneration == Device::GetGeneration() && GetDevice())
    {
        glDeleteVertexArrays(1, &myArray);
        glDeleteBuffers(1, &myVertexBuffer);
        glDeleteBuffers(1, &myIndexBuffer);
    }
}

int Mesh::OffsetOf(DeclUsage usage) const
{
    for (const VertexElement& element : myDeclaration->GetElements())
        if (element.usage == usage)
            return element.offset;
    return -1;
}

// Records each directed edge with its face, then looks up the reverse of each edge, because two
// faces of the same winding run along a shared edge in opposite directions. For faces (0,1,2) and
// (2,1,3), edge 1-2 of face 0 finds 2-1 of face 1, so entry 1 becomes 1 and entry 3 becomes 0. If
// several faces have the same directed edge, the last one is found.
std::vector<std::uint32_t> Mesh::GenerateAdjacency(float epsilon) const
{
    const std::size_t faces = myIndices.size() / 3;
    std::vector<std::uint32_t> adjacency(faces * 3, 0xFFFFFFFFu);
    const int positionAt = OffsetOf(DeclUsage::Position);
    // With an epsilon, vertices at one position count as one.
    std::vector<std::uint32_t> canonical(static_cast<std::size_t>(myVertexCount));
    std::map<std::tuple<float, float, float>, std::uint32_t> byPosition;
    for (int v = 0; v < myVertexCount; v++)
    {
        canonical[v] = static_cast<std::uint32_t>(v);
        if (epsilon >= 0.0f && positionAt >= 0)
        {
            const V3 p = Read3(myVertices, static_cast<std::size_t>(v) * GetStride() + positionAt);
            // emplace keeps an existing entry, so vertices at exactly equal coordinates take the
            // lowest vertex number among them. Only the sign of epsilon matters, not its size.
            canonical[v] = byPosition.emplace(std::make_tuple(p.x, p.y, p.z), v).first->second;
        }
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> edgeFace;
    auto corner = [&](std::size_t f, int c)
    {
        const std::uint16_t index = myIndices[f * 3 + c];
        // An index beyond the vertices stands for itself, which keeps the look-up inside
        // canonical.
        return index < canonical.size() ? canonical[index] : index;
    };
    for (std::size_t f = 0; f < faces; f++)
        for (int c = 0; c < 3; c++)
            edgeFace[{corner(f, c), corner(f, (c + 1) % 3)}] = static_cast<std::uint32_t>(f);
    for (std::size_t f = 0; f < faces; f++)
        for (int c = 0; c < 3; c++)
        {
            auto found = edgeFace.find({corner(f, (c + 1) % 3), corner(f, c)});
            // A face with a repeated corner has an edge that is its own reverse; the test keeps it
            // from becoming its own neighbour.
            if (found != edgeFace.end() && found->second != f)
                adjacency[f * 3 + c] = found->second;
        }
    return adjacency;
}

bool Mesh::OptimizeInplace(const std::vector<std::uint32_t>& adjacency)
{
    // Both checks come before the first write, so a refusal leaves indices and vertices as they
    // were.
    if (adjacency.size() != myIndices.size())
        return false;
    for (std::uint16_t index : myIndices)
        if (index >= myVertexCount)
            return false;
    const std::size_t stride = static_cast<std::size_t>(GetStride());
    std::vector<int> newIndex(static_cast<std::size_t>(myVertexCount), -1);
    std::vector<std::uint8_t> vertices(myVertices.size());
    int next = 0;
    auto place = [&](int old)
    {
        newIndex[old] = next;
        std::memcpy(&vertices[next * stride], &myVertices[old * stride], stride);
        next++;
    };
    // Vertices get new numbers as the index list first meets them. With four vertices and indices
    // 3, 1, 2 the list becomes 0, 1, 2.
    for (std::uint16_t& index : myIndices)
    {
        if (newIndex[index] < 0)
            place(index);
        index = static_cast<std::uint16_t>(newIndex[index]);
    }
    // Vertices that no triangle uses go to the end, so the vertex count stays valid and no data is
    // lost; in the example above, old vertex 0 becomes 3.
    for (int v = 0; v < myVertexCount; v++)
        if (newIndex[v] < 0)
            place(v);
    myVertices = std::move(vertices);
    myDirty = true;
    return true;
}

bool Mesh::ComputeTangents()
{
    const int p = OffsetOf(DeclUsage::Position);
    const int n = OffsetOf(DeclUsage::Normal);
    const int t = OffsetOf(DeclUsage::TexCoord);
    const int g = OffsetOf(DeclUsage::Tangent);
    if (p < 0 || n < 0 || t < 0 || g < 0)
        return false;
    const std::size_t stride = static_cast<std::size_t>(GetStride());
    std::vector<V3> sums(static_cast<std::size_t>(myVertexCount));
    for (std::size_t f = 0; f + 2 < myIndices.size(); f += 3)
    {
        const std::uint16_t i[3] = {myIndices[f], myIndices[f + 1], myIndices[f + 2]};
        // Tangents are written only in the later loop, so returning here leaves the vertex bytes
        // unchanged.
        if (i[0] >= myVertexCount || i[1] >= myVertexCount || i[2] >= myVertexCount)
            return false;
        V3 pos[3];
        float uv[3][2];
        for (int c = 0; c < 3; c++)
        {
            pos[c] = Read3(myVertices, i[c] * stride + p);
            std::memcpy(uv[c], &myVertices[i[c] * stride + t], sizeof uv[c]);
        }
        const V3 e1{pos[1].x - pos[0].x, pos[1].y - pos[0].y, pos[1].z - pos[0].z};
        const V3 e2{pos[2].x - pos[0].x, pos[2].y - pos[0].y, pos[2].z - pos[0].z};
        const float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
        const float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
        // Twice the signed area of the triangle in texture space. Near zero there is no direction
        // of growing u to solve for, and the division would blow up, so the triangle adds nothing.
        const float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f)
            continue;
        const float r = 1.0f / det;
        // Edges (2,0,0) and (0,2,0) with texture steps (1,0) and (0,1) give det 1 and tangent
        // (2,0,0). The sum is not normalised per triangle, so a triangle with more distance per
        // unit of u weighs more.
        const V3 tangent{(e1.x * dv2 - e2.x * dv1) * r, (e1.y * dv2 - e2.y * dv1) * r,
                         (e1.z * dv2 - e2.z * dv1) * r};
        for (std::uint16_t index : i)
        {
            sums[index].x += tangent.x;
            sums[index].y += tangent.y;
            sums[index].z += tangent.z;
        }
    }
    for (int v = 0; v < myVertexCount; v++)
    {
        const V3 normal = Read3(myVertices, v * stride + n);
        V3 tangent = sums[v];
        // Taking away the part along the normal leaves a perpendicular vector, provided that the
        // normal has unit length.
        const float along = tangent.x * normal.x + tangent.y * normal.y + tangent.z * normal.z;
        tangent = {tangent.x - normal.x * along, tangent.y - normal.y * along, tangent.z - normal.z * along};
        float length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
        if (length <= 1e-12f)
        {
            // No texture gradient here: any direction across the normal serves.
            tangent =
                std::fabs(normal.x) < 0.9f ? V3{0.0f, normal.z, -normal.y} : V3{-normal.z, 0.0f, normal.x};
            length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
            if (length <= 1e-12f)
                tangent = {1.0f, 0.0f, 0.0f}, length = 1.0f;
        }
        Write3(myVertices, v * stride + g, {tangent.x / length, tangent.y / length, tangent.z / length});
    }
    myDirty = true;
    return true;
}

std::unique_ptr<Mesh> Mesh::Clone(VertexDeclaration* declaration) const
{
    auto copy = std::make_unique<Mesh>(GetFaceCount(), myVertexCount, declaration);
    copy->myIndices = myIndices;
    const std::size_t from = static_cast<std::size_t>(GetStride());
    const std::size_t to = static_cast<std::size_t>(declaration->GetStride());
    for (const VertexElement& element : declaration->GetElements())
    {
        // Elements are matched by usage, not by position in the list. The copy starts zeroed, so
        // those this layout lacks stay zero.
        const int source = OffsetOf(element.usage);
        if (source < 0)
            continue;
        for (int v = 0; v < myVertexCount; v++)
            std::memcpy(&copy->myVertices[v * to + element.offset], &myVertices[v * from + source],
                        static_cast<std::size_t>(SizeOf(element.type)));
    }
    return copy;
}

void Mesh::DrawSubset(int subset)
{
    if (subset == 0)
        DrawRange(0, static_cast<int>(myIndices.size()));
}

void Mesh::DrawRange(int firstIndex, int indexCount)
{
    Device* device = GetDevice();
    const int total = static_cast<int>(myIndices.size());
    // The start is clamped first so that total - firstIndex cannot be negative. With 12 indices, a
    // start of 9 and a count of 6 draw 3; a start of 20 draws nothing.
    firstIndex = std::clamp(firstIndex, 0, total);
    indexCount = std::clamp(indexCount, 0, total - firstIndex);
    if (!device || indexCount == 0)
        return;
    if (!myArray || myGeneration != Device::GetGeneration())
    {
        glGenVertexArrays(1, &myArray);
        glGenBuffers(1, &myVertexBuffer);
        glGenBuffers(1, &myIndexBuffer);
        myGeneration = Device::GetGeneration();
        // New buffers are empty, so the data must be uploaded even if it has not changed.
        myDirty = true;
    }
    if (myDirty)
    {
        // The vertex array has to be bound first, because it records the element buffer binding;
        // otherwise the index buffer would be attached to whichever array was bound before.
        glBindVertexArray(myArray);
        glBindBuffer(GL_ARRAY_BUFFER, myVertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(myVertices.size()), myVertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, myIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(myIndices.size() * 2), myIndices.data(),
                     GL_STATIC_DRAW);
        myDirty = false;
    }
    device->DrawIndexedTriangles(myArray, myVertexBuffer, myIndexBuffer, myDeclaration, indexCount,
                                 firstIndex);
}
} // namespace Gpu
