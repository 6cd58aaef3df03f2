// The stencil shadow volume of a kit visual: the visual's shape as shared positions,
// faces and edges; every drawing projects the positions onto a receiving plane along the
// light and closes the volume with the silhouette edges.
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/VisualMesh.h"

#include <cstdint>
#include <vector>

struct ShadowPlane
{
    Vector myPoint;
    Vector myNormal;
    float myExtent = 0.0f; // carried, not used
};

class ShadowVolume
{
public:
    struct Face
    {
        Vector myNormal; // (p1 - p0) x (p2 - p0), not normalised
        bool myFacing = false;
        std::uint16_t myIndices[3] = {0, 0, 0};
    };

    struct Edge
    {
        const Face* myFaceA = nullptr; // runs from the lower to the higher index
        const Face* myFaceB = nullptr; // runs from the higher to the lower index
        std::uint16_t myLower = 0xFFFF;
        std::uint16_t myHigher = 0xFFFF;
    };

    // Indices are 16 bits wide and a drawing uses twice the positions.
    static constexpr std::size_t kMaxPositions = 32767;

    ShadowVolume() = default;
    ShadowVolume(const ShadowVolume&) = delete;
    ShadowVolume& operator=(const ShadowVolume&) = delete;

    // A mesh of more than kMaxPositions vertices gives an empty volume, which draws nothing.
    void Build(const VisualMesh& mesh);
    void UpdateRadius();
    // Projects, classifies and draws for a light in the direction of sourcePosition.
    void Render(const Vector& sourcePosition, const Vector& cameraPosition, const ShadowPlane& plane);
    // The projection and the index list of Render without the drawing.
    const std::vector<std::uint16_t>& Extrude(const Vector& sourcePosition, const ShadowPlane& plane);

    const std::vector<Vector>& GetPositions() const { return myPositions; }
    const std::vector<Vector>& GetExtruded() const { return myExtruded; }
    const std::vector<Face>& GetFaces() const { return myFaces; }
    const std::vector<Edge>& GetEdges() const { return myEdges; }
    int GetFaceCount() const { return myFaceCount; }
    float GetRadius() const { return myRadius; }

    Matrix myTransform;
    Vector myScale{1.0f, 1.0f, 1.0f};
    bool myEnabled = true;

    static const Face ourAlwaysLit;
    static const Face ourAlwaysDark;

private:
    // The transform with the scale applied first.
    Matrix WorldMatrix() const;

    std::vector<Vector> myPositions;
    std::vector<Vector> myExtruded; // the second half of the drawn vertices
    std::vector<Face> myFaces;
    std::vector<Edge> myEdges;
    int myFaceCount = 0;
    float myRadius = 0.0f;
};
