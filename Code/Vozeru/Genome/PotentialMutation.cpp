/*
 * Copies the first child of a rule's match element into a pattern that the rule owns, then tests
 * genome nodes against that copy by name and attributes.
 */
#include "Vozeru/Genome/PotentialMutation.h"

#include "Core/Foundation/Trace.h"

void PotentialMutation::ParsePattern(const GenomeNode* matchElement)
{
    if (matchElement->GetChildCount() == 0)
    {
        TraceRelease("%s", kMalformedPopulation);
        return;
    }
    const GenomeNode* source = matchElement->GetChild(0);
    myPattern = std::make_unique<GenomeNode>();
    myPattern->SetName(source->GetName());
    for (const auto& [name, value] : source->GetAttributes())
        myPattern->SetAttribute(name, value);
}

bool PotentialMutation::Matches(const GenomeNode* node) const
{
    if (!myPattern || node->GetName() != myPattern->GetName())
        return false;
    const std::map<std::string, std::string>& attributes = node->GetAttributes();
    for (const auto& [name, value] : myPattern->GetAttributes())
    {
        // The search runs from the pattern's side, so attributes that only the node has never
        // prevent a match.
        auto found = attributes.find(name);
        if (found == attributes.end() || (!value.empty() && found->second != value))
            return false;
    }
    return true;
}
