// A rotation as a quaternion, stored w first. The product p * q is the rotation p followed
// by q (q ⊗ p in Hamilton's notation), matching how Vector::Rotate applies a rotation.
#pragma once

class Vector;
class Matrix;

class Quatn
{
public:
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Quatn() = default;
    constexpr Quatn(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}
    // Euler angles in radians, as SetEuler.
    explicit Quatn(const Vector& euler);
    // The rotation of the matrix's upper 3x3 part, as FromMatrix.
    explicit Quatn(const Matrix& m);

    bool operator==(const Quatn& other) const = default;

    // this becomes this * q: this rotation followed by q.
    Quatn& operator*=(const Quatn& q);

    // The axis is used as given, not normalised; the result is normalised.
    Quatn& FromAxisAngle(const Vector& axis, float angle);
    // Rotation about the x axis by x, then about y by y, then about z by z (fixed axes).
    Quatn& SetEuler(float x, float y, float z);
    // The inverse of SetEuler for |y| below half pi; near gimbal lock z comes back 0.
    void GetEuler(float& x, float& y, float& z) const;
    void GetAxisAngle(Vector& axis, float& angle) const;
    Quatn& FromMatrix(const Matrix& m);
    // Divides by the length unless it is 0.
    Quatn& Normalise();
    float Length() const;

    // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc; t is not
    // clamped and the result is not renormalised.
    static Quatn Interpolate(const Quatn& a, const Quatn& b, float t);

    static const Quatn ourIdentity;
};

Quatn operator*(const Quatn& p, const Quatn& q);
