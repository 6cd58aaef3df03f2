// The kit's own drawing of an atomic into the camera whose update is open: its geometry
// stays in GPU buffers (uploaded again only after the geometry is unlocked, or every drawing
// while it morphs), placed by the atomic's frame, coloured by its materials, lit per vertex
// by the ambient, directional and point lights of the atomic's world (at full brightness
// when that world has none), textured and fogged as the render states say.
#pragma once

#include "Platform/RenderKit/Atomic.h"

namespace RenderKit
{
// False when nothing could be drawn (no geometry, no open camera update).
bool DrawAtomic(Atomic& atomic);
} // namespace RenderKit
