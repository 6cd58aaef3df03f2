// Telling a convex hull that is a rectangular box from other hulls, so that it can collide as
// a box: the library's box colliders are exact and several times faster than any collider of
// meshes or of general convex shapes.
#pragma once

#include "Platform/Physics/Physics.h"

#include <vector>

namespace Physics
{
struct BoxForm
{
    Vec3 myEdges;
    // Where the box's centre and axes lie in the hull's frame; the identity for the corners of a
    // box centred on the frame and lined up with it.
    Pose myPlacement;
};

// True, with the box, when the hull (its vertices and triangles, counter-clockwise seen from
// outside) is a box: eight vertices on the corners of a rectangular box, within a
// hundred-thousandth of its diagonal (and the rounding of floats as far from the origin).
bool FindBoxForm(const std::vector<Vec3>& points, const std::vector<std::vector<unsigned>>& faces,
                 BoxForm& box);
} // namespace Physics
