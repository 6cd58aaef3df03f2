// What the Visual library's function files share: the part lookup that raises, storing a part in
// a named segment, and the degree factor.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

#include <string>

class ContainerAgent;
class GCObject;
class Scene;
class VisualBlueprint;

namespace VisualSupport
{
using Accessor = SegmentAccessor<RWVisualComponent>;

// pi / 180 as the single-precision product the scripts' angles have always been turned with.
inline const float kDegrees = 3.1415927f * 0.0055555557f;

// The part of type P in the calling agent's segment whose number is the argument at the 1-based
// position; "Segment part %d is of wrong type or part does not exist." otherwise.
template <class P>
GCPtr<P> Part(int position)
{
    GCPtr<P> part;
    Accessor::GetPart(RWVisualComponent::ourPartId, part, position - 1, true);
    return part;
}

// The active scene that visuals, lights and the scene-wide queries work in. A governor agent's
// script with no world open has none: "Visual.CALL: there is no scene here, as no world is open."
Scene& ActiveScene(const char* call);

// Stores the part in the agent's segment of that name (made when missing, a part of the library
// already there deleted) and returns the segment's number.
int StorePart(const GCPtr<ContainerAgent>& agent, const std::string& segmentName,
              const GCPtr<GCObject>& part);
// Builds the visual on the active scene and stores it in the named segment, which becomes its
// owner; sets the agent's pending flag and returns the segment's number. A visual that cannot be
// built raises "Could not create part: <name>(Visual)".
int StoreVisual(const GCPtr<ContainerAgent>& agent, const std::string& segmentName,
                const VisualBlueprint& blueprint, const char* call);
// "segment_<n>" with n one above the agent's greatest part id, or 0 for an agent without parts.
std::string DefaultSegmentName(const GCPtr<ContainerAgent>& agent);
} // namespace VisualSupport
