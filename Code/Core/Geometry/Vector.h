// A point or direction of three floats; the engine's basic geometry value.
#pragma once

#include <vector>

class Quatn;
class Matrix;

class Vector
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector() = default;
    constexpr Vector(float x, float y, float z) : x(x), y(y), z(z) {}
    // With normalise true the vector is scaled to unit length; a zero vector stays zero.
    Vector(float x, float y, float z, bool normalise);

    Vector& operator+=(const Vector& other);
    Vector& operator-=(const Vector& other);
    Vector& operator*=(float factor);
    // Transforms this as a point: row vector [x y z 1] times the matrix.
    Vector& operator*=(const Matrix& matrix);

    bool operator==(const Vector& other) const = default;

    // Summed z first, then y, then x; callers compare results bit for bit.
    float Dot(const Vector& other) const { return z * other.z + y * other.y + x * other.x; }
    double Length() const;
    // Scales to unit length unless the length is 0; returns the length it had.
    double Normalise();
    // This becomes a x b; a or b may be this vector itself.
    Vector& Cross(const Vector& a, const Vector& b);
    // Rotates in place by q, which is taken to be a unit quaternion.
    Vector& Rotate(const Quatn& q);

    // out = the component-wise product of a and b.
    static Vector& Multiply(Vector& out, const Vector& a, const Vector& b);
    // The component-wise minimum and maximum over a non-empty list of points.
    static void Average(const std::vector<Vector>& points, Vector& low, Vector& high);

    static const Vector ourZero;
};

Vector operator+(Vector a, const Vector& b);
Vector operator-(Vector a, const Vector& b);
Vector operator*(Vector v, float factor);
Vector operator*(float factor, Vector v);
