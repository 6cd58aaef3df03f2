/*
 * Builds, combines, reads back and inverts affine transforms. SetRotation turns a quaternion into
 * the upper 3x3 part and GetRotation recovers one from it; Rotate chains SetRotation with the
 * matrix product. LookAt and Orthonormalize both rebuild the axis rows from cross products. The
 * product and the two inverses take column 3 to be (0, 0, 0, 1) without checking it, so a matrix
 * transposed with a translation in it does not fit them.
 */
#include "Core/Geometry/Matrix.h"

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"

#include <cmath>
#include <utility>

// Constant-initialised, so static objects elsewhere can copy it while they are being constructed,
// in whatever order that happens.
constinit const Matrix Matrix::ourIdentity;

void Matrix::SetIdentity()
{
    *this = ourIdentity;
}

void Matrix::SetRotation(const Quatn& q)
{
    // The terms assume a unit q. A quarter turn about z has w = z = 0.7071, so row 0 becomes (0,
    // 1, 0): the x axis turns onto y, as Vector::Rotate turns it.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y + w * z);
    m[0][2] = 2.0f * (x * z - w * y);
    m[1][0] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z + w * x);
    m[2][0] = 2.0f * (x * z + w * y);
    m[2][1] = 2.0f * (y * z - w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

Quatn Matrix::GetRotation() const
{
    float a[3][3];
    for (int column = 0; column < 3; ++column)
    {
        const float length = std::sqrt(m[0][column] * m[0][column] + m[1][column] * m[1][column] +
                                       m[2][column] * m[2][column]);
        for (int row = 0; row < 3; ++row)
            a[row][column] = length > 0.0f ? m[row][column] / length : m[row][column];
    }

    Quatn q;
    // With m[3][3] at 1 this is 4w^2, so the identity gives 4, s = 4 and w = 1. A half turn about
    // z has the diagonal (-1, -1, 1) and sums to 0, where w is no divisor; the last branch then
    // finds z = sqrt(4) / 2 = 1 and w = 0.
    const float trace = a[0][0] + a[1][1] + a[2][2] + m[3][3];
    if (trace >= 1.0f)
    {
        const float s = 2.0f * std::sqrt(trace);
        q.w = s / 4.0f;
        q.x = (a[1][2] - a[2][1]) / s;
        q.y = (a[2][0] - a[0][2]) / s;
        q.z = (a[0][1] - a[1][0]) / s;
    }
    else if (a[0][0] > a[1][1] && a[0][0] > a[2][2])
    {
        q.x = std::sqrt(a[0][0] - a[1][1] - a[2][2] + 1.0f) / 2.0f;
        const float s = 4.0f * q.x;
        q.y = (a[0][1] + a[1][0]) / s;
        q.z = (a[0][2] + a[2][0]) / s;
        q.w = (a[1][2] - a[2][1]) / s;
    }
    // Only m11 against m22 here: when m00 and m11 tie above m22, the z branch would take the
    // root of (nearly) zero and divide by it.
    else if (a[1][1] > a[2][2])
    {
        q.y = std::sqrt(a[1][1] - a[2][2] - a[0][0] + 1.0f) / 2.0f;
        const float s = 4.0f * q.y;
        q.x = (a[0][1] + a[1][0]) / s;
        q.z = (a[1][2] + a[2][1]) / s;
        q.w = (a[2][0] - a[0][2]) / s;
    }
    else
    {
        q.z = std::sqrt(a[2][2] - a[0][0] - a[1][1] + 1.0f) / 2.0f;
        const float s = 4.0f * q.z;
        q.x = (a[0][2] + a[2][0]) / s;
        q.y = (a[1][2] + a[2][1]) / s;
        q.w = (a[0][1] - a[1][0]) / s;
    }
    return q.Normalise();
}

void Matrix::Rotate(const Quatn& q)
{
    // Starts as the identity and SetRotation leaves its row 3 at zero, so the product adds no
    // translation of its own.
    Matrix rotation;
    rotation.SetRotation(q);
    *this = *this * rotation;
}

void Matrix::LookAt(const Vector& target, const Vector& up)
{
    // up need not be a unit vector or square to the view, but must not be parallel to it: the
    // cross product is then zero, Normalise leaves it so, and rows 0 and 1 end up zero. A target
    // at the translation zeroes all three rows.
    Vector at = target - Vector(m[3][0], m[3][1], m[3][2]);
    at.Normalise();
    Vector right;
    right.Cross(up, at);
    right.Normalise();
    Vector newUp;
    newUp.Cross(at, right);
    newUp.Normalise();

    const Vector* axes[3] = {&right, &newUp, &at};
    for (int row = 0; row < 3; ++row)
    {
        m[row][0] = axes[row]->x;
        m[row][1] = axes[row]->y;
        m[row][2] = axes[row]->z;
    }
}

void Matrix::SetTranslation(const Vector& v)
{
    m[3][0] = v.x;
    m[3][1] = v.y;
    m[3][2] = v.z;
}

Vector Matrix::GetRow(int row) const
{
    return Vector(m[row][0], m[row][1], m[row][2]);
}

void Matrix::SetRow(int row, const Vector& v)
{
    m[row][0] = v.x;
    m[row][1] = v.y;
    m[row][2] = v.z;
}

void Matrix::Orthonormalize()
{
    // The cross products run on the unscaled rows, since only their directions count; the lengths
    // are divided out afterwards.
    Vector at(m[2][0], m[2][1], m[2][2]);
    const Vector up(m[1][0], m[1][1], m[1][2]);
    Vector right;
    right.Cross(up, at);
    Vector newUp;
    newUp.Cross(at, right);
    at.Normalise();
    right.Normalise();
    newUp.Normalise();

    const Vector* axes[3] = {&right, &newUp, &at};
    for (int row = 0; row < 3; ++row)
    {
        m[row][0] = axes[row]->x;
        m[row][1] = axes[row]->y;
        m[row][2] = axes[row]->z;
    }
}

void Matrix::Transpose()
{
    // Columns start right of the diagonal so that each pair is swapped once; a second swap would
    // undo the first.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(m[row][column], m[column][row]);
}

void Matrix::FastInverse()
{
    // Translation and axes are copied first, as the swaps and the last loop overwrite them. A
    // quarter turn about z with translation (5, 0, 0) gets the new translation (0, 5, 0).
    const Vector t(m[3][0], m[3][1], m[3][2]);
    const Vector axes[3] = {
        {m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
    std::swap(m[0][1], m[1][0]);
    std::swap(m[0][2], m[2][0]);
    std::swap(m[1][2], m[2][1]);
    for (int column = 0; column < 3; ++column)
        m[3][column] = -(t.x * axes[column].x + t.y * axes[column].y + t.z * axes[column].z);
}

void Matrix::Inverse()
{
    // a is another name for m, so every cofactor and the determinant must be computed before m is
    // written. d is the adjugate, already transposed. A uniform scale of 2 gives 4 on its diagonal
    // and a determinant of 8, hence 0.5.
    const auto& a = m;
    float d[3][3];
    d[0][0] = a[1][1] * a[2][2] - a[2][1] * a[1][2];
    d[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    d[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    d[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    d[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    d[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    d[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    d[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    d[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];

    // A zero determinant of either sign keeps the factor 1, so the result stays finite.
    const float determinant = a[0][0] * d[0][0] + a[1][0] * d[0][1] + a[2][0] * d[0][2];
    const float k = determinant == 0.0f ? 1.0f : 1.0f / determinant;

    const Vector t(m[3][0], m[3][1], m[3][2]);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[row][column] = k * d[row][column];
    // Reads the 3x3 part just inverted, so it has to follow the loop above.
    for (int column = 0; column < 3; ++column)
        m[3][column] = -(t.x * m[0][column] + t.y * m[1][column] + t.z * m[2][column]);
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix product;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            float sum =
                a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] + a.m[row][2] * b.m[2][column];
            // Row 3 is a point, with an implied fourth entry of 1, so it alone picks up b's
            // translation.
            if (row == 3)
                sum += b.m[3][column];
            product.m[row][column] = sum;
        }
        product.m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    return product;
}
