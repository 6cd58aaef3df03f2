// The kit geometry of a visual's mesh: its corners, normals and texture coordinates under one
// material, white, lit and textured through the texture path; and the square that shows a
// visual's shadow on the ground, one for all the visuals of a radius.
#pragma once

#include "Core/RWVisual/VisualMesh.h"

#include <memory>
#include <string>

namespace RenderKit
{
class Geometry;
}

// Triangles that name a corner the mesh lacks are left out; throws when the kit cannot hold
// the mesh. The texture's mask is read from the texture's folder; a texture that cannot be
// read leaves the material untextured.
std::shared_ptr<RenderKit::Geometry> MakeKitGeometry(const VisualMesh& mesh, const std::string& texture,
                                                     const std::string& mask);

// The shadow square of the radius, textured with "Shadow" through its mask "ShadowMask".
// Made once and shared while some visual shows it (and made again when the names resolve to
// other files); nothing of it is kept once the last visual lets it go.
std::shared_ptr<RenderKit::Geometry> GetShadowSquare(float radius);
