// The kit's own drawing of an atomic: its triangles through immediate 3D into the camera
// whose update is open, coloured by their materials and lit by the lights of the atomic's
// world (drawn at full brightness when that world has no light).
#pragma once

#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Immediate.h"

#include <vector>

namespace RenderKit
{
// False when nothing could be drawn (no geometry, no open camera update).
bool DrawAtomic(Atomic& atomic);

// The vertices DrawAtomic hands to immediate 3D for the triangles of one material.
std::vector<Im3DVertex> BuildAtomicVertices(const Atomic& atomic, int material);
} // namespace RenderKit
