// The match set of one mutation: every (rule, genome element) pair whose pattern matched, and
// the draw of one pair with a chance in proportion to its rule's weight.
#pragma once

#include "Vozeru/Genome/MutationPopulation.h"

#include <cstddef>
#include <vector>

// The standard generator's 0..32767 scaled to 0..1 with the single-precision factor the
// draws have always used.
inline constexpr float kMutationRandomScale = 1.0f / 32767.0f;

class GenomeMatchGroup
{
public:
    // The population is borrowed; its weights drive the draw.
    void SetPopulation(const MutationPopulation* population) { myPopulation = population; }
    void Add(int index, GenomeNode* node) { myMatchSet.emplace_back(index, node); }
    const GenomeMatch& GetMatch(std::size_t index) const;
    std::size_t GetSize() const { return myMatchSet.size(); }
    void Clear() { myMatchSet.clear(); }

    // An empty set traces "empty match set!" and fails a release assertion. Without a
    // population the first pair is the result.
    const GenomeMatch& PickMutation() const;

private:
    std::vector<GenomeMatch> myMatchSet;
    const MutationPopulation* myPopulation = nullptr;
};
