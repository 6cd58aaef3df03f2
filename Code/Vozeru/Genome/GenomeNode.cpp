/*
 * Keeps a tree of named elements in which a parent owns its children, and turns attribute text
 * into strings, numbers, flags and vectors. The typed getters read through FindValue, which also
 * notes the name that was asked for. A number that is not written as a literal goes on to
 * FindNumberParameter, which climbs the ancestors for a definition and may call GetNumber again on
 * what it finds. Two counters shared by all nodes bound that recursion. Child lists and parent
 * pointers have to change together, which is the work of SetParent, Detach and RemoveChild.
 */
#include "Vozeru/Genome/GenomeNode.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Genome/GenomeErrors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{
constexpr const char* kParametersPrefix = "parameters";
constexpr const char* kParameterName = "parameter";
constexpr const char* kAlternativeName = "alternative";
// Alternatives below this weight are never chosen.
constexpr double kNoWeight = -999.0;
constexpr double kUnknownParameterValue = 1.0;
constexpr const char* kUnknownString = "unknown string";

// A parameter's value may name other parameters, and a weight may too. A genome whose
// parameters refer to themselves would recurse without end, and alternatives whose weights
// name parameters with alternatives multiply the work at every level; both are cut off.
constexpr int kMaxParameterDepth = 64;
constexpr long kMaxParameterLookups = 100000;

// The depth counts the lookups open now, the other those begun since the outermost one. Both are
// plain globals, so parameter lookups belong on one thread at a time.
int ourParameterDepth = 0;
long ourParameterLookups = 0;

// Stands on the stack for the length of one parameter lookup. The destructor closes the level even
// when an exception from a nested read unwinds it, so the next lookup starts from the right depth.
class ParameterLookup
{
public:
    explicit ParameterLookup(const std::string& name)
    {
        // Depth 0 means that this is the outermost lookup, so it gets a fresh allowance.
        if (ourParameterDepth == 0)
            ourParameterLookups = 0;
        // Checked before the depth is raised: a constructor that throws gets no destructor call,
        // so a level counted earlier would never be given back. Depths 0 to 63 pass, and the 65th
        // nested lookup throws.
        if (ourParameterDepth >= kMaxParameterDepth || ++ourParameterLookups > kMaxParameterLookups)
            ThrowException("Parameter %s refers to itself or needs more than %d levels or %ld lookups",
                           name.c_str(), kMaxParameterDepth, kMaxParameterLookups);
        ourParameterDepth++;
    }
    ~ParameterLookup() { ourParameterDepth--; }
    ParameterLookup(const ParameterLookup&) = delete;
    ParameterLookup& operator=(const ParameterLookup&) = delete;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Where long is wider than int, a plain cast would wrap: 4294967297 would become 1 instead of
// INT_MAX.
int ClampToInt(long value)
{
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Text with no number at its front reads as 0, and text after the number is dropped, so "12abc"
// gives 12.
int ToInteger(const std::string& text, int base)
{
    return ClampToInt(std::strtol(text.c_str(), nullptr, base));
}

bool IsTrueText(const std::string& text)
{
    return text == "true" || text == "yes";
}
} // namespace

GenomeNode::~GenomeNode()
{
    // A child's destructor does not take it out of this list, so the loop can run over the list
    // while it deletes.
    for (GenomeNode* child : myChildren)
        delete child;
}

// Leaves the node without an owner; whoever calls this has to hang it elsewhere or take over its
// deletion.
void GenomeNode::Detach()
{
    if (!myParent)
        return;
    std::vector<GenomeNode*>& siblings = myParent->myChildren;
    auto found = std::find(siblings.begin(), siblings.end(), this);
    if (found != siblings.end())
        siblings.erase(found);
    myParent = nullptr;
}

// A name set on an inner node has no effect until that node becomes the root of its own tree.
const std::string& GenomeNode::GetSourceName() const
{
    const GenomeNode* root = this;
    while (root->myParent)
        root = root->myParent;
    return root->mySourceName;
}

// Climbs from the given node instead of searching the subtree, so the cost is the node's depth.
// Null gives false.
bool GenomeNode::Contains(const GenomeNode* node) const
{
    for (; node; node = node->myParent)
    {
        if (node == this)
            return true;
    }
    return false;
}

void GenomeNode::SetParent(GenomeNode* parent)
{
    // A node hung below itself would make a cycle that no deletion or walk survives.
    RELEASE_ASSERT(!parent || !Contains(parent));
    // Leaving the old parent first also covers a node set under the parent it already has: it
    // moves to the end of the list and is not listed twice.
    Detach();
    myParent = parent;
    if (parent)
        parent->myChildren.push_back(this);
}

void GenomeNode::AddChild(GenomeNode* child)
{
    child->SetParent(this);
}

// Afterwards the caller owns the child.
void GenomeNode::RemoveChild(GenomeNode* child)
{
    auto found = std::find(myChildren.begin(), myChildren.end(), child);
    if (found == myChildren.end())
        return;
    myChildren.erase(found);
    child->myParent = nullptr;
}

void GenomeNode::SwapSubtrees(GenomeNode* a, GenomeNode* b)
{
    RELEASE_ASSERT(a->myParent && b->myParent);
    // Contains counts the node itself, so this also refuses a node swapped with itself.
    RELEASE_ASSERT(!a->Contains(b) && !b->Contains(a));
    GenomeNode* parentOfA = a->myParent;
    GenomeNode* parentOfB = b->myParent;
    // Both leave before either is hung again. Under a shared parent they do not trade positions
    // but go to the end, b first: the children a, c, b become c, b, a.
    a->Detach();
    b->Detach();
    b->SetParent(parentOfA);
    a->SetParent(parentOfB);
}

bool GenomeNode::HasChild(const std::string& name) const
{
    return std::any_of(myChildren.begin(), myChildren.end(),
                       [&](const GenomeNode* child) { return child->myName == name; });
}

bool GenomeNode::HasChildStartingWith(const std::string& prefix) const
{
    return FindChildStartingWith(prefix) != nullptr;
}

GenomeNode* GenomeNode::FindChildStartingWith(const std::string& prefix) const
{
    for (GenomeNode* child : myChildren)
    {
        if (StartsWith(child->myName, prefix))
            return child;
    }
    return nullptr;
}

GenomeNode* GenomeNode::FindAncestor(const std::string& name) const
{
    for (GenomeNode* node = myParent; node; node = node->myParent)
    {
        if (node->myName == name)
            return node;
    }
    return nullptr;
}

void GenomeNode::ClearMarks()
{
    myMarked = false;
    for (GenomeNode* child : myChildren)
        child->ClearMarks();
}

// Looks below marked nodes as well, since a marked parent may still have unvisited children.
// Testing the node before its children gives pre-order.
GenomeNode* GenomeNode::FindUnmarked()
{
    if (!myMarked)
        return this;
    for (GenomeNode* child : myChildren)
    {
        if (GenomeNode* found = child->FindUnmarked())
            return found;
    }
    return nullptr;
}

GenomeNode* GenomeNode::NextUnmarked()
{
    GenomeNode* found = FindUnmarked();
    if (found)
        found->myMarked = true;
    return found;
}

// Clears the marks of the whole subtree first, so it must not run in the middle of a NextUnmarked
// walk over the same nodes.
void GenomeNode::WalkPreOrder(const std::function<void(GenomeNode*)>& visitor)
{
    ClearMarks();
    std::vector<GenomeNode*> pending{this};
    while (!pending.empty())
    {
        GenomeNode* node = pending.back();
        pending.pop_back();
        node->myMarked = true;
        visitor(node);
        // Pushed in reverse so that the first child is popped next. For children A and B the stack
        // ends with B, A, and all of A's subtree is visited before B.
        pending.insert(pending.end(), node->myChildren.rbegin(), node->myChildren.rend());
    }
}

// Steps through the map from its start, so a loop over all positions is cheaper with
// GetAttributes.
const GenomeNode::Attribute& GenomeNode::GetAttributeAt(std::size_t index) const
{
    RELEASE_ASSERT(index < myAttributes.size());
    return *std::next(myAttributes.begin(), static_cast<std::ptrdiff_t>(index));
}

bool GenomeNode::SetAttribute(const std::string& name, const std::string& value)
{
    return myAttributes.insert_or_assign(name, value).second;
}

bool GenomeNode::ReplaceAttribute(const std::string& name, const std::string& value)
{
    auto found = myAttributes.find(name);
    if (found == myAttributes.end())
        return false;
    found->second = value;
    return true;
}

const std::string* GenomeNode::FindValue(const std::string& name) const
{
    // Noted before the search, so a name counts as asked for even when the attribute is missing.
    // HasAttribute comes through here too and leaves the same trace.
    myQueried.insert(name);
    auto found = myAttributes.find(name);
    return found == myAttributes.end() ? nullptr : &found->second;
}

const std::string& GenomeNode::GetCompulsory(const std::string& name) const
{
    const std::string* value = FindValue(name);
    if (!value)
        ThrowGenomeError(this, "Compulsory attribute %s doesn't exist", name.c_str());
    return *value;
}

std::string GenomeNode::GetString(const std::string& name) const
{
    return GetCompulsory(name);
}

std::string GenomeNode::GetString(const std::string& name, const std::string& defaultValue) const
{
    const std::string* value = FindValue(name);
    return value ? *value : defaultValue;
}

std::string GenomeNode::GetStringOrEmpty(const std::string& name) const
{
    return GetString(name, std::string());
}

// Looks at the first character only. "-abc" counts as a literal, while "+5" and " 5" do not and
// are looked up as parameter names.
bool GenomeNode::IsNumericText(const std::string& value)
{
    if (value.empty())
        return true;
    char first = value[0];
    return (first >= '0' && first <= '9') || first == '.' || first == '-';
}

bool GenomeNode::IsNumeric(const std::string& name) const
{
    const std::string* value = FindValue(name);
    return value && IsNumericText(*value);
}

double GenomeNode::GetNumber(const std::string& name) const
{
    const std::string& value = GetCompulsory(name);
    // Each trace names the file, the line, the element and the attribute, and says what the
    // value reads as; a value read again is not traced again.
    auto traceOnce = [&](bool parameter, double number)
    {
        // The key holds the value as well as the name, so an attribute that gets a new unreadable
        // value is traced afresh.
        if (!myTracedNumbers.insert({name, value}).second)
            return;
        std::string where = DescribeAttribute(this, name, value);
        if (parameter)
            TraceRelease("Parameter %s not found (%s reads as %g)\n", value.c_str(), where.c_str(), number);
        else
            TraceRelease("Value %s is not a number (%s reads as %g)\n", value.c_str(), where.c_str(), number);
    };
    if (IsNumericText(value))
    {
        char* end = nullptr;
        // "12 kg" reads as 12 and is traced, "12 " reads as 12 without a trace, and "-abc" reads
        // as 0 with one. Empty text gives 0 silently.
        double number = std::strtod(value.c_str(), &end);
        // The longest number at the front is read; text after it (blanks aside) is a mistake.
        bool whole = !value.empty() && end != value.c_str() &&
                     std::all_of(static_cast<const char*>(end), value.c_str() + value.size(),
                                 [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        if (!whole && !value.empty())
            traceOnce(false, number);
        return number;
    }
    // From here on the text is taken as a parameter's name, and the attribute reads as whatever
    // that parameter resolves to.
    double result = 0.0;
    if (FindNumberParameter(value, result))
        return result;
    traceOnce(true, kUnknownParameterValue);
    return kUnknownParameterValue;
}

double GenomeNode::GetNumber(const std::string& name, double defaultValue) const
{
    // The default stands in for a missing attribute only. One that is present but names an unknown
    // parameter still reads as 1.0.
    return HasAttribute(name) ? GetNumber(name) : defaultValue;
}

int GenomeNode::GetInteger(const std::string& name) const
{
    return ToInteger(GetCompulsory(name), 10);
}

int GenomeNode::GetInteger(const std::string& name, int defaultValue) const
{
    const std::string* value = FindValue(name);
    return value ? ToInteger(*value, 10) : defaultValue;
}

int GenomeNode::GetIntegerAnyBase(const std::string& name) const
{
    return ToInteger(GetCompulsory(name), 0);
}

int GenomeNode::GetIntegerAnyBase(const std::string& name, int defaultValue) const
{
    const std::string* value = FindValue(name);
    return value ? ToInteger(*value, 0) : defaultValue;
}

bool GenomeNode::GetBool(const std::string& name) const
{
    return IsTrueText(GetCompulsory(name));
}

bool GenomeNode::GetBool(const std::string& name, bool defaultValue) const
{
    const std::string* value = FindValue(name);
    return value ? IsTrueText(*value) : defaultValue;
}

Vector GenomeNode::GetVector(const std::string& prefix) const
{
    Vector result;
    // With several components missing, the exception names the z attribute, because it is read
    // first.
    result.z = static_cast<float>(GetNumber(prefix + "z"));
    result.y = static_cast<float>(GetNumber(prefix + "y"));
    result.x = static_cast<float>(GetNumber(prefix + "x"));
    return result;
}

Vector GenomeNode::GetVector(const std::string& prefix, const Vector& defaultValue) const
{
    Vector result;
    result.z = static_cast<float>(GetNumber(prefix + "z", defaultValue.z));
    result.y = static_cast<float>(GetNumber(prefix + "y", defaultValue.y));
    result.x = static_cast<float>(GetNumber(prefix + "x", defaultValue.x));
    return result;
}

// The nearest definition wins: a parameter in the node's own block hides one of the same name
// further up. A block that lacks the name does not end the climb. Each parameter passed on the way
// must have a "name", or GetCompulsory throws.
const GenomeNode* GenomeNode::FindParameter(const std::string& name) const
{
    for (const GenomeNode* node = this; node; node = node->myParent)
    {
        // Only the first block is searched; a second one on the same node is never read.
        const GenomeNode* block = node->FindChildStartingWith(kParametersPrefix);
        if (!block)
            continue;
        for (const GenomeNode* parameter : block->myChildren)
        {
            if (parameter->myName == kParameterName && parameter->GetCompulsory("name") == name)
                return parameter;
        }
    }
    return nullptr;
}

// Names inside the definition are resolved from the parameter's own place in the tree, not from
// the node that asked. The result is false only when no parameter has the name, which is what
// makes GetNumber fall back to 1.0.
bool GenomeNode::FindNumberParameter(const std::string& name, double& value) const
{
    ParameterLookup lookup(name);
    const GenomeNode* parameter = FindParameter(name);
    if (!parameter)
        return false;
    if (parameter->myChildren.empty())
    {
        value = parameter->GetNumber("value", 0.0);
        return true;
    }
    // With weights 1, 3, 3 and values 10, 20, 30 the result is 30. If no alternative reaches the
    // starting weight, or there is none, the value stays 0 and the parameter still counts as
    // found.
    double bestWeight = kNoWeight;
    value = 0.0;
    for (const GenomeNode* alternative : parameter->myChildren)
    {
        if (alternative->myName != kAlternativeName)
            continue;
        // Equal weights: the later alternative wins.
        if (alternative->GetNumber("weight") >= bestWeight)
        {
            bestWeight = alternative->GetNumber("weight");
            value = alternative->GetNumber("value");
        }
    }
    return true;
}

// Chooses as FindNumberParameter does, but the text found is returned as it stands and is not
// looked up again; only the weights can lead to further lookups. A parameter without children may
// lack its "string", whereas a winning alternative without one throws.
bool GenomeNode::FindStringParameter(const std::string& name, std::string& value) const
{
    ParameterLookup lookup(name);
    const GenomeNode* parameter = FindParameter(name);
    if (!parameter)
        return false;
    if (parameter->myChildren.empty())
    {
        value = parameter->GetString("string", kUnknownString);
        return true;
    }
    double bestWeight = kNoWeight;
    value.clear();
    for (const GenomeNode* alternative : parameter->myChildren)
    {
        if (alternative->myName != kAlternativeName)
            continue;
        if (alternative->GetNumber("weight") >= bestWeight)
        {
            bestWeight = alternative->GetNumber("weight");
            value = alternative->GetString("string");
        }
    }
    return true;
}

void GenomeNode::ReleaseExpression()
{
    myPhysical.Reset();
    myVisual.Reset();
    myNeuralBag.Reset();
    myNeuralNet.Reset();
    // A plain pointer to something the bag owns, so it must not outlive the link to the bag.
    myNeuron = nullptr;
}

void GenomeNode::DestroyExpression()
{
    myPhysical.DeleteObject();
    myVisual.DeleteObject();
    myNeuralBag.DeleteObject();
    myNeuralNet.DeleteObject();
    myNeuron = nullptr;
}
