/*
 * Vector arithmetic in which the member functions change the object and return it for chaining,
 * while the free operators work on a by-value copy. Transforming by a matrix includes its
 * translation; Rotate applies a quaternion directly, without building a matrix.
 */
#include "Core/Geometry/Vector.h"

#include "Core/Foundation/Exception.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"

#include <algorithm>
#include <cmath>

constinit const Vector Vector::ourZero(0.0f, 0.0f, 0.0f);

Vector::Vector(float x, float y, float z, bool normalise) : x(x), y(y), z(z)
{
    if (normalise)
        Normalise();
}

Vector& Vector::operator+=(const Vector& other)
{
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
}

Vector& Vector::operator-=(const Vector& other)
{
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
}

Vector& Vector::operator*=(float factor)
{
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
}

Vector& Vector::operator*=(const Matrix& matrix)
{
    const auto& m = matrix.m;
    // The old components are kept because y and z still need the x that the next line overwrites.
    const Vector p = *this;
    x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    return *this;
}

double Vector::Length() const
{
    return std::sqrt(static_cast<double>(x * x + y * y + z * z));
}

double Vector::Normalise()
{
    // Returns the length from before the division. A zero vector stays zero and returns 0, which
    // spares callers such as Matrix::LookAt a division by zero.
    const double length = Length();
    if (length > 0.0)
    {
        x = static_cast<float>(x / length);
        y = static_cast<float>(y / length);
        z = static_cast<float>(z / length);
    }
    return length;
}

Vector& Vector::Cross(const Vector& a, const Vector& b)
{
    // Locals hold the result until it is complete, so a or b may be this vector.
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
    return *this;
}

Vector& Vector::Rotate(const Quatn& q)
{
    // v' = (2w^2 - 1) v + 2 (u.v) u + 2w (u x v), u being the vector part of q.
    const Vector u(q.x, q.y, q.z);
    // The formula holds for a unit q only. turn and along are taken from the unrotated vector, so
    // both come before x is written.
    Vector turn;
    turn.Cross(u, *this);
    const float along = 2.0f * (u.x * x + u.y * y + u.z * z);
    const float keep = 2.0f * q.w * q.w - 1.0f;
    const float twist = 2.0f * q.w;
    x = keep * x + along * u.x + twist * turn.x;
    y = keep * y + along * u.y + twist * turn.y;
    z = keep * z + along * u.z + twist * turn.z;
    return *this;
}

Vector& Vector::Multiply(Vector& out, const Vector& a, const Vector& b)
{
    out = Vector(a.x * b.x, a.y * b.y, a.z * b.z);
    return out;
}

void Vector::Average(const std::vector<Vector>& points, Vector& low, Vector& high)
{
    // The first point seeds both corners, so the list must not be empty. The results are the
    // componentwise bounds, not a mean: (0, 4, 0) and (2, 1, 0) give low (0, 1, 0) and high (2, 4,
    // 0).
    RELEASE_ASSERT(points.size() > 0);
    low = points[0];
    high = points[0];
    for (const Vector& p : points)
    {
        low = Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
}

Vector operator+(Vector a, const Vector& b)
{
    return a += b;
}

Vector operator-(Vector a, const Vector& b)
{
    return a -= b;
}

Vector operator*(Vector v, float factor)
{
    return v *= factor;
}

Vector operator*(float factor, Vector v)
{
    return v *= factor;
}
