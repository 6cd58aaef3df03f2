/*
 * Gives out the pairs of a match set, either by index or by a weighted random draw.
 */
#include "Vozeru/Genome/GenomeMatchGroup.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Random.h"
#include "Core/Foundation/Trace.h"

const GenomeMatch& GenomeMatchGroup::GetMatch(std::size_t index) const
{
    std::size_t matchSetSize = myMatchSet.size();
    RELEASE_ASSERT(index < matchSetSize);
    return myMatchSet[index];
}

const GenomeMatch& GenomeMatchGroup::PickMutation() const
{
    if (myMatchSet.empty())
    {
        TraceRelease("empty match set!\n");
        RELEASE_ASSERT(0);
    }
    if (!myPopulation)
        return myMatchSet.front();
    TraceRelease("Number of suggested Mutations in the match set = %d\n",
                 static_cast<int>(myMatchSet.size()));

    double total = 0.0;
    for (const GenomeMatch& match : myMatchSet)
        total += myPopulation->GetWeight(match.first);
    double remaining = static_cast<double>(NextRandom()) * kMutationRandomScale * total;
    std::size_t i = 0;
    while (i < myMatchSet.size() && remaining > 0.0)
    {
        // The draw walks the running sum of the weights. With weights 1 and 3 and a random share
        // of 0.5, remaining goes 2, 1, -2 and the second pair is taken. A random number of 0 skips
        // the loop, hence the i == 0 case.
        remaining -= myPopulation->GetWeight(myMatchSet[i].first);
        i++;
    }
    return i == 0 ? myMatchSet.front() : myMatchSet[i - 1];
}
