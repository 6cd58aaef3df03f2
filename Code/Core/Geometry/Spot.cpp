/*
 * Carries points and rotations out of a placement's own frame; Vector::Rotate changes the vector
 * it is called on, so both point methods turn a local copy.
 */
#include "Core/Geometry/Spot.h"

Vector Spot::TransformPoint(const Vector& p) const
{
    Vector scaled;
    Vector::Multiply(scaled, scale, p);
    return position + scaled.Rotate(rotation);
}

Vector Spot::TransformPointUnscaled(const Vector& p) const
{
    Vector turned = p;
    return position + turned.Rotate(rotation);
}

Quatn Spot::TransformRotation(const Quatn& q) const
{
    return q * rotation;
}

Spot Spot::GetRelative(const Spot& other) const
{
    return Spot(Vector(1.0f, 1.0f, 1.0f), TransformPoint(other.position), other.rotation * rotation);
}
