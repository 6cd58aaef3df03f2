// The genome's vocabulary as morphogenesis reads it, and what a grown genome held that nothing
// read. Unknown elements and attributes are not errors (a genome may carry notes, and a
// misspelt element is simply not grown), but the user is told of each once, with the document,
// the line and the name, since a misspelt joint otherwise leaves a loose body in silence.
#pragma once

#include <string>
#include <vector>

class GenomeNode;

// The element names the grown genome is made of, as morphogenesis compares them (exactly, letter
// case included). Prefix names stand for every name that begins with them.
struct GenomeVocabulary
{
    static const std::vector<std::string>& ElementNames();
    static const std::vector<std::string>& TransferFunctionNames();
    static const std::vector<std::string>& AccumulatorFunctionNames();
    // Elements known by the beginning of their name: "parameters", "Attributes", "ancestor",
    // "source_explicit".
    static const std::vector<std::string>& PrefixNames();
    // Every element may carry it: it names body solids and neurons for axons, and any element in
    // the mutation log.
    static constexpr const char* kLabel = "name";
};

struct IgnoredPart
{
    const GenomeNode* myElement = nullptr;
    // Empty for the element itself, else the attribute of the element that nothing read.
    std::string myAttribute;
    // Why it was ignored, for the trace.
    std::string myWhy;
};

// Forgets the attributes asked for on every node of the tree, before a growth that is to be
// checked.
void ClearQueries(GenomeNode& root);

// Walks a tree that morphogenesis has just grown (its nodes' records of queried attributes
// cleared before): elements that are not part of the vocabulary where they stand (their contents
// are not looked at), and attributes of the others that nothing asked for. Parameter blocks are
// data and are passed over.
std::vector<IgnoredPart> FindIgnoredParts(const GenomeNode& root);

// One line per distinct element or attribute name (the first place it occurs, and how many more
// there are), for the trace.
std::vector<std::string> DescribeIgnoredParts(const std::vector<IgnoredPart>& parts);
