/*
 * Finds the elements and attributes of a genome that have no effect and words a message for each
 * kind. Elements are judged by their name and place, attributes by the names each node has
 * recorded as asked for. So ClearQueries has to run before the genome is read and FindIgnoredParts
 * after it; otherwise old queries hide unread attributes, or unread ones are reported too early.
 * The findings point into the tree, which must stay alive until DescribeIgnoredParts has turned
 * them into text.
 */
#include "Vozeru/Genome/GenomeVocabulary.h"

#include "Vozeru/Genome/GenomeErrors.h"
#include "Vozeru/Genome/GenomeNode.h"
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionTarget.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionInvert.h"
#include "Vozeru/Neural/TransferFunctionLatch.h"
#include "Vozeru/Neural/TransferFunctionMap.h"
#include "Vozeru/Neural/TransferFunctionMaxVel.h"
#include "Vozeru/Neural/TransferFunctionOffset.h"
#include "Vozeru/Neural/TransferFunctionScale.h"
#include "Vozeru/Neural/TransferFunctionSine.h"
#include "Vozeru/Neural/TransferFunctionSpike.h"
#include "Vozeru/Neural/TransferFunctionVelocity.h"

#include <algorithm>
#include <map>

namespace
{
constexpr const char* kBodySolid = "bodysolid";
constexpr const char* kNeuron = "neuron";
constexpr const char* kTransferPrefix = "transferfunction";
constexpr const char* kAccumulatorPrefix = "accumulatorfunction";
constexpr const char* kParametersPrefix = "parameters";
constexpr const char* kAttributesPrefix = "Attributes";
constexpr const char* kAncestorPrefix = "ancestor";
constexpr const char* kSourcePrefix = "source_explicit";
// Filed like a connector, but the walk grows no joint for it.
constexpr const char* kBallAndSocket = "ballandsocketconnector";

bool StartsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool HasChildNamed(const GenomeNode& node, const char* name)
{
    for (std::size_t i = 0; i < node.GetChildCount(); i++)
        if (node.GetChild(i)->GetName() == name)
            return true;
    return false;
}

// The first child whose name begins with the prefix is the one morphogenesis reads.
bool IsFirstWithPrefix(const GenomeNode& parent, const GenomeNode* child, const char* prefix)
{
    for (std::size_t i = 0; i < parent.GetChildCount(); i++)
        if (StartsWith(parent.GetChild(i)->GetName(), prefix))
            return parent.GetChild(i) == child;
    return false;
}

// Collects findings in pre-order over the tree. An ignored element is reported once and its
// contents are not visited, so one unknown element with many children gives a single finding.
class Finder
{
public:
    std::vector<IgnoredPart> myParts;

    void Element(const GenomeNode& node)
    {
        const GenomeNode* parent = node.GetParent();
        const std::string& name = node.GetName();
        // Tested before anything else: a parameter that no value happened to name has unread
        // attributes, and these would otherwise be reported.
        if (StartsWith(name, kParametersPrefix))
            return; // data, read where a value names it
        std::string why = WhyIgnored(node, parent);
        if (!why.empty())
        {
            // An empty attribute name marks a finding about the whole element;
            // DescribeIgnoredParts tells the two kinds apart by it.
            myParts.push_back({&node, "", why});
            return;
        }
        // WhyIgnored passes a neuron at any place, so its depth is tested here. In bodysolid,
        // brain, neuron the holder is the brain and the body is the bodysolid. A neuron directly
        // in a bodysolid is one level short and is reported, unless that bodysolid lies in another
        // one. The walk goes on either way, so the neuron's attributes and children are checked
        // too.
        if (name == kNeuron)
        {
            const GenomeNode* holder = node.GetParent();
            const GenomeNode* body = holder ? holder->GetParent() : nullptr;
            if (!body || body->GetName() != kBodySolid)
                myParts.push_back({&node, "",
                                   "is left out: a neuron lies two levels below its bodysolid, in an element "
                                   "such as <brain> inside the bodysolid"});
        }
        Attributes(node);
        for (std::size_t i = 0; i < node.GetChildCount(); i++)
            Element(*node.GetChild(i));
    }

private:
    static bool IsGrown(const std::string& name) { return Contains(GenomeVocabulary::ElementNames(), name); }

    // Empty when the element is read where it stands.
    static std::string WhyIgnored(const GenomeNode& node, const GenomeNode* parent)
    {
        const std::string& name = node.GetName();
        const std::string parentName = parent ? parent->GetName() : std::string();
        // This name is not in ElementNames either; the early test gives it a message of its own
        // instead of the general one at the end.
        if (name == kBallAndSocket)
            return "is not grown: no joint is made for a ballandsocketconnector (a cardanconnector makes a "
                   "powered joint that turns about two axes)";
        // These names pass wherever they stand, even as the root.
        if (IsGrown(name))
            return "";
        // A root of another name is accepted as a wrapper if a vibbet lies anywhere below it. From
        // here on parent is not null, which the calls to IsFirstWithPrefix rely on.
        if (!parent)
            return HasDescendant(node, "vibbet") ? ""
                                                 : "is not a creature: the genome's root element is <vibbet>";
        // Position is tested before the name, because only the first such element decides what the
        // neuron gets. A second one is reported as surplus even if its name is valid, and an
        // unknown first one is reported as replaced by the default.
        if (parentName == kNeuron && StartsWith(name, kTransferPrefix))
        {
            if (!IsFirstWithPrefix(*parent, &node, kTransferPrefix))
                return "is ignored: the neuron's first transferfunction element is the one it uses";
            if (!Contains(GenomeVocabulary::TransferFunctionNames(), name))
                return "is no transfer function: the neuron gets a transferfunction_bound from 0 to 1 in its "
                       "place";
            return "";
        }
        if (parentName == kNeuron && StartsWith(name, kAccumulatorPrefix))
        {
            if (!IsFirstWithPrefix(*parent, &node, kAccumulatorPrefix))
                return "is ignored: the neuron's first accumulatorfunction element is the one it uses";
            if (!Contains(GenomeVocabulary::AccumulatorFunctionNames(), name))
                return "is no accumulator function: the neuron gets an accumulatorfunction_sum in its place";
            return "";
        }
        if (parentName == TransferFunctionMap::ourTypeName)
            return ""; // a point of the map, by any name
        // A second element with the same prefix fails the first-child test and falls through to
        // the general message at the end. The same holds for the two tests that follow.
        if ((parentName == "axon" || parentName == "dendrite") && StartsWith(name, kAncestorPrefix) &&
            IsFirstWithPrefix(*parent, &node, kAncestorPrefix))
            return "";
        if (parentName == "dendrite" && StartsWith(name, kSourcePrefix) &&
            IsFirstWithPrefix(*parent, &node, kSourcePrefix))
            return "";
        if ((parentName == kBodySolid || parentName == "intrusionsensor") &&
            StartsWith(name, kAttributesPrefix) && IsFirstWithPrefix(*parent, &node, kAttributesPrefix))
            return "";
        // The names are compared with their case, so "attribute" in small letters is not accepted
        // here.
        if (name == "Attribute" && StartsWith(parentName, kAttributesPrefix))
            return "";
        // The element that holds a body solid's neurons may have any name.
        if (parentName == kBodySolid && HasChildNamed(node, kNeuron))
            return "";
        return "is not part of the genome vocabulary here and is ignored, with everything in it";
    }

    // Tests the nodes below the given one, not the node itself.
    static bool HasDescendant(const GenomeNode& node, const char* name)
    {
        for (std::size_t i = 0; i < node.GetChildCount(); i++)
            if (node.GetChild(i)->GetName() == name || HasDescendant(*node.GetChild(i), name))
                return true;
        return false;
    }

    void Attributes(const GenomeNode& node)
    {
        // GetAttributes hands over the map without recording a query. Reading through GetString or
        // HasAttribute here would mark the very names being checked as asked for.
        for (const auto& [attribute, value] : node.GetAttributes())
        {
            // One query is enough to count as read, whatever was done with the value. The label is
            // exempt.
            if (attribute == GenomeVocabulary::kLabel || node.GetQueriedNames().count(attribute) != 0)
                continue;
            myParts.push_back({&node, attribute, "is not read and is ignored"});
        }
    }
};
} // namespace

// Built on the first call and shared from then on, so the reference stays valid for callers to
// keep.
const std::vector<std::string>& GenomeVocabulary::ElementNames()
{
    static const std::vector<std::string> ourNames = {
        "vibbet",          "bodysolid",          "intrusionsensor", "rodconnector", "hingeconnector",
        "cardanconnector", "bendtwistconnector", kNeuron,           "axon",         "dendrite"};
    return ourNames;
}

// The names come from the function classes themselves. A new transfer function has to be added
// here too, or FindIgnoredParts reports it as unknown; the accumulator list below works the same
// way.
const std::vector<std::string>& GenomeVocabulary::TransferFunctionNames()
{
    static const std::vector<std::string> ourNames = {
        TransferFunctionBound::ourTypeName,  TransferFunctionOffset::ourTypeName,
        TransferFunctionSine::ourTypeName,   TransferFunctionInvert::ourTypeName,
        TransferFunctionMaxVel::ourTypeName, TransferFunctionVelocity::ourTypeName,
        TransferFunctionSpike::ourTypeName,  TransferFunctionMap::ourTypeName,
        TransferFunctionScale::ourTypeName,  TransferFunctionLatch::ourTypeName};
    return ourNames;
}

const std::vector<std::string>& GenomeVocabulary::AccumulatorFunctionNames()
{
    static const std::vector<std::string> ourNames = {
        AccumulatorFunctionSum::ourTypeName,      AccumulatorFunctionMultiply::ourTypeName,
        AccumulatorFunctionTimer::ourTypeName,    AccumulatorFunctionStepper::ourTypeName,
        AccumulatorFunctionSawTooth::ourTypeName, AccumulatorFunctionTarget::ourTypeName,
        AccumulatorFunctionVector::ourTypeName};
    return ourNames;
}

// Elements known by how their names begin. The two function prefixes are not among them, since
// those functions are listed by full name above.
const std::vector<std::string>& GenomeVocabulary::PrefixNames()
{
    static const std::vector<std::string> ourNames = {kParametersPrefix, kAttributesPrefix, kAncestorPrefix,
                                                      kSourcePrefix};
    return ourNames;
}

// The member of the same name clears one node; this clears the whole subtree.
void ClearQueries(GenomeNode& root)
{
    root.ClearQueries();
    for (std::size_t i = 0; i < root.GetChildCount(); i++)
        ClearQueries(*root.GetChild(i));
}

// The starting node is judged with its real parent, so a subtree can be passed in and is still
// read in its context.
std::vector<IgnoredPart> FindIgnoredParts(const GenomeNode& root)
{
    Finder finder;
    finder.Element(root);
    return finder.myParts;
}

std::vector<std::string> DescribeIgnoredParts(const std::vector<IgnoredPart>& parts)
{
    // Grouped by what was ignored: the element's name, or the attribute with its element's name.
    std::vector<std::string> order;
    // Holds the first finding of each kind and the number of further ones. The pointers lead into
    // parts, which does not change during the call.
    std::map<std::string, std::pair<const IgnoredPart*, int>> groups;
    for (const IgnoredPart& part : parts)
    {
        // The line breaks keep the three texts apart, so that different splits of the same letters
        // cannot give one key. An attribute's value is not in the key: equal attributes with
        // different values fall into one group, and the line shows the first one's value.
        std::string key = part.myElement->GetName() + "\n" + part.myAttribute + "\n" + part.myWhy;
        // An existing key keeps its first finding. The map sorts by key, so order remembers the
        // sequence in which the kinds were first met.
        auto [group, added] = groups.try_emplace(key, &part, 0);
        if (added)
            order.push_back(key);
        else
            group->second.second++;
    }
    std::vector<std::string> lines;
    for (const std::string& key : order)
    {
        const auto& [part, more] = groups[key];
        const GenomeNode* element = part->myElement;
        std::string line = DescribeLocation(element) + ": ";
        if (part->myAttribute.empty())
            line += "element " + DescribeElement(element) + " " + part->myWhy;
        else
            line += "attribute " + part->myAttribute + "=\"" +
                    element->GetAttributes().at(part->myAttribute) + "\" of " + DescribeElement(element) +
                    " " + part->myWhy;
        // Three findings of one kind give a single line for the first, ending in "(and 2 more like
        // it)".
        if (more > 0)
            line += " (and " + std::to_string(more) + " more like it)";
        lines.push_back(line);
    }
    return lines;
}
