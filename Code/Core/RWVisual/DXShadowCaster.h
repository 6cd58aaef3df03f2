// Shadow-volume geometry with zero-area edge quads: every kept triangle has three vertices
// of its own carrying its normal, and the two triangles of each shared edge are joined by
// two degenerate triangles that a shadow-volume effect opens on silhouette edges.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/VisualMesh.h"

#include <cstdint>
#include <vector>

struct ShadowVolumeGeometry
{
    std::vector<Vector> myPositions;   // 3 per kept triangle
    std::vector<Vector> myFaceNormals; // 1 per kept triangle, unit or zero
    std::vector<std::int32_t> myIndices;
};

// The mesh is taken as it is (already scaled); only its positions and indices are read.
// Triangles naming a vertex that does not exist are dropped with the degenerate ones.
ShadowVolumeGeometry BuildShadowVolumeGeometry(const VisualMesh& mesh);
