#include "Core/Geometry/Quatn.h"

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this distance from a parallel pair the sine of the angle is too small to divide by,
// and a plain blend is as good.
constexpr float kLinearInterpolationLimit = 0.01f;

// Below this, cos(y) of the Euler decomposition no longer separates x from z.
constexpr float kGimbalLockLimit = 0.0016f;
} // namespace

constinit const Quatn Quatn::ourIdentity(1.0f, 0.0f, 0.0f, 0.0f);

Quatn::Quatn(const Vector& euler)
{
    SetEuler(euler.x, euler.y, euler.z);
}

Quatn::Quatn(const Matrix& m)
{
    FromMatrix(m);
}

Quatn operator*(const Quatn& p, const Quatn& q)
{
    const float w = p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z);
    const float x = p.w * q.x + q.w * p.x + (p.z * q.y - p.y * q.z);
    const float y = p.w * q.y + q.w * p.y + (p.x * q.z - p.z * q.x);
    const float z = p.w * q.z + q.w * p.z + (p.y * q.x - p.x * q.y);
    return Quatn(w, x, y, z);
}

Quatn& Quatn::operator*=(const Quatn& q)
{
    *this = *this * q;
    return *this;
}

float Quatn::Length() const
{
    return std::sqrt(w * w + x * x + y * y + z * z);
}

Quatn& Quatn::Normalise()
{
    const float length = Length();
    if (length > 0.0f)
    {
        w /= length;
        x /= length;
        y /= length;
        z /= length;
    }
    return *this;
}

Quatn& Quatn::FromAxisAngle(const Vector& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    w = std::cos(angle * 0.5f);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    return Normalise();
}

Quatn& Quatn::SetEuler(float ex, float ey, float ez)
{
    const float cx = std::cos(ex * 0.5f), sx = std::sin(ex * 0.5f);
    const float cy = std::cos(ey * 0.5f), sy = std::sin(ey * 0.5f);
    const float cz = std::cos(ez * 0.5f), sz = std::sin(ez * 0.5f);
    w = cx * cy * cz + sx * sy * sz;
    x = sx * cy * cz - cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
    return Normalise();
}

void Quatn::GetEuler(float& ex, float& ey, float& ez) const
{
    // R is the column-vector rotation matrix of this quaternion (the transpose of what
    // Matrix::SetRotation writes), so the usual x-y-z static-axes extraction applies.
    const float n = w * w + x * x + y * y + z * z;
    const float s = n > 0.0f ? 2.0f / n : 0.0f;
    const float r00 = 1.0f - s * (y * y + z * z);
    const float r10 = s * (x * y + w * z);
    const float r11 = 1.0f - s * (x * x + z * z);
    const float r12 = s * (y * z - w * x);
    const float r20 = s * (x * z - w * y);
    const float r21 = s * (y * z + w * x);
    const float r22 = 1.0f - s * (x * x + y * y);

    const float cy = std::sqrt(r00 * r00 + r10 * r10);
    if (cy > kGimbalLockLimit)
    {
        ex = std::atan2(r21, r22);
        ey = std::atan2(-r20, cy);
        ez = std::atan2(r10, r00);
    }
    else
    {
        ex = std::atan2(-r12, r11);
        ey = std::atan2(-r20, cy);
        ez = 0.0f;
    }
}

void Quatn::GetAxisAngle(Vector& axis, float& angle) const
{
    // A unit quaternion can carry a w a rounding step beyond 1, which acos would turn into NaN.
    angle = 2.0f * std::acos(std::clamp(w, -1.0f, 1.0f));
    axis = Vector(x, y, z);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f)
        axis = Vector(x / length, y / length, z / length);
}

Quatn& Quatn::FromMatrix(const Matrix& matrix)
{
    const auto& m = matrix.m;
    // trace = 4 w^2. Below 1 (a turn of more than 120 degrees) w is found from the diagonal
    // instead: near a half turn the root of the trace is as small as its rounding error, and
    // dividing by it gave wild results, even the identity for an exact half turn.
    const float trace = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (trace >= 1.0f)
    {
        const float s = 0.5f / std::sqrt(trace);
        w = 0.25f / s;
        x = (m[1][2] - m[2][1]) * s;
        y = (m[2][0] - m[0][2]) * s;
        z = (m[0][1] - m[1][0]) * s;
        return Normalise();
    }

    // Ties keep the earlier diagonal entry.
    int largest = 0;
    if (m[1][1] > m[0][0])
        largest = 1;
    if (m[2][2] > m[largest][largest])
        largest = 2;

    if (largest == 0)
    {
        const float root = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
        const float s = 0.5f / root;
        x = root * 0.5f;
        y = (m[1][0] + m[0][1]) * s;
        z = (m[2][0] + m[0][2]) * s;
        w = (m[1][2] - m[2][1]) * s;
    }
    else if (largest == 1)
    {
        const float root = std::sqrt(m[1][1] - (m[0][0] + m[2][2]) + 1.0f);
        const float s = 0.5f / root;
        y = root * 0.5f;
        x = (m[1][0] + m[0][1]) * s;
        z = (m[2][1] + m[1][2]) * s;
        w = (m[2][0] - m[0][2]) * s;
    }
    else
    {
        const float root = std::sqrt(m[2][2] - (m[1][1] + m[0][0]) + 1.0f);
        const float s = 0.5f / root;
        z = root * 0.5f;
        x = (m[2][0] + m[0][2]) * s;
        y = (m[2][1] + m[1][2]) * s;
        w = (m[0][1] - m[1][0]) * s;
    }
    // Callers have always had w positive whenever the trace was; keep that sign.
    if (trace > 0.0f && w < 0.0f)
        *this = Quatn(-w, -x, -y, -z);
    return Normalise();
}

Quatn Quatn::Interpolate(const Quatn& a, const Quatn& b, float t)
{
    float cosine = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    Quatn to = b;
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        to = Quatn(-b.w, -b.x, -b.y, -b.z);
    }

    float fromWeight = 1.0f - t;
    float toWeight = t;
    if (1.0f - cosine > kLinearInterpolationLimit)
    {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        fromWeight = std::sin((1.0f - t) * angle) / sine;
        toWeight = std::sin(t * angle) / sine;
    }
    return Quatn(fromWeight * a.w + toWeight * to.w, fromWeight * a.x + toWeight * to.x,
                 fromWeight * a.y + toWeight * to.y, fromWeight * a.z + toWeight * to.z);
}
