// What the backend's files share; only they include the library's header.
#pragma once

#include "Platform/Physics/Physics.h"

#include <ode/ode.h>

namespace Physics
{
// Registers the geom class of triangle lists once; its geoms carry their Shape.
void RegisterTriangleListClass();
dGeomID CreateTriangleListGeom(const Shape& shape);

inline Vec3 ToVec3(const dReal* v)
{
    return Vec3{v[0], v[1], v[2]};
}
} // namespace Physics
