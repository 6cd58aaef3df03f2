/*
 * Turns a mesh into a closed body that is drawn twice to count in the stencil buffer. Build must
 * run first: it merges equal positions and pairs each edge with the faces on its two sides. For a
 * given light and plane, Extrude rewrites myExtruded and the facing flag of the faces, which the
 * edges read through pointers, and lists the triangles of the body. Render calls Extrude, then
 * joins both position arrays into one vertex list. All of this happens in the mesh's own space;
 * WorldMatrix is handed over only with the drawing.
 */
#include "Core/RWVisual/ShadowVolume.h"

#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

// These two fill the empty side of an edge that has one face. Extrude writes myFacing only in
// myFaces, so their flags never change.
const ShadowVolume::Face ShadowVolume::ourAlwaysLit{Vector(), true, {0, 0, 0}};
const ShadowVolume::Face ShadowVolume::ourAlwaysDark{Vector(), false, {0, 0, 0}};

namespace
{
constexpr std::uint32_t kVolumeColour = 0x01FFFFFF;

// The vertices of the drawing, reused from one drawing to the next.
std::vector<RenderKit::Im3DVertex>& DrawVertices()
{
    static std::vector<RenderKit::Im3DVertex> ourVertices;
    return ourVertices;
}

// The index list of the drawing, reused from one drawing to the next.
std::vector<std::uint16_t>& DrawIndices()
{
    static std::vector<std::uint16_t> ourIndices;
    return ourIndices;
}

// Row vector times the upper 3x3 part; the translation in row 3 is left out, as a direction has no
// place.
Vector TurnDirection(const Vector& v, const Matrix& m)
{
    return Vector(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
} // namespace

void ShadowVolume::Build(const VisualMesh& mesh)
{
    myPositions.clear();
    myExtruded.clear();
    myFaces.clear();
    myEdges.clear();
    myFaceCount = 0;
    const std::size_t n = mesh.myVertices.size();
    if (n <= kMaxPositions)
    {
        std::vector<std::uint16_t> first(n);
        std::map<std::tuple<float, float, float>, std::uint16_t> seen;
        for (std::size_t k = 0; k < n; ++k)
        {
            const Vector& p = mesh.myVertices[k];
            // emplace keeps an entry that is already there, so vertices 0 and 4 at one point both
            // give 0. Without this, triangles that meet at doubled vertices would share no edge.
            first[k] =
                seen.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<std::uint16_t>(k)).first->second;
        }
        // Doubles stay in the array, unreferenced, so the mesh's indices need no renumbering.
        myPositions = mesh.myVertices;
        myExtruded = mesh.myVertices;

        struct Sides
        {
            // -1 means that no face runs along the edge in that direction.
            int a = -1;
            int b = -1;
        };
        std::map<std::pair<std::uint16_t, std::uint16_t>, Sides> edges;
        const std::size_t triangles = mesh.myIndices.size() / 3;
        myFaces.reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t)
        {
            std::uint16_t p[3];
            bool valid = true;
            for (int c = 0; c < 3; ++c)
            {
                const std::int32_t index = mesh.myIndices[3 * t + c];
                valid = valid && index >= 0 && static_cast<std::size_t>(index) < n;
                // Once an index is out of range, valid stays false and first is not read again for
                // this triangle.
                p[c] = valid ? first[index] : 0;
            }
            // Merging can make two corners equal; such a triangle has no area and would give an
            // edge from a position to itself.
            if (!valid || p[0] == p[1] || p[1] == p[2] || p[0] == p[2])
                continue;
            Face face;
            face.myNormal.Cross(myPositions[p[1]] - myPositions[p[0]], myPositions[p[2]] - myPositions[p[0]]);
            std::copy(p, p + 3, face.myIndices);
            const int f = static_cast<int>(myFaces.size());
            myFaces.push_back(face);
            for (int c = 0; c < 3; ++c)
            {
                const std::uint16_t a = p[c];
                const std::uint16_t b = p[(c + 1) % 3];
                Sides& sides = edges[{std::min(a, b), std::max(a, b)}];
                (a < b ? sides.a : sides.b) = f;
            }
        }
        myFaceCount = static_cast<int>(myFaces.size());
        // Edges keep pointers into myFaces, so they are made only after its last push_back could
        // have moved the faces.
        for (const auto& [key, sides] : edges)
        {
            Edge edge;
            edge.myLower = key.first;
            edge.myHigher = key.second;
            if (sides.a < 0)
            {
                // The fixed flags differ, so an open edge passes the silhouette test under any
                // light. Their order makes the side run lower to higher, against the one real
                // face.
                edge.myFaceA = &ourAlwaysLit;
                edge.myFaceB = &ourAlwaysDark;
            }
            else if (sides.b < 0)
            {
                edge.myFaceA = &ourAlwaysDark;
                edge.myFaceB = &ourAlwaysLit;
            }
            else
            {
                edge.myFaceA = &myFaces[sides.a];
                edge.myFaceB = &myFaces[sides.b];
            }
            myEdges.push_back(edge);
        }
    }
    UpdateRadius();
}

// Takes the largest squared length and one root at the end, measured from the mesh's own origin.
// The result depends on myScale, so a later change of scale needs another call. No positions give
// 0.
void ShadowVolume::UpdateRadius()
{
    float largest = 0.0f;
    for (const Vector& p : myPositions)
    {
        Vector scaled;
        Vector::Multiply(scaled, p, myScale);
        largest = std::max(largest, scaled.Dot(scaled));
    }
    myRadius = std::sqrt(largest);
}

// Fills myExtruded and returns the shared index list, which the next Extrude of any volume
// overwrites.
const std::vector<std::uint16_t>& ShadowVolume::Extrude(const Vector& sourcePosition,
                                                        const ShadowPlane& plane)
{
    std::vector<std::uint16_t>& indices = DrawIndices();
    indices.clear();
    const Matrix world = WorldMatrix();
    Matrix inverse = world;
    inverse.Inverse();

    Vector light = TurnDirection(sourcePosition, inverse);
    light.Normalise();
    Vector point = plane.myPoint;
    point *= inverse;
    Matrix transposed = world;
    transposed.Transpose();
    // A normal goes back through the transposed matrix, not the inverse. With x scaled by 2, the
    // world plane x + y = d is 2x + y = d in the mesh's space: (1, 1, 0) must become (2, 1, 0)
    // before normalising.
    Vector normal = TurnDirection(plane.myNormal, transposed);
    normal.Normalise();
    const float d = point.Dot(normal);
    const float across = light.Dot(normal);
    // Scaled so that e.Dot(normal) is 1: adding e * s advances a position by exactly s along the
    // normal. A light parallel to the plane never meets it; e is then zero and nothing moves.
    const Vector e = across != 0.0f ? light * (1.0f / across) : Vector();

    const std::size_t n = myPositions.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // With normal (0, 0, -1), d = 0 and light (0.6, 0, 0.8), e is (-0.75, 0, -1). Position (0,
        // 0, 2) has s = 2 and lands at (-1.5, 0, 0). Positions on the plane or beyond it get s = 0
        // and stay.
        float s = d - myPositions[i].Dot(normal);
        if (s <= 0.0f)
            s = 0.0f;
        myExtruded[i] = myPositions[i] + e * s;
    }
    const auto far = static_cast<std::uint16_t>(n);
    for (Face& face : myFaces)
    {
        // Every flag must be set before the edge loop below compares them.
        face.myFacing = face.myNormal.Dot(e) < 0.0f;
        if (!face.myFacing)
        {
            const std::uint16_t* p = face.myIndices;
            // The face closes one end and its projected copy the other; swapping the last two
            // corners turns the copy the opposite way.
            indices.insert(indices.end(),
                           {p[0], p[1], p[2], static_cast<std::uint16_t>(p[0] + far),
                            static_cast<std::uint16_t>(p[2] + far), static_cast<std::uint16_t>(p[1] + far)});
        }
    }
    for (const Edge& edge : myEdges)
    {
        const bool facingA = edge.myFaceA->myFacing;
        if (facingA == edge.myFaceB->myFacing)
            continue;
        // The side runs against the listed face on this edge, so the body's winding stays
        // consistent. With edge 2-5, n = 8 and myFaceA facing, the triangles are 2, 5, 10 and 5,
        // 13, 10.
        const std::uint16_t a = facingA ? edge.myLower : edge.myHigher;
        const std::uint16_t b = facingA ? edge.myHigher : edge.myLower;
        indices.insert(indices.end(),
                       {a, b, static_cast<std::uint16_t>(a + far), b, static_cast<std::uint16_t>(b + far),
                        static_cast<std::uint16_t>(a + far)});
    }
    return indices;
}

void ShadowVolume::Render(const Vector& sourcePosition, const Vector&, const ShadowPlane& plane)
{
    if (!myEnabled || myPositions.empty())
        return;
    const std::vector<std::uint16_t>& indices = Extrude(sourcePosition, plane);
    if (indices.empty())
        return;
    const std::size_t n = myPositions.size();
    std::vector<RenderKit::Im3DVertex>& vertices = DrawVertices();
    vertices.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i)
    {
        vertices[i] = {{myPositions[i].x, myPositions[i].y, myPositions[i].z}, kVolumeColour, 0.0f, 0.0f};
        // Offset n matches the far offset in Extrude's indices.
        vertices[n + i] = {{myExtruded[i].x, myExtruded[i].y, myExtruded[i].z}, kVolumeColour, 0.0f, 0.0f};
    }
    RenderKit::Matrix world;
    const Matrix w = WorldMatrix();
    world.right = {w.m[0][0], w.m[0][1], w.m[0][2]};
    world.up = {w.m[1][0], w.m[1][1], w.m[1][2]};
    world.at = {w.m[2][0], w.m[2][1], w.m[2][2]};
    world.pos = {w.m[3][0], w.m[3][1], w.m[3][2]};
    const int vertexCount = static_cast<int>(vertices.size());
    const int indexCount = static_cast<int>(indices.size());
    // Faces away from the eye count up, faces toward it count down: what stays non-zero lies
    // inside the volume.
    RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullFront);
    RenderKit::RenderStateSet(RenderKit::kStateStencilPass, RenderKit::kStencilIncrementSaturate);
    RenderKit::Im3DRenderIndexedPrimitive(RenderKit::kPrimitiveTriList, vertices.data(), vertexCount,
                                          indices.data(), indexCount, &world);
    // Counting down comes second because a saturating decrement stops at zero: down then up would
    // leave 1 where up then down leaves 0. Both states stay set on return.
    RenderKit::RenderStateSet(RenderKit::kStateCullMode, RenderKit::kCullBack);
    RenderKit::RenderStateSet(RenderKit::kStateStencilPass, RenderKit::kStencilDecrementSaturate);
    RenderKit::Im3DRenderIndexedPrimitive(RenderKit::kPrimitiveTriList, vertices.data(), vertexCount,
                                          indices.data(), indexCount, &world);
}

Matrix ShadowVolume::WorldMatrix() const
{
    Matrix scaling;
    scaling.m[0][0] = myScale.x;
    scaling.m[1][1] = myScale.y;
    scaling.m[2][2] = myScale.z;
    // The scale is the left factor, so the translation of myTransform is not scaled.
    return scaling * myTransform;
}
