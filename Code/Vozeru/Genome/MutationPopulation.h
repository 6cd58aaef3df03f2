// The rules of a mutation population file: one PotentialMutation for every "Classifier"
// element of the document, wherever it stands, in document order.
#pragma once

#include "Platform/Files/Beneath.h"
#include "Vozeru/Genome/PotentialMutation.h"

#include <string>
#include <utility>
#include <vector>

class GenomeLoader;

// A suggested mutation: the index of a rule and the genome element it matched.
using GenomeMatch = std::pair<int, GenomeNode*>;

class MutationPopulation
{
public:
    // Reads a plain or archived file ("Genome file not found %s" when it is missing). The
    // rules of a document that is not well-formed are taken from the part that was read.
    void Load(const std::string& path, const std::string& key);
    // The same of a place that a script's path was checked to reach, opened in one step.
    void Load(const Files::Beneath& place, const std::string& key);
    // Appends the rule, also when its Match or Mutation part was malformed (traced).
    void AddClassifier(const GenomeNode* element);
    // Every rule whose pattern matches the node, in population order.
    std::vector<GenomeMatch> Match(GenomeNode* node) const;

    double GetWeight(int index) const { return Get(index).myWeight; }
    const PotentialMutation& Get(int index) const;
    int GetSize() const { return static_cast<int>(myEntries.size()); }

private:
    void TakeRules(const GenomeLoader& loader);

    std::vector<PotentialMutation> myEntries;
};
