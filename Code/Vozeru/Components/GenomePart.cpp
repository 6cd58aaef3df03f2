/*
 * Files what morphogenesis grew from a genome into numbered segments of the agent, and remembers
 * which genome element got which number. ExpressIntoSegments walks the tree in pre-order, gives
 * numbers to the elements that grew, puts their bodies, joints, visuals and neural bags into
 * segment slots and records the pairs in two maps, one for each direction. FindSegmentNode and
 * Forget use those maps when a script changes or regrows an element by its number. The maps hold
 * plain pointers into the tree, so they must be emptied before the tree goes.
 */
#include "Vozeru/Components/GenomePart.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/RWVisual/Visual.h"
#include "Vozeru/Components/KarmaCallbacks.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Genome/GenomeErrors.h"

#include <string>
#include <vector>

// PushAsTable hands these names to PushTreeAsTable as the numeric attributes.
const char* const GenomePart::kNumericAttributes[] = {
    "theta", "phi",  "scalex", "scaley",   "scalez",     "roll",
    "pitch", "yaw",  "bias",   "flatness", "asymmetry",  "cubosity",
    "posx",  "posy", "posz",   "colour",   "brightness", "spine_amplitude"};
// Worked out from the array, 18 at present, so a name added above is counted without a change
// here.
const int GenomePart::kNumericAttributeCount =
    static_cast<int>(sizeof(GenomePart::kNumericAttributes) / sizeof(GenomePart::kNumericAttributes[0]));

// Number 0 gives "root_segment" and 7 gives "genome_segment7". Scripts and other components can
// find a segment by this name, so it must stay stable.
std::string GenomeSegmentName(int number)
{
    return number == 0 ? std::string("root_segment") : "genome_segment" + std::to_string(number);
}

// This body runs before the base part is destroyed, so the maps let go of their node pointers
// first.
GenomePart::~GenomePart()
{
    mySegmentNodes.clear();
    myNodeSegments.clear();
}

// The segments are found through the recorded numbers, so they must be deleted before the maps are
// cleared, and the maps cleared before the base resets the tree they point into.
void GenomePart::Reset(const GCPtr<ContainerAgent>& agent)
{
    // Only the numbered names: the root segment stays with the agent.
    for (const auto& entry : mySegmentNodes)
    {
        GCPtr<Segment> segment;
        // A segment that no longer exists is skipped. For number 0 this asks for
        // "genome_segment0", which is not the name a root body solid was filed under.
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

namespace
{
// Puts the part into the slot of the named segment (made when missing). A part that already is
// the slot's part stays: filing it again must not destroy it.
int File(const GCPtr<ContainerAgent>& agent, const std::string& name, int slot, const GCPtr<GCObject>& part)
{
    // Returns the id of the segment, found or made, so that callers can tie owners to it.
    GCPtr<Segment> segment;
    if (!GetSegmentByName(agent, name, segment))
        segment = CreateSegment(agent, name);
    // Identity is judged by the reference block, not by content: a regrown part has a new block
    // and replaces the old one, while an untouched part is left where it is.
    auto held = segment->GetParts().find(slot);
    if (held == segment->GetParts().end() || held->second.GetRefBlock() != part.GetRefBlock())
        segment->AddPart(part, slot);
    return segment->myId;
}

// Makes the segment the user data of a physics object, which leads from the object back to its
// segment. Does nothing when the part is no PhysicsObject or the segment isn't found.
void SetOwner(const GCPtr<GCObject>& physical, const GCPtr<ContainerAgent>& agent, int segmentId)
{
    GCPtr<PhysicsObject> object;
    GCPtr<Segment> segment;
    if (object.DynamicCast(physical) && object.IsValid() && GetSegmentById(agent, segmentId, segment))
        object->myUserData = GCPtr<GCObject>(segment);
}

void SetVisualOwner(const GCPtr<GCObject>& part, const GCPtr<Segment>& segment)
{
    GCPtr<Visual> visual;
    if (visual.DynamicCast(part) && visual.IsValid())
        visual->SetOwner(GCPtr<GCObject>(segment));
}

// The "name" of every "Attribute" child of the element's first child named "Attributes...".
std::vector<std::string> AttributeNames(GenomeNode* element, const std::string& fallback)
{
    // Stays empty when there is no such child or it lists nothing. An "Attribute" without a name
    // yields the fallback, and duplicates are kept.
    std::vector<std::string> names;
    if (GenomeNode* attributes = element->FindChildStartingWith("Attributes"))
    {
        for (GenomeNode* child : attributes->GetChildren())
        {
            if (child->GetName() == "Attribute")
                names.push_back(child->GetString("name", fallback));
        }
    }
    return names;
}

// What filing needs of a grown element: morphogenesis leaves a body solid without a body only when
// its mesh gets no collision shape under the physics mode.
void RequireGrown(const GenomeNode* node, bool visualAndBag)
{
    // Checked before the element is recorded or filed, so a failing element leaves no half-filled
    // segment. Elements earlier in the walk have been filed by then.
    if (!node->myPhysical.IsValid())
        ThrowGenomeError(node, "it was grown into no body (a mesh gets no collision shape, and so no body, "
                               "under a physics mode other than 0 and 1)");
    if (visualAndBag && (!node->myVisual.IsValid() || !node->myNeuralBag.IsValid()))
        ThrowGenomeError(node, "it was grown without its visual or its neural bag");
}

// A new kind of connector must be added here too: with a joint but no entry in this list it would
// reach the assertion at the end of ExpressIntoSegments.
bool IsConnector(const std::string& name)
{
    return name == "rodconnector" || name == "hingeconnector" || name == "bendtwistconnector" ||
           name == "cardanconnector" || name == "ballandsocketconnector";
}
} // namespace

void GenomePart::ExpressIntoSegments(GCPtr<ContainerAgent>& agent)
{
    GenomeNode* root = GetRoot();
    const auto& agentParts = agent->myContainer.GetParts();
    // The neural net belongs to the whole agent, so it goes into the agent's own container and not
    // into a segment. It is left alone when the same net is already there, as after a partial
    // regrowth.
    auto heldNet = agentParts.find(NeuralComponent::ourAgentPartId);
    bool netFiled =
        heldNet != agentParts.end() && heldNet->second.GetRefBlock() == root->myNeuralNet.GetRefBlock();
    if (root->myNeuralNet.IsValid() && !netFiled)
        agent->myContainer.AddPart(GCPtr<GCObject>(root->myNeuralNet), NeuralComponent::ourAgentPartId);
    const int physics = KarmaComponent::ourPartId;
    const int visual = RWVisualComponent::ourPartId;
    const int neural = SegmentAccessor<NeuralComponent>::ourSegmentPartId;
    // The next free segment number. A body solid, a hinge, a second body solid, an intrusion
    // sensor and a third body solid get 0, 1, 2, 3 and 5, because the sensor's connector takes 4.
    int n = 0;
    std::vector<GenomeNode*> elements;
    // Pre-order puts a parent before its children, and this order alone decides the numbers. The
    // whole tree is walked even after only part of it was regrown.
    root->WalkPreOrder([&](GenomeNode* element) { elements.push_back(element); });
    for (GenomeNode* node : elements)
    {
        const std::string& kind = node->GetName();
        if (kind == "bodysolid")
        {
            RequireGrown(node, true);
            Record(n, node);
            std::string name = GenomeSegmentName(n);
            // The three parts share one name, so the first call finds or makes the segment and the
            // next two add to it in other slots.
            int id = File(agent, name, physics, node->myPhysical);
            File(agent, name, visual, node->myVisual);
            File(agent, name, neural, node->myNeuralBag);
            SetOwner(node->myPhysical, agent, id);
            GCPtr<Segment> segment;
            GetSegmentById(agent, id, segment);
            SetVisualOwner(node->myVisual, segment);
            for (const std::string& attribute : AttributeNames(node, "oops"))
            {
                segment->myAttributes.Add(attribute);
                TraceRelease("Adding attribute %s\n", attribute.c_str());
            }
            n += 1;
        }
        else if (kind == "intrusionsensor")
        {
            RequireGrown(node, false);
            Record(n, node);
            std::string name = "genome_segment" + std::to_string(n);
            int id = File(agent, name, physics, node->myPhysical);
            SetOwner(node->myPhysical, agent, id);
            GCPtr<Body> sensor;
            sensor.DynamicCast(node->myPhysical);
            // The callback is tied to the sensor's body and segment id, and the tags added below
            // are its attributes.
            Karma::ContactCallback* callback =
                Karma::ContactCallback::FindOrMake(GCPtr<ContactObject>(sensor), agent, id);
            std::vector<std::string> tags = AttributeNames(node, "Agent");
            // Without an "Attributes" child the sensor gets the tag "Agent". With one that lists
            // nothing it gets no tag from here.
            if (!node->FindChildStartingWith("Attributes"))
                tags.push_back("Agent");
            for (const std::string& tag : tags)
                callback->myAttributes.Add(tag);
            // A sensor may lack a visual, unlike a body solid, so this is filed only when there is
            // one.
            if (node->myVisual.IsValid())
            {
                File(agent, name, visual, node->myVisual);
                GCPtr<Segment> segment;
                GetSegmentById(agent, id, segment);
                SetVisualOwner(node->myVisual, segment);
            }
            // The connector of the sensor gets a segment of its own under the next number. Only
            // the sensor's number is recorded, hence the step of 2.
            File(agent, "genome_segment" + std::to_string(n + 1), physics, node->myConnector);
            n += 2;
        }
        else if (IsConnector(kind))
        {
            // A connector that made no joint (a rod without its two bodies, which the walk traced,
            // or a kind the walk does not grow) is passed over and takes no number.
            if (!node->myPhysical.IsValid())
                continue;
            Record(n, node);
            File(agent, "genome_segment" + std::to_string(n), physics, node->myPhysical);
            n += 1;
        }
        else if (node->myPhysical.IsValid())
        {
            RELEASE_ASSERT(false);
        }
    }
    // Reached only when every element was filed; an exception above leaves the hooks unmarked by
    // this call.
    agent->SetHooksPending();
}

// Null for a number that no element holds; the Genome component turns that into a script error.
GenomeNode* GenomePart::FindSegmentNode(int number) const
{
    auto found = mySegmentNodes.find(number);
    return found == mySegmentNodes.end() ? nullptr : found->second;
}

// Both maps are written together, so that a number leads to its element and the element to its
// number.
void GenomePart::Record(int number, GenomeNode* node)
{
    mySegmentNodes[number] = node;
    myNodeSegments[node] = number;
}

// Returns the number the element had, or -1 if it was not recorded. ReExpress calls it for a whole
// subtree before growing it again.
int GenomePart::Forget(GenomeNode* node)
{
    auto found = myNodeSegments.find(node);
    if (found == myNodeSegments.end())
        return -1;
    // Copied before the erase, which makes the iterator invalid; the other map still needs the
    // number.
    int number = found->second;
    myNodeSegments.erase(found);
    mySegmentNodes.erase(number);
    return number;
}
