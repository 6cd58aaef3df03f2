/*
 * Turns the lights of a world into flat float arrays in the shape the drawing programs' uniforms
 * take, three floats to a position, axis or colour. WorldOf finds the world through the atomic's
 * clump, and GatherLights fills a Lighting from it. The gathering writes array entries below the
 * counts and leaves the rest as they were, so SameLighting and Cleared read no further than the
 * counts either. Nothing is kept between calls: the state is all in the Lighting passed in.
 */
#include "Platform/RenderKit/AtomicLighting.h"

#include <algorithm>
#include <cmath>

namespace RenderKit::Internal
{
namespace
{
// Compares by value, so 0 and -0 match while a NaN differs even from itself. A count of zero is
// equal without reading either array.
bool SameFloats(const float* a, const float* b, int count)
{
    return std::equal(a, a + count, b);
}

void Put(float* out, int index, const V3d& v)
{
    out[index * 3 + 0] = v.x;
    out[index * 3 + 1] = v.y;
    out[index * 3 + 2] = v.z;
}

void Put(float* out, int index, const ColourF& c)
{
    out[index * 3 + 0] = c.red;
    out[index * 3 + 1] = c.green;
    out[index * 3 + 2] = c.blue;
}
} // namespace

// Null both for an atomic in no clump and for a clump in no world. GatherLights takes that null as
// having no lights.
const World* WorldOf(const Atomic& atomic)
{
    return atomic.GetClump() ? atomic.GetClump()->GetWorld() : nullptr;
}

void GatherLights(const World* world, Lighting& lighting)
{
    // Ambient lights are summed below, so the sum has to start from zero. For the other kinds
    // resetting the counts is enough, as stale entries past them are not read.
    std::fill_n(lighting.ambient, 3, 0.0f);
    lighting.directionalCount = 0;
    lighting.pointCount = 0;
    lighting.spotCount = 0;
    lighting.any = false;
    if (!world)
        return;
    for (const Light* light : world->GetLights())
    {
        const ColourF& c = light->GetColour();
        // A light without a frame is placed by a default Matrix, so it still counts.
        const Matrix placement = light->GetFrame() ? FrameGetLTM(light->GetFrame()) : Matrix();
        switch (light->GetType())
        {
        case LightType::Ambient:
            lighting.ambient[0] += c.red;
            lighting.ambient[1] += c.green;
            lighting.ambient[2] += c.blue;
            lighting.any = true;
            break;
        case LightType::Directional:
            // A directional light shines along its frame's at axis.
            if (lighting.directionalCount < kMaxLights)
            {
                // The shader wants the way towards the light, hence the at axis turned round. The
                // count moves on in the second Put, so that direction and colour land at the same
                // index.
                Put(lighting.towards, lighting.directionalCount, Normalised(placement.at * -1.0f));
                Put(lighting.directionalColour, lighting.directionalCount++, c);
            }
            // Set even when the arrays are full and this light was left out.
            lighting.any = true;
            break;
        case LightType::Spot:
        case LightType::SoftSpot:
            if (lighting.spotCount < kMaxLights)
            {
                const int i = lighting.spotCount++;
                Put(lighting.spotPosition, i, placement.pos);
                Put(lighting.spotAxis, i, Normalised(placement.at));
                Put(lighting.spotColour, i, c);
                lighting.spotRadius[i] = light->GetRadius();
                // The angle runs from the axis to the cone's edge: half the cone's opening.
                lighting.spotCone[i * 2] = std::cos(light->GetConeAngle());
                // The shader tests this for being above zero to choose the fading cone over the
                // hard edge.
                lighting.spotCone[i * 2 + 1] = light->GetType() == LightType::SoftSpot ? 1.0f : 0.0f;
            }
            lighting.any = true;
            break;
        case LightType::Point:
            if (lighting.pointCount < kMaxLights)
            {
                Put(lighting.pointPosition, lighting.pointCount, placement.pos);
                Put(lighting.pointColour, lighting.pointCount, c);
                lighting.pointRadius[lighting.pointCount++] = light->GetRadius();
            }
            lighting.any = true;
            break;
        default:
            break;
        }
    }
}

bool SameLighting(const Lighting& a, const Lighting& b)
{
    // Lengths come from a alone. The counts are compared before any array below, and && stops at
    // the first difference, so b is not read past its own filled entries.
    const int directional = a.directionalCount * 3;
    const int point = a.pointCount * 3;
    const int spot = a.spotCount * 3;
    return a.any == b.any && a.directionalCount == b.directionalCount && a.pointCount == b.pointCount &&
           a.spotCount == b.spotCount && SameFloats(a.ambient, b.ambient, 3) &&
           SameFloats(a.towards, b.towards, directional) &&
           SameFloats(a.directionalColour, b.directionalColour, directional) &&
           SameFloats(a.pointPosition, b.pointPosition, point) &&
           SameFloats(a.pointColour, b.pointColour, point) &&
           SameFloats(a.pointRadius, b.pointRadius, a.pointCount) &&
           SameFloats(a.spotPosition, b.spotPosition, spot) && SameFloats(a.spotAxis, b.spotAxis, spot) &&
           SameFloats(a.spotColour, b.spotColour, spot) &&
           SameFloats(a.spotRadius, b.spotRadius, a.spotCount) &&
           SameFloats(a.spotCone, b.spotCone, a.spotCount * 2);
}

Lighting Cleared(const Lighting& from)
{
    // The braces matter: they zero the arrays, which have no initialisers of their own and would
    // otherwise hold leftovers. With three directional lights the program loops over four, and the
    // fourth then reads a colour of zero and adds nothing.
    Lighting to{};
    to.any = from.any;
    to.directionalCount = from.directionalCount;
    to.pointCount = from.pointCount;
    to.spotCount = from.spotCount;
    std::copy_n(from.ambient, 3, to.ambient);
    std::copy_n(from.towards, from.directionalCount * 3, to.towards);
    std::copy_n(from.directionalColour, from.directionalCount * 3, to.directionalColour);
    std::copy_n(from.pointPosition, from.pointCount * 3, to.pointPosition);
    std::copy_n(from.pointColour, from.pointCount * 3, to.pointColour);
    std::copy_n(from.pointRadius, from.pointCount, to.pointRadius);
    std::copy_n(from.spotPosition, from.spotCount * 3, to.spotPosition);
    std::copy_n(from.spotAxis, from.spotCount * 3, to.spotAxis);
    std::copy_n(from.spotColour, from.spotCount * 3, to.spotColour);
    std::copy_n(from.spotRadius, from.spotCount, to.spotRadius);
    std::copy_n(from.spotCone, from.spotCount * 2, to.spotCone);
    return to;
}
} // namespace RenderKit::Internal
