/*
 * Does the kit's vector and matrix arithmetic, with points as row vectors to the left of the
 * matrix. Multiply and Invert are built on the transform functions, so they follow the same row
 * convention.
 */
#include "Platform/RenderKit/KitTypes.h"

#include <cmath>

namespace RenderKit
{
V3d Cross(const V3d& a, const V3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

V3d Normalised(const V3d& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A zero vector comes back unchanged instead of being divided by zero.
    if (length <= 0.0f)
        return v;
    return v * (1.0f / length);
}

V3d TransformVector(const V3d& v, const Matrix& m)
{
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

V3d TransformPoint(const V3d& p, const Matrix& m)
{
    return TransformVector(p, m) + m.pos;
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    return {TransformVector(a.right, b), TransformVector(a.up, b), TransformVector(a.at, b),
            TransformPoint(a.pos, b)};
}

bool Invert(const Matrix& m, Matrix& out)
{
    // Rows r, u, a: the inverse of the 3x3 part has the columns (u x a, a x r, r x u) / det.
    const V3d c0 = Cross(m.up, m.at);
    const V3d c1 = Cross(m.at, m.right);
    const V3d c2 = Cross(m.right, m.up);
    const float determinant = Dot(m.right, c0);
    if (determinant == 0.0f || !std::isfinite(determinant))
    {
        out = Matrix{};
        return false;
    }
    const float k = 1.0f / determinant;
    out.right = {c0.x * k, c1.x * k, c2.x * k};
    out.up = {c0.y * k, c1.y * k, c2.y * k};
    out.at = {c0.z * k, c1.z * k, c2.z * k};
    // Undoing q = p * axes + pos gives p = q * inverse - pos * inverse, so the three axes of out
    // must be set first.
    out.pos = TransformVector(m.pos, out) * -1.0f;
    return true;
}
} // namespace RenderKit
