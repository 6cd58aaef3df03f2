// A placement: scale, then rotation, then position.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"

class Spot
{
public:
    Vector scale{1.0f, 1.0f, 1.0f};
    Vector position = Vector::ourZero;
    Quatn rotation = Quatn::ourIdentity;

    Spot() = default;
    Spot(const Vector& scale, const Vector& position, const Quatn& rotation)
        : scale(scale), position(position), rotation(rotation)
    {
    }

    bool operator==(const Spot& other) const = default;

    // position + (scale x p component-wise, rotated by the rotation).
    Vector TransformPoint(const Vector& p) const;
    Vector TransformPointUnscaled(const Vector& p) const;
    // q followed by this spot's rotation.
    Quatn TransformRotation(const Quatn& q) const;
    // other, given in this spot's frame, expressed in this spot's parent frame. The result's
    // scale is (1, 1, 1) whatever either scale is: only positions are carried through scale.
    Spot GetRelative(const Spot& other) const;
};
