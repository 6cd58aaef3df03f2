/*
 * Turns a triangle mesh into geometry from which a shader can open shadow volumes. Vertices at the
 * same position are welded first, so neighbours are found even where the mesh stores a vertex
 * twice. Each usable triangle then gets three vertices of its own and registers its edges, and
 * last, edges run in opposite directions by two triangles are joined with flat quads.
 */
#include "Core/RWVisual/DXShadowCaster.h"

#include <map>
#include <tuple>
#include <utility>

namespace
{
// The front face runs along the edge from the lower welded index to the higher, the back face the
// other way; -1 while there is none.
struct ShadowEdge
{
    std::int32_t myFrontFace = -1;
    std::int32_t myFrontCorner = -1;
    std::int32_t myBackFace = -1;
    std::int32_t myBackCorner = -1;
};

struct PositionLess
{
    // Compares exactly: positions that differ in the last bit are not welded, and their triangles
    // count as unconnected.
    bool operator()(const Vector& a, const Vector& b) const
    {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
};

void RegisterEdge(std::map<std::pair<std::int32_t, std::int32_t>, ShadowEdge>& edges, std::int32_t a,
                  std::int32_t b, std::int32_t face, std::int32_t corner)
{
    // The key is sorted, so 2 to 5 and 5 to 2 meet in one record; a later triangle in the same
    // direction replaces the earlier.
    ShadowEdge& edge = edges[{std::min(a, b), std::max(a, b)}];
    if (a < b)
    {
        edge.myFrontFace = face;
        edge.myFrontCorner = corner;
    }
    else
    {
        edge.myBackFace = face;
        edge.myBackCorner = corner;
    }
}
} // namespace

ShadowVolumeGeometry BuildShadowVolumeGeometry(const VisualMesh& mesh)
{
    ShadowVolumeGeometry geometry;
    std::map<Vector, std::int32_t, PositionLess> weld;
    std::vector<Vector> welded;
    std::vector<std::int32_t> weldedOf(mesh.myVertices.size());
    for (std::size_t k = 0; k < mesh.myVertices.size(); ++k)
    {
        auto [it, added] = weld.emplace(mesh.myVertices[k], static_cast<std::int32_t>(welded.size()));
        if (added)
            welded.push_back(mesh.myVertices[k]);
        weldedOf[k] = it->second;
    }

    std::map<std::pair<std::int32_t, std::int32_t>, ShadowEdge> edges;
    const std::size_t triangles = mesh.myIndices.size() / 3;
    const auto vertexCount = static_cast<std::int64_t>(mesh.myVertices.size());
    std::int32_t kept = 0;
    for (std::size_t t = 0; t < triangles; ++t)
    {
        std::int32_t corners[3];
        bool valid = true;
        for (int c = 0; c < 3; ++c)
        {
            const std::int32_t index = mesh.myIndices[3 * t + c];
            valid = valid && index >= 0 && index < vertexCount;
            corners[c] = valid ? weldedOf[index] : -1;
        }
        // Skipped before anything is stored, so kept numbers positions and normals without gaps.
        if (!valid || corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
            continue;
        const Vector& p0 = welded[corners[0]];
        const Vector& p1 = welded[corners[1]];
        const Vector& p2 = welded[corners[2]];
        geometry.myPositions.insert(geometry.myPositions.end(), {p0, p1, p2});
        geometry.myIndices.insert(geometry.myIndices.end(), {3 * kept, 3 * kept + 1, 3 * kept + 2});
        Vector normal;
        normal.Cross(p2 - p0, p1 - p0);
        normal.Normalise();
        geometry.myFaceNormals.push_back(normal);
        RegisterEdge(edges, corners[0], corners[1], kept, 0);
        RegisterEdge(edges, corners[1], corners[2], kept, 1);
        RegisterEdge(edges, corners[2], corners[0], kept, 2);
        ++kept;
    }

    for (const auto& [key, edge] : edges)
    {
        // An edge with one triangle, or with triangles running only one way, gets no quad.
        if (edge.myFrontFace < 0 || edge.myBackFace < 0)
            continue;
        // Face 4 with corner 2 starts at 14 and ends at 12, as the corner after 2 is 0.
        const std::int32_t a0 = 3 * edge.myFrontFace + edge.myFrontCorner;
        const std::int32_t a1 = 3 * edge.myFrontFace + (edge.myFrontCorner + 1) % 3;
        const std::int32_t b0 = 3 * edge.myBackFace + edge.myBackCorner;
        const std::int32_t b1 = 3 * edge.myBackFace + (edge.myBackCorner + 1) % 3;
        // a0 and b1 share the lower end's position, b0 and a1 the higher's, so neither triangle
        // has any area until the two faces' vertices are moved apart.
        geometry.myIndices.insert(geometry.myIndices.end(), {a0, b1, b0, a0, b0, a1});
    }
    return geometry;
}
