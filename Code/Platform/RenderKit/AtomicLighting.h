// Inside the kit: the lights of an atomic's world that shine on it, gathered when it is drawn.
#pragma once

#include "Platform/RenderKit/Atomic.h"

namespace RenderKit::Internal
{
inline constexpr int kMaxLights = 8;

// The lights that shine on an atomic. Lights are gathered at every drawing, so only the
// first directionalCount and pointCount entries are filled: clearing every entry each time
// would cost more than the gathering. Lighting{} clears them all.
struct Lighting
{
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    int directionalCount = 0;
    int pointCount = 0;
    int spotCount = 0;
    bool any = false;
    float towards[kMaxLights * 3];
    float directionalColour[kMaxLights * 3];
    float pointPosition[kMaxLights * 3];
    float pointColour[kMaxLights * 3];
    float pointRadius[kMaxLights];
    float spotPosition[kMaxLights * 3];
    // Along the spot's frame's at axis: the way its cone opens.
    float spotAxis[kMaxLights * 3];
    float spotColour[kMaxLights * 3];
    float spotRadius[kMaxLights];
    // The cosine of the angle between the cone's axis and its edge, and 1 for a soft spot
    // (fading from the axis to the edge), 0 for a hard one.
    float spotCone[kMaxLights * 2];
};

// The world whose lights shine on the atomic (null for none).
const World* WorldOf(const Atomic& atomic);
// Fills the lighting from the lights of a world, which light all its atomics alike (none
// without a world): ambient lights add up, directional lights shine along their frames' at
// axes, point lights from their frames' positions, spot lights from there within their cones
// around their at axes; past kMaxLights of a kind the rest are left out.
void GatherLights(const World* world, Lighting& lighting);
// The same lights, whatever lies past the counts.
bool SameLighting(const Lighting& a, const Lighting& b);
// The lights in use, the others cleared: the programs loop over unused directional lights
// too, which must shine black.
Lighting Cleared(const Lighting& from);
} // namespace RenderKit::Internal
