// The rendering kit's own small value types. The kit keeps its matrices as rows right, up,
// at and position (points are row vectors), the same layout as the engine's transforms.
#pragma once

#include <cstdint>

namespace RenderKit
{
struct V2d
{
    float x = 0.0f;
    float y = 0.0f;
};

struct V3d
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Matrix
{
    V3d right{1.0f, 0.0f, 0.0f};
    V3d up{0.0f, 1.0f, 0.0f};
    V3d at{0.0f, 0.0f, 1.0f};
    V3d pos{0.0f, 0.0f, 0.0f};
};

struct Rect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct RGBA
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

struct Line
{
    V3d start;
    V3d end;
};

struct Sphere
{
    V3d centre;
    float radius = 0.0f;
};

// Points p with Dot(normal, p) <= distance are inside.
struct Plane
{
    V3d normal;
    float distance = 0.0f;
};

inline V3d operator+(const V3d& a, const V3d& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3d operator-(const V3d& a, const V3d& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3d operator*(const V3d& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(const V3d& a, const V3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3d Cross(const V3d& a, const V3d& b);
V3d Normalised(const V3d& v);

// The point p transformed by m (p.x * right + p.y * up + p.z * at + pos).
V3d TransformPoint(const V3d& p, const Matrix& m);
// The direction v turned by the axes of m (no translation).
V3d TransformVector(const V3d& v, const Matrix& m);
// a followed by b.
Matrix Multiply(const Matrix& a, const Matrix& b);
// The inverse of an affine transform; false (and the identity) when the axes are singular.
bool Invert(const Matrix& m, Matrix& out);
} // namespace RenderKit
