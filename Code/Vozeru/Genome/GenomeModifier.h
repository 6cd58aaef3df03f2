// Mutates a genome tree by the rules of a mutation population file: every rule is matched
// against every element, a number of the matches is drawn by weight, and each drawn one sets a
// new random value in its element's gene. Every change is logged, one line each.
#pragma once

#include "Vozeru/Genome/GenomeMatchGroup.h"
#include "Vozeru/Genome/MutationPopulation.h"

#include <string>

// A genome and a population whose every rule matches every element would otherwise make a
// match set of their product.
inline constexpr std::size_t kMaxMutationMatches = 1 << 20;

class GenomeModifier
{
public:
    GenomeModifier() = default;
    GenomeModifier(const GenomeModifier&) = delete;
    GenomeModifier& operator=(const GenomeModifier&) = delete;

    // The tree is borrowed and changed in place.
    void SetGenome(GenomeNode* root);
    void LoadPopulation(const std::string& path, const std::string& key);
    void LoadPopulation(const Files::Beneath& place, const std::string& key);
    // Matches once, then makes count draws; a count of 0 or less draws nothing.
    void Mutate(int count);
    // Builds the match set afresh, in pre-order and population order; nothing without a
    // genome.
    void MatchGenome();
    void ApplyMutation(int index, GenomeNode* node);
    // Only an existing attribute changes, but the line is logged either way.
    void SetGene(GenomeNode* node, const std::string& gene, double value);

    std::string GetLog() const { return myLog; }
    void Clear();

    const MutationPopulation& GetPopulation() const { return myPopulation; }
    const GenomeMatchGroup& GetMatchGroup() const { return myMatchGroup; }

private:
    GenomeNode* myGenome = nullptr;
    MutationPopulation myPopulation;
    GenomeMatchGroup myMatchGroup;
    std::string myLog;
    bool myGenomeSet = false;
};
