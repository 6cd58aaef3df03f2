#include "Vozeru/Components/GenomePart.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/ContainerAgent/Segment.h"

const char* const GenomePart::kNumericAttributes[] = {
    "theta", "phi",  "scalex", "scaley",   "scalez",     "roll",
    "pitch", "yaw",  "bias",   "flatness", "asymmetry",  "cubosity",
    "posx",  "posy", "posz",   "colour",   "brightness", "spine_amplitude"};
const int GenomePart::kNumericAttributeCount =
    static_cast<int>(sizeof(GenomePart::kNumericAttributes) / sizeof(GenomePart::kNumericAttributes[0]));

std::string GenomeSegmentName(int number)
{
    return number == 0 ? std::string("root_segment") : "genome_segment" + std::to_string(number);
}

GenomePart::~GenomePart()
{
    mySegmentNodes.clear();
    myNodeSegments.clear();
}

void GenomePart::Reset(const GCPtr<ContainerAgent>& agent)
{
    // Only the numbered names: the root segment stays with the agent.
    for (const auto& entry : mySegmentNodes)
    {
        GCPtr<Segment> segment;
        if (GetSegmentByName(agent, "genome_segment" + std::to_string(entry.first), segment) &&
            segment.IsValid())
            segment.DeleteObject();
    }
    mySegmentNodes.clear();
    myNodeSegments.clear();
    XMLPart::Reset(agent);
}

void GenomePart::PushAsTable(lua_State* L, GenomeNode* node)
{
    XMLComponent::PushTreeAsTable(L, node, kNumericAttributes, kNumericAttributeCount);
}

void GenomePart::ExpressIntoSegments(GCPtr<ContainerAgent>&)
{
    ThrowException("Expression into segments is not available yet.");
}

GenomeNode* GenomePart::FindSegmentNode(int number) const
{
    auto found = mySegmentNodes.find(number);
    return found == mySegmentNodes.end() ? nullptr : found->second;
}

void GenomePart::Record(int number, GenomeNode* node)
{
    mySegmentNodes[number] = node;
    myNodeSegments[node] = number;
}

int GenomePart::Forget(GenomeNode* node)
{
    auto found = myNodeSegments.find(node);
    if (found == myNodeSegments.end())
        return -1;
    int number = found->second;
    myNodeSegments.erase(found);
    mySegmentNodes.erase(number);
    return number;
}
