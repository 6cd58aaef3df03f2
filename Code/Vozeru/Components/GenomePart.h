// An agent's genome: an XML part whose tree is a creature genome, with a record of the segments
// that the last expressions filed its elements into. Segment numbers are the expression's own
// counter (segment "root_segment" is 0, "genome_segment" followed by n is n), not segment ids.
#pragma once

#include "Vozeru/Components/XMLComponent.h"

#include <map>
#include <memory>

class GenomePart : public XMLComponent::XMLPart
{
public:
    explicit GenomePart(std::unique_ptr<GenomeNode> root) : XMLPart(std::move(root)) {}
    ~GenomePart() override;

    // Deletes the agent's segments "genome_segment" n of every recorded number, then starts an
    // empty tree.
    void Reset(const GCPtr<ContainerAgent>& agent) override;
    // The shape attributes (angles, scales, blob and colour genes, positions) come as numbers.
    void PushAsTable(lua_State* L, GenomeNode* node) override;

    // Files the expressed objects of the tree into the agent's segments: body solids into
    // "root_segment" and "genome_segment" n (physics, visual and neural parts), sensors and
    // their rods into two numbers, connectors into one; then marks the agent for set-up.
    void ExpressIntoSegments(GCPtr<ContainerAgent>& agent);

    // The element filed into the segment of that number, or null.
    GenomeNode* FindSegmentNode(int number) const;
    void Record(int number, GenomeNode* node);
    // Forgets the node and its number; returns the number, -1 when it had none.
    int Forget(GenomeNode* node);

    // Whether the trace has told of what the genome held that its growth did not read: once for
    // each genome loaded.
    bool myIgnoredPartsTraced = false;

    const std::map<int, GenomeNode*>& GetSegmentNodes() const { return mySegmentNodes; }
    const std::map<GenomeNode*, int>& GetNodeSegments() const { return myNodeSegments; }

    // The names of the attributes that a genome's table carries as numbers.
    static const char* const kNumericAttributes[];
    static const int kNumericAttributeCount;

private:
    std::map<int, GenomeNode*> mySegmentNodes;
    std::map<GenomeNode*, int> myNodeSegments;
};

// "root_segment" for 0, else "genome_segment" followed by the number.
std::string GenomeSegmentName(int number);
