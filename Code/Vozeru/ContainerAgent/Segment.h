// A named part of a container agent (a creature's head, a limb) that holds one part for each
// component: a physics body, a visual, a neuron group. Scripts name a segment by its id or by
// its lower-cased name, which the agent's "Segment" table binds to the id.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

#include <string>

class ContainerAgent;

// The namespace of an agent's globals that binds segment names to ids.
inline constexpr const char* kSegmentTableName = "Segment";

class Segment : public GCObject, public PartContainer<Segment>
{
public:
    static constexpr const char* kPartOwnerName = "Segment";

    Segment(const GCPtr<ContainerAgent>& owner, const std::string& name, int id);
    // Takes its own entry out of its owner's container; the name binding stays.
    ~Segment() override;

    GCPtr<ContainerAgent> myOwner;
    std::string myName;
    int myId;
    AttributeCollection myAttributes;
};

// The name is lower-cased; the segment takes the agent's next dynamic id.
GCPtr<Segment> CreateSegment(const GCPtr<ContainerAgent>& agent, const std::string& name);
// The id the agent's "Segment" table binds to the lower-cased name, or -1.
int GetSegmentId(const GCPtr<ContainerAgent>& agent, const std::string& name);
bool GetSegmentByName(const GCPtr<ContainerAgent>& agent, const std::string& name, GCPtr<Segment>& out);
bool GetSegmentById(const GCPtr<ContainerAgent>& agent, int id, GCPtr<Segment>& out);
// "" when the id holds no segment.
std::string GetSegmentName(const GCPtr<ContainerAgent>& agent, int id);
// Adds a component's part to the named segment, made when missing and create is set; returns
// the segment's id, or 0 (nothing added) for a missing segment without create.
int AddSegmentPart(const std::string& componentName, int segmentPartId, const GCPtr<ContainerAgent>& agent,
                   const std::string& segmentName, const GCPtr<GCObject>& part, bool create);
