// Convex hulls as flat-shaded meshes, with box-projected texture coordinates.
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Physics/PhysicsFailure.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 2.0f * 3.1415927f;

// An orthonormal set of axes for one side of the projection box: at is the direction the side
// faces, while right and up give the directions of u and v on it.
struct ProjectionFrame
{
    Vector right, up, at;
};

// In each row right cross up equals at. The order matters for ties, which go to the earlier row: a
// normal leaning equally to +x and +y takes the +x row.
const ProjectionFrame kFrames[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
};

// Gives each vertex of the mesh, including those it held before the hull was added, a texture
// coordinate and tangent from the box side its normal faces most.
void ProjectTextures(VisualMesh& mesh, const Vector& offset, const Vector& factor)
{
    mesh.myUVs.resize(mesh.myVertices.size());
    mesh.myTangents.resize(mesh.myVertices.size());
    for (std::size_t k = 0; k < mesh.myVertices.size(); ++k)
    {
        const Vector normal = k < mesh.myNormals.size() ? mesh.myNormals[k] : Vector();
        // A normal that faces no frame (a zero normal) takes the first.
        int chosen = 0;
        float best = 0.0f;
        for (int f = 0; f < 6; ++f)
        {
            const float along = kFrames[f].at.Dot(normal);
            if (along > best)
            {
                best = along;
                chosen = f;
            }
        }
        const ProjectionFrame& frame = kFrames[chosen];
        Vector q;
        Vector::Multiply(q, mesh.myVertices[k], factor);
        // The offset is added after the factor, so it shifts the texture by the same amount
        // whatever the factor. A q of (2, 3, 5) on the +x side gives u = -5, v = 3.
        q += offset;
        mesh.myUVs[k] = VisualUV{frame.right.Dot(q), frame.up.Dot(q)};
        Vector tangent;
        tangent.Cross(normal, frame.up);
        tangent.Normalise();
        mesh.myTangents[k] = tangent;
    }
}
} // namespace

// Appends one flat face. The points may come in any order, as they are sorted by angle around the
// normal here; fewer than three add nothing. The first two must differ, because their difference
// becomes the in-plane axis a. Each face gets its own vertices, so neighbouring faces keep
// separate normals.
void AddConvexPolygon(VisualMesh& mesh, const Vector& normal, const std::vector<Vector>& polygon)
{
    const std::size_t m = polygon.size();
    if (m < 3)
        return;
    // Taken before the vertices are pushed, so that the indices stay right when the mesh already
    // holds other faces.
    const auto base = static_cast<std::int32_t>(mesh.myVertices.size());
    Vector a = polygon[0] - polygon[1];
    a.Normalise();
    Vector b;
    b.Cross(normal, a);
    std::vector<float> us(m);
    std::vector<float> vs(m);
    for (std::size_t i = 0; i < m; ++i)
    {
        us[i] = a.Dot(polygon[i]);
        vs[i] = b.Dot(polygon[i]);
        mesh.myVertices.push_back(polygon[i]);
        mesh.myNormals.push_back(normal);
    }
    // The point furthest along a is a corner of the polygon, and the others all lie on one side of
    // it, at angles from 90 to 270 degrees.
    std::size_t first = 0;
    for (std::size_t i = 1; i < m; ++i)
    {
        if (us[i] > us[first])
            first = i;
    }
    std::vector<std::size_t> order{first};
    std::vector<bool> used(m, false);
    used[first] = true;
    for (std::size_t placed = 1; placed < m; ++placed)
    {
        std::size_t next = m;
        float nextAngle = 0.0f;
        for (std::size_t i = 0; i < m; ++i)
        {
            if (used[i])
                continue;
            float angle = std::atan2(vs[i] - vs[first], us[i] - us[first]);
            // Without the wrap the order would break at 180 degrees: a point at -135 degrees
            // becomes 225 and so sorts after one at 135.
            if (angle < 0.0f)
                angle += kTwoPi;
            // A next of m means that no candidate has been found yet.
            if (next == m || angle < nextAngle)
            {
                next = i;
                nextAngle = angle;
            }
        }
        used[next] = true;
        order.push_back(next);
    }
    // A fan from the first corner makes m - 2 triangles: four points give (0, 1, 2) and (0, 2, 3)
    // in sorted order.
    for (std::size_t k = 1; k + 1 < m; ++k)
    {
        mesh.myIndices.insert(mesh.myIndices.end(), {base + static_cast<std::int32_t>(order[0]),
                                                     base + static_cast<std::int32_t>(order[k]),
                                                     base + static_cast<std::int32_t>(order[k + 1])});
    }
}

// Appends to out without clearing it. The result is true even when no hull could be made, so
// callers can't tell an empty hull by it.
bool MakeHullMesh(const VisualMesh& pointSource, VisualMesh& out, const Vector& offset,
                  const Vector& textureFactor)
{
    std::vector<Physics::Vec3> points;
    points.reserve(pointSource.myVertices.size());
    for (const Vector& v : pointSource.myVertices)
        points.push_back(Physics::Vec3{v.x, v.y, v.z});
    std::unique_ptr<Physics::Shape> hull;
    try
    {
        hull = Physics::Shape::MakeConvex(points);
    }
    catch (const Exception&)
    {
        // Too few points, or none that enclose a volume: a hull of no faces.
    }
    catch (const Physics::Failure&)
    {
        // The same, where no physics user has put its own handler in place (a program that
        // draws hulls but simulates nothing).
    }
    if (hull)
    {
        const std::vector<Physics::Vec3>& corners = hull->GetHullPoints();
        const std::vector<double>& planes = hull->GetHullPlanes();
        const std::vector<std::vector<unsigned>>& faces = hull->GetHullFaces();
        for (std::size_t f = 0; f < faces.size(); ++f)
        {
            // Each face has four plane numbers, the first three being its normal, so face 2 starts
            // at planes[8].
            const Vector normal(static_cast<float>(planes[4 * f]), static_cast<float>(planes[4 * f + 1]),
                                static_cast<float>(planes[4 * f + 2]));
            std::vector<Vector> polygon;
            for (unsigned index : faces[f])
            {
                const Physics::Vec3& p = corners[index];
                polygon.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y),
                                     static_cast<float>(p.z));
            }
            AddConvexPolygon(out, normal, polygon);
        }
    }
    ProjectTextures(out, offset, textureFactor);
    return true;
}
