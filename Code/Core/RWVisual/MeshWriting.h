// Helpers of the Direct3D 9 renderer's mesh writers.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/VisualMesh.h"

#include <cstdint>
#include <cstring>

inline void WriteVector(std::uint8_t* at, const Vector& v)
{
    const float xyz[3] = {v.x, v.y, v.z};
    std::memcpy(at, xyz, sizeof xyz);
}

// Gives the mesh one tangent per vertex, computed on the device's mesh from its positions,
// normals and texture coordinates. False when they cannot be computed (an index naming no
// vertex, a missing normal or texture coordinate).
bool ComputeMeshTangents(VisualMesh& mesh);
