/*
 * Collects mutation rules from a genome document and finds those that fit a node. Both Load
 * overloads read through a local GenomeLoader and leave the rest to TakeRules, which walks the
 * tree and appends an entry per rule. A rule's index is its position in myEntries: Match hands it
 * out and Get takes it back.
 */
#include "Vozeru/Genome/MutationPopulation.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Genome/GenomeLoader.h"

void MutationPopulation::Load(const std::string& path, const std::string& key)
{
    GenomeLoader loader;
    loader.Load(path, key);
    TakeRules(loader);
}

void MutationPopulation::Load(const Files::Beneath& place, const std::string& key)
{
    GenomeLoader loader;
    loader.Load(place, key);
    TakeRules(loader);
}

void MutationPopulation::TakeRules(const GenomeLoader& loader)
{
    // A loader without a root adds no rules, but the count is still traced.
    if (GenomeNode* root = loader.GetRoot())
    {
        root->WalkPreOrder(
            [&](GenomeNode* node)
            {
                if (node->GetName() == "Classifier")
                    AddClassifier(node);
            });
    }
    TraceRelease("Number of PotentialMutations in the population = %d\n", GetSize());
}

void MutationPopulation::AddClassifier(const GenomeNode* element)
{
    PotentialMutation entry;
    entry.myWeight = element->GetNumber("weight", 0.0);
    if (const GenomeNode* match = element->FindChildStartingWith("Match"))
        entry.ParsePattern(match);
    else
        TraceRelease("%s", kMalformedPopulation);
    if (const GenomeNode* mutation = element->FindChildStartingWith("Mutation"))
        entry.myClassifier.Parse(mutation);
    else
        TraceRelease("%s", kMalformedPopulation);
    myEntries.push_back(std::move(entry));
}

std::vector<GenomeMatch> MutationPopulation::Match(GenomeNode* node) const
{
    std::vector<GenomeMatch> matches;
    for (int i = 0; i < GetSize(); i++)
    {
        // A node that fits rules 0 and 2 gives the pairs (0, node) and (2, node).
        if (myEntries[static_cast<std::size_t>(i)].Matches(node))
            matches.emplace_back(i, node);
    }
    return matches;
}

const PotentialMutation& MutationPopulation::Get(int index) const
{
    RELEASE_ASSERT(index >= 0 && index < GetSize());
    // The reference points into the vector, so a later AddClassifier can invalidate it.
    return myEntries[static_cast<std::size_t>(index)];
}
