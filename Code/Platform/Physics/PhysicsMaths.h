// Small vector, quaternion and tensor helpers of the physics backend.
#pragma once

#include "Platform/Physics/Physics.h"

#include <cmath>

namespace Physics
{
inline Vec3 Add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 Scale(const Vec3& a, double f)
{
    return Vec3{a.x * f, a.y * f, a.z * f};
}
inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}
// A zero vector stays zero.
inline Vec3 Normalised(const Vec3& a)
{
    double length = Length(a);
    return length > 0.0 ? Scale(a, 1.0 / length) : a;
}
// The point of the triangle nearest to p (Ericson's closest-point regions).
inline Vec3 NearestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    Vec3 ab = Sub(b, a);
    Vec3 ac = Sub(c, a);
    Vec3 ap = Sub(p, a);
    double d1 = Dot(ab, ap);
    double d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    Vec3 bp = Sub(p, b);
    double d3 = Dot(ab, bp);
    double d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return Add(a, Scale(ab, d1 / (d1 - d3)));
    Vec3 cp = Sub(p, c);
    double d5 = Dot(ab, cp);
    double d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return Add(a, Scale(ac, d2 / (d2 - d6)));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return Add(b, Scale(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    double denominator = 1.0 / (va + vb + vc);
    return Add(a, Add(Scale(ab, vb * denominator), Scale(ac, vc * denominator)));
}
// The Hamilton product: b applied first, then a.
inline Quat Multiply(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Quat Conjugate(const Quat& q)
{
    return Quat{q.w, -q.x, -q.y, -q.z};
}
inline Quat Normalised(const Quat& q)
{
    double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length <= 0.0)
        return Quat{};
    return Quat{q.w / length, q.x / length, q.y / length, q.z / length};
}
inline Vec3 Rotate(const Quat& q, const Vec3& v)
{
    Vec3 u{q.x, q.y, q.z};
    return Add(Add(Scale(v, 2.0 * q.w * q.w - 1.0), Scale(Cross(u, v), 2.0 * q.w)),
               Scale(u, 2.0 * Dot(u, v)));
}
// Placement of a frame given relative to a parent placed at parent.
inline Pose Compose(const Pose& parent, const Pose& child)
{
    return Pose{Add(parent.position, Rotate(parent.rotation, child.position)),
                Normalised(Multiply(parent.rotation, child.rotation))};
}
// The rotation matrix of q, m[i][j] being row i, column j, for column vectors.
inline void ToMatrix(const Quat& q, double m[3][3])
{
    const Vec3 axes[3] = {Rotate(q, Vec3{1, 0, 0}), Rotate(q, Vec3{0, 1, 0}), Rotate(q, Vec3{0, 0, 1})};
    for (int j = 0; j < 3; j++)
    {
        m[0][j] = axes[j].x;
        m[1][j] = axes[j].y;
        m[2][j] = axes[j].z;
    }
}
// out = R in R^T.
inline void RotateTensor(const Quat& q, const double in[3][3], double out[3][3])
{
    double r[3][3];
    ToMatrix(q, r);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
        {
            double sum = 0.0;
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    sum += r[i][k] * in[k][l] * r[j][l];
            out[i][j] = sum;
        }
}
// The inertia that a mass at offset c adds about the origin.
inline void ParallelAxis(const Vec3& c, double mass, double out[3][3])
{
    const double v[3] = {c.x, c.y, c.z};
    double square = Dot(c, c);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = mass * ((i == j ? square : 0.0) - v[i] * v[j]);
}
} // namespace Physics
