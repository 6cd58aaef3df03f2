// One weighted mutation rule: the pattern of the genome elements it applies to and the
// mutation it makes. An element matches when its name equals the pattern's and it has every
// attribute of the pattern, with the same text unless the pattern's value is empty.
#pragma once

#include "Vozeru/Genome/GenomeNode.h"
#include "Vozeru/Genome/MutationClassifier.h"

#include <memory>

class PotentialMutation
{
public:
    // The pattern is the Match element's first child (its name and attributes only). A Match
    // element without children is traced as malformed and leaves the rule matching nothing.
    void ParsePattern(const GenomeNode* matchElement);
    bool Matches(const GenomeNode* node) const;

    double myWeight = 0.0;
    MutationClassifier myClassifier;
    std::unique_ptr<GenomeNode> myPattern;
};
