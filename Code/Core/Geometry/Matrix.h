// A 4x4 float transform of row vectors: a point p becomes [p 1] x M. Rows 0 to 2 are the
// frame's right, up and at axes, row 3 the translation; column 3 is (0, 0, 0, 1) in every
// transform built here.
#pragma once

class Vector;
class Quatn;

class Matrix
{
public:
    // m[row][column], stored row by row.
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};

    constexpr Matrix() = default;

    bool operator==(const Matrix& other) const = default;

    void SetIdentity();
    // Writes the upper 3x3 part from the unit quaternion q; column 3 and row 3 stay.
    void SetRotation(const Quatn& q);
    // The rotation of the upper 3x3 part; each column's length is divided out first, so a
    // uniformly scaled rotation gives its rotation.
    Quatn GetRotation() const;
    // this becomes this x R(q): q is applied after the transform, translation included.
    void Rotate(const Quatn& q);
    // Turns the axis rows to look from the translation towards target.
    void LookAt(const Vector& target, const Vector& up);
    void SetTranslation(const Vector& v);
    // The first three entries of a row: an axis (rows 0 to 2) or the translation (row 3).
    Vector GetRow(int row) const;
    void SetRow(int row, const Vector& v);
    // Rebuilds the axis rows as an orthonormal frame that keeps the at axis's direction; the
    // old right axis is not read.
    void Orthonormalize();
    // Exchanges m[r][c] and m[c][r] over all four rows and columns.
    void Transpose();
    // The inverse of a rigid transform (orthonormal axis rows): the axes transposed, the
    // translation turned back through them. Column 3 stays.
    void FastInverse();
    // The inverse of the affine part (axis rows and translation) for any invertible 3x3 part.
    // A singular part becomes its adjugate instead of infinities. Column 3 stays.
    void Inverse();

    static const Matrix ourIdentity;
};

// The affine product: a followed by b. Column 3 of a and b is not read; the result's is
// (0, 0, 0, 1).
Matrix operator*(const Matrix& a, const Matrix& b);
