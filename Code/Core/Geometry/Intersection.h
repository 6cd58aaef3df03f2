// Ray/triangle picking (Moeller and Trumbore) and triangle/box overlap by separating axes
// (Akenine-Moeller).
#pragma once

#include "Core/Geometry/Vector.h"

// 0 for a miss, 1 for a hit on the front face (a, b, c counter-clockwise as seen from the
// origin), -1 for a hit on the back face. On a hit, t is the distance along direction in
// units of its length (negative behind the origin) and u, v are the barycentric weights of
// b and c. On a miss the outputs hold no meaning.
int IntersectRayTriangle(const Vector& origin, const Vector& direction, const Vector& a, const Vector& b,
                         const Vector& c, double& t, double& u, double& v);

// Whether the triangle overlaps the axis-aligned box between the corners; touching counts.
bool IntersectBoxTriangle(const Vector& boxMin, const Vector& boxMax, const Vector& a, const Vector& b,
                          const Vector& c);

bool TriangleBoxOverlap(const Vector& centre, const Vector& halfSize, const Vector triangle[3]);

// Whether the plane normal . p + d = 0 meets the box of the given half sizes centred on the origin.
bool PlaneBoxOverlap(const Vector& normal, float d, const Vector& halfSize);
