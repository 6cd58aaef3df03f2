// Comparisons and seeded random inputs shared by the geometry tests.
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

// Lets gtest print vectors by component in failure messages, both from the helpers below and from
// a plain EXPECT_EQ.
inline std::ostream& operator<<(std::ostream& out, const Vector& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& out, const Quatn& q)
{
    return out << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}

// Compares each component by absolute difference, with the tolerance itself still passing. A
// not-a-number component makes its comparison false, so it ends in a failure.
inline ::testing::AssertionResult VectorsNear(const Vector& a, const Vector& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " differs from " << b << " by more than " << tolerance;
}

inline ::testing::AssertionResult QuatnsNear(const Quatn& a, const Quatn& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.w - b.w) <= tolerance && std::fabs(a.x - b.x) <= tolerance &&
        std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " differs from " << b << " by more than " << tolerance;
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quatn& a, const Quatn& b, float tolerance = 1e-5f)
{
    // Either sign of b will do, but all four components must match under the same sign. The text
    // of the two inner failures is dropped and one message is written instead.
    if (QuatnsNear(a, b, tolerance) || QuatnsNear(a, Quatn(-b.w, -b.x, -b.y, -b.z), tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not the rotation " << b;
}

inline ::testing::AssertionResult MatricesNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f)
{
    // The negated <= makes a not-a-number element count as a difference, which a plain > would let
    // through. The scan stops at the first mismatch, so one element is reported.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!(std::fabs(a.m[row][column] - b.m[row][column]) <= tolerance))
                return ::testing::AssertionFailure() << "element [" << row << "][" << column << "] is "
                                                     << a.m[row][column] << ", expected " << b.m[row][column];
    return ::testing::AssertionSuccess();
}

// Rows 0 to 2 hold the turned axes and row 3 the translation; column 3 is left out and needs its
// own check.
inline Vector RowOf(const Matrix& m, int row)
{
    return Vector(m.m[row][0], m.m[row][1], m.m[row][2]);
}

inline Matrix RotationMatrix(const Quatn& q)
{
    // SetRotation writes only the upper 3x3 part, so the translation and column 3 keep the
    // identity values from construction.
    Matrix m;
    m.SetRotation(q);
    return m;
}

// Fixed-seed inputs, so that a failure repeats.
class RandomGeometry
{
public:
    explicit RandomGeometry(unsigned int seed = 20240611u) : myEngine(seed) {}

    float Uniform(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(myEngine);
    }

    Vector InBox(float extent)
    {
        return Vector(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    }

    Quatn UnitQuatn()
    {
        // Four independent normal draws have no preferred direction in 4D, so after normalising
        // the rotations are spread evenly instead of bunching as box samples would.
        std::normal_distribution<float> normal;
        Quatn q(normal(myEngine), normal(myEngine), normal(myEngine), normal(myEngine));
        return q.Normalise();
    }

    // A rigid transform with the translation in row 3 and column 3 = (0, 0, 0, 1).
    Matrix Transform(float reach)
    {
        Matrix m = RotationMatrix(UnitQuatn());
        m.SetTranslation(InBox(reach));
        return m;
    }

private:
    // Each draw advances this engine, so adding or reordering draws in a test changes all its
    // later inputs.
    std::mt19937 myEngine;
};

constexpr int kRandomRounds = 500;
