/*
 * Streams a mesh as four counted arrays, rescales it in place and sums up its triangles. Write and
 * Read must keep the same array order, since the stream carries counts and raw elements but
 * nothing that names an array.
 */
#include "Core/RWVisual/VisualMesh.h"

#include "Core/RWVisual/VisualStream.h"

#include <cmath>

// Arrays travel as raw bytes, so padding or one more member in either type would change the stream
// layout without any other sign.
static_assert(sizeof(Vector) == 12, "a Vector streams as its three floats");
static_assert(sizeof(VisualUV) == 8, "texture coordinates stream as two floats");

IOInterface& VisualMesh::Write(IOInterface& stream, const VisualMesh& mesh)
{
    VisualStream::WriteArray(stream, mesh.myVertices);
    VisualStream::WriteArray(stream, mesh.myNormals);
    VisualStream::WriteArray(stream, mesh.myUVs);
    VisualStream::WriteArray(stream, mesh.myIndices);
    return stream;
}

IOInterface& VisualMesh::Read(IOInterface& stream, VisualMesh& mesh)
{
    std::vector<Vector> vertices;
    std::vector<Vector> normals;
    std::vector<VisualUV> uvs;
    std::vector<std::int32_t> indices;
    VisualStream::ReadArray(stream, vertices, "the mesh vertices");
    VisualStream::ReadArray(stream, normals, "the mesh normals");
    VisualStream::ReadArray(stream, uvs, "the mesh texture coordinates");
    VisualStream::ReadArray(stream, indices, "the mesh indices");
    // Every read that can throw is behind us, and the swaps cannot fail. myTangents is left
    // untouched.
    mesh.myVertices.swap(vertices);
    mesh.myNormals.swap(normals);
    mesh.myUVs.swap(uvs);
    mesh.myIndices.swap(indices);
    return stream;
}

void VisualMesh::Scale(float sx, float sy, float sz)
{
    for (Vector& v : myVertices)
    {
        v.x *= sx;
        v.y *= sy;
        v.z *= sz;
    }
    // Dividing keeps normals perpendicular to the surface. With factors (2, 1, 1), normal (0.6,
    // 0.8, 0) becomes (0.3, 0.8, 0) and tangent (0.8, -0.6, 0) becomes (1.6, -0.6, 0): their dot
    // product is still 0.48 - 0.48 = 0. A zero factor would divide by zero.
    if (sx != 0.0f && sy != 0.0f && sz != 0.0f)
    {
        for (Vector& n : myNormals)
        {
            n.x /= sx;
            n.y /= sy;
            n.z /= sz;
            n.Normalise();
        }
    }
    for (Vector& t : myTangents)
    {
        t.x *= sx;
        t.y *= sy;
        t.z *= sz;
        t.Normalise();
    }
}

double VisualMesh::GetTriangleArea() const
{
    double area = 0.0;
    // Integer division drops an unfinished triangle: 7 indices count as 2.
    const std::size_t triangles = myIndices.size() / 3;
    const auto count = static_cast<std::int64_t>(myVertices.size());
    for (std::size_t t = 0; t < triangles; ++t)
    {
        const std::int32_t ia = myIndices[3 * t];
        const std::int32_t ib = myIndices[3 * t + 1];
        const std::int32_t ic = myIndices[3 * t + 2];
        // An index outside the vertices names no corner: such a triangle has no area.
        if (ia < 0 || ib < 0 || ic < 0 || ia >= count || ib >= count || ic >= count)
            continue;
        const Vector& a = myVertices[ia];
        const Vector& b = myVertices[ib];
        const Vector& c = myVertices[ic];
        Vector ab, bc, ca;
        ab.Cross(a, b);
        bc.Cross(b, c);
        ca.Cross(c, a);
        // For corners (0,0,0), (1,0,0) and (0,1,0) only b x c is non-zero, (0,0,1), so 1 is added
        // for a triangle of area 0.5.
        area += (ab + bc + ca).Length();
    }
    return area;
}
