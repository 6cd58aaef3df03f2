// One element of an XML document held in memory: its name, its attributes as text, its parent
// and its children in document order. Genomes, mutation population files and every document
// of the XML component are trees of these. Numbers are read from attribute text on demand, and
// a numeric attribute may name a parameter defined in a "parameters" block of the element or
// of one of its ancestors. Morphogenesis records on each node what it made of the element.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Neural/NeuralNet.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Neuron;

class GenomeNode
{
public:
    using Attribute = std::pair<const std::string, std::string>;

    GenomeNode() = default;
    // Deletes the subtree, children first; then the expression links are let go, which
    // deletes an expressed object only when this node held its last reference. The node is
    // not taken out of its parent.
    ~GenomeNode();
    GenomeNode(const GenomeNode&) = delete;
    GenomeNode& operator=(const GenomeNode&) = delete;

    const std::string& GetName() const { return myName; }
    void SetName(const std::string& name) { myName = name; }

    // Where the element stands in its document, for messages that point the user at it: the
    // line of its start tag (0 when the tree was not read from a document) and the document's
    // name, which the root holds for the whole tree ("" when it has none).
    int GetLine() const { return myLine; }
    void SetLine(int line) { myLine = line; }
    const std::string& GetSourceName() const;
    void SetSourceName(const std::string& name) { mySourceName = name; }

    bool IsRoot() const { return myParent == nullptr; }
    GenomeNode* GetParent() const { return myParent; }
    // Appends this node to the parent's children. A node that already had a parent leaves
    // it first, so that no two parents own it; a null parent only detaches it.
    void SetParent(GenomeNode* parent);
    void AddChild(GenomeNode* child);
    // The first occurrence goes and the child is detached, not deleted; a node that is not
    // a child is left alone.
    void RemoveChild(GenomeNode* child);
    // Each node takes the other's place as the last child of the other's former parent. Both
    // must have parents and neither may lie inside the other's subtree.
    static void SwapSubtrees(GenomeNode* a, GenomeNode* b);

    std::vector<GenomeNode*> GetChildren() const { return myChildren; }
    std::size_t GetChildCount() const { return myChildren.size(); }
    GenomeNode* GetChild(std::size_t index) const { return myChildren.at(index); }
    bool HasChild(const std::string& name) const;
    bool HasChildStartingWith(const std::string& prefix) const;
    GenomeNode* FindChildStartingWith(const std::string& prefix) const;
    // Proper ancestors only: the search starts at the parent.
    GenomeNode* FindAncestor(const std::string& name) const;
    bool HasAncestor(const std::string& name) const { return FindAncestor(name) != nullptr; }
    bool IsOrHasAncestor(const std::string& name) const { return myName == name || HasAncestor(name); }
    // True when node lies in this node's subtree (this node included).
    bool Contains(const GenomeNode* node) const;

    // The walk idiom: ClearMarks on the root, then NextUnmarked on the root until it gives
    // null, visits every node once in pre-order. Each step searches again from the root.
    void ClearMarks();
    GenomeNode* NextUnmarked();
    // The same visit, and the same marks left behind, in one pass; the visitor must not
    // change the tree's shape.
    void WalkPreOrder(const std::function<void(GenomeNode*)>& visitor);

    bool HasAttribute(const std::string& name) const { return FindValue(name) != nullptr; }
    std::size_t GetAttributeCount() const { return myAttributes.size(); }
    // Position i in name order; throws when i is out of range.
    const Attribute& GetAttributeAt(std::size_t index) const;
    const std::map<std::string, std::string>& GetAttributes() const { return myAttributes; }
    // True when the attribute was created, false when a value was replaced.
    bool SetAttribute(const std::string& name, const std::string& value);
    // Only an existing attribute changes; false, and nothing added, otherwise.
    bool ReplaceAttribute(const std::string& name, const std::string& value);

    // The compulsory forms throw "Compulsory attribute %s doesn't exist".
    std::string GetString(const std::string& name) const;
    std::string GetString(const std::string& name, const std::string& defaultValue) const;
    std::string GetStringOrEmpty(const std::string& name) const;
    // Parameter names are resolved; an unknown one is traced and reads as 1.0.
    double GetNumber(const std::string& name) const;
    double GetNumber(const std::string& name, double defaultValue) const;
    // strtol with base 10, clamped to the int range; no parameter lookup.
    int GetInteger(const std::string& name) const;
    int GetInteger(const std::string& name, int defaultValue) const;
    // strtol with base 0: "0x" hexadecimal, a leading "0" octal, else decimal.
    int GetIntegerAnyBase(const std::string& name) const;
    int GetIntegerAnyBase(const std::string& name, int defaultValue) const;
    // True for exactly "true" or "yes".
    bool GetBool(const std::string& name) const;
    bool GetBool(const std::string& name, bool defaultValue) const;
    // The numbers of prefix + "x", "y" and "z", read z first; in the second form each
    // missing component takes the default's.
    Vector GetVector(const std::string& prefix) const;
    Vector GetVector(const std::string& prefix, const Vector& defaultValue) const;

    // Every attribute name asked for on this node since the last ClearQueries, present or not:
    // what the code that read the element knows of it. An attribute the element has and nobody
    // asked for was ignored.
    const std::set<std::string>& GetQueriedNames() const { return myQueried; }
    void ClearQueries() { myQueried.clear(); }

    // Whether the attribute's value reads as a literal number rather than a parameter name.
    bool IsNumeric(const std::string& name) const;
    // A literal starts with a digit, "." or "-"; the empty text also counts (it reads as 0).
    static bool IsNumericText(const std::string& value);
    // Searched from this node up through its ancestors' "parameters" blocks.
    bool FindNumberParameter(const std::string& name, double& value) const;
    bool FindStringParameter(const std::string& name, std::string& value) const;

    // Lets go of the physical, visual, bag and net links; the geometry and connector stay.
    void ReleaseExpression();
    // Destroys the objects behind those four links at once, whoever else holds them.
    void DestroyExpression();

    // What morphogenesis made of the element; set and checked by the expression code.
    GCPtr<GCObject> myGeometry;
    GCPtr<GCObject> myPhysical;
    GCPtr<GCObject> myConnector;
    GCPtr<GCObject> myVisual;
    GCPtr<GCObject> myNeuralBag;
    GCPtr<NeuralNet> myNeuralNet;
    // Owned by its bag.
    Neuron* myNeuron = nullptr;
    Matrix myTransform;

private:
    const GenomeNode* FindParameter(const std::string& name) const;
    const std::string* FindValue(const std::string& name) const;
    const std::string& GetCompulsory(const std::string& name) const;
    void Detach();
    GenomeNode* FindUnmarked();

    std::string myName;
    std::map<std::string, std::string> myAttributes;
    mutable std::set<std::string> myQueried;
    // Numbers that did not read as written, each traced once: attribute name and value.
    mutable std::set<std::pair<std::string, std::string>> myTracedNumbers;
    int myLine = 0;
    std::string mySourceName;
    GenomeNode* myParent = nullptr;
    std::vector<GenomeNode*> myChildren;
    bool myMarked = false;
};
