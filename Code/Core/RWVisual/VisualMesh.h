// An indexed triangle list with per-vertex normals, tangents and texture coordinates: the
// explicit mesh of a blueprint and the output of every shape builder.
#pragma once

#include "Core/Geometry/Vector.h"

#include <cstdint>
#include <vector>

class IOInterface;

struct VisualUV
{
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const VisualUV& other) const = default;
};

class VisualMesh
{
public:
    std::vector<Vector> myVertices;
    std::vector<Vector> myNormals;
    std::vector<Vector> myTangents;
    std::vector<VisualUV> myUVs;
    std::vector<std::int32_t> myIndices;

    // The tangents are no part of the stream form. Reading replaces the other four arrays
    // only when the whole mesh arrived; a stream that ends early throws and leaves the
    // mesh as it was.
    static IOInterface& Write(IOInterface& stream, const VisualMesh& mesh);
    static IOInterface& Read(IOInterface& stream, VisualMesh& mesh);

    // Component-wise scale of the positions; normals follow the inverse scale (unless a
    // factor is 0) and tangents the scale, both renormalised.
    void Scale(float sx, float sy, float sz);
    // The sum over whole triangles of |a x b + b x c + c x a|: twice the geometric area.
    double GetTriangleArea() const;

    // Surfaces of revolution. Bit 1 of faces emits one winding, bit 2 the other.
    void MakeLathe(const std::vector<Vector>& points, const std::vector<Vector>& normals,
                   const std::vector<float>& vs, int segments, const Vector& axis, int faces, float sweep);
    void MakeSphere(float radius, int faces);
    void MakeHemisphere(float radius, int faces);
    void MakeCylinder(float radiusTop, float radiusBottom, float length, int segments, int faces);
    void MakeCapsule(float radius, float length, int steps, int faces);
    void MakeBox(float x, float y, float z);
    // Depth is held to 0..kMaxBlobDepth: each step doubles the profile and the segments.
    void MakeBlob(float lowerBulge, float upperBulge, int depth, float flatness, float asymmetry,
                  float cubosity);

    // Appends 3 * 2^depth points of the cubic curve a, b, c, d (never d itself).
    static void SubdivideBezier(const Vector& a, const Vector& b, const Vector& c, const Vector& d, int depth,
                                std::vector<Vector>& points);
    // A unit cube with the topology of a lathe of that profile, cached per profile length.
    static const VisualMesh& GetLatheCube(int profileLength, int segments);

    static constexpr int kMaxBlobDepth = 6;
};

// Appends a flat-shaded mesh of the convex hull of the source's vertices; texture
// coordinates and tangents come from six box-projection frames with q = p * factor +
// offset. Point sets that enclose no volume add nothing. Always returns true.
bool MakeHullMesh(const VisualMesh& pointSource, VisualMesh& out, const Vector& offset,
                  const Vector& textureFactor);

// Appends one polygon as a fan, its points ordered counter-clockwise about the normal.
void AddConvexPolygon(VisualMesh& mesh, const Vector& normal, const std::vector<Vector>& polygon);
