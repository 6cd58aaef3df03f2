// Physics shape files (".ipf"): "ipf", a 16-bit version, a 16-bit shape type (0 convex
// hull, 1 triangle soup), a 32-bit point count and that many points of three 32-bit
// floats, all little-endian.
#pragma once

#include "Core/Geometry/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

// A shape is named without it; the loaders append it.
inline constexpr const char* kShapeFileExtension = ".ipf";
inline constexpr std::uint16_t kShapeConvexHull = 0;
inline constexpr std::uint16_t kShapeTriangleSoup = 1;
// Replaces the points with the file's, each multiplied by the scale per axis, and returns
// the shape type. A file that cannot be opened ("Can't find file %s") and a file shorter
// than its count are refused with an Exception naming it; the points are then unchanged.
std::uint16_t ReadShapeFile(const std::string& path, const Vector& scale, std::vector<Vector>& points);

// As ReadShapeFile, for a user of one shape type: a file of another type is refused, and so is a
// hull without points, with an Exception naming the file.
void ReadShapeFileOfType(const std::string& path, const Vector& scale, std::uint16_t wanted,
                         std::vector<Vector>& points);

// Writes the points unscaled; false when the file cannot be made.
bool WriteShapeFile(const std::string& path, const std::vector<Vector>& points, int shapeType);
