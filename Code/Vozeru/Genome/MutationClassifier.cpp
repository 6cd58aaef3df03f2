/*
 * Reads one mutation rule from its genome element and answers questions about its range. Parse
 * fills three independent optional groups, each with a flag that tells whether its child element
 * was there. GetLower, GetUpper, GetUp and GetDown assert that flag, so a caller asks IsBounded or
 * IsIncrement first.
 */
#include "Vozeru/Genome/MutationClassifier.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Genome/GenomeNode.h"

void MutationClassifier::Parse(const GenomeNode* mutationElement)
{
    const GenomeNode* attribute = mutationElement->FindChildStartingWith("attribute");
    if (!attribute)
    {
        TraceRelease("%s", kMalformedPopulation);
        return;
    }
    myGeneName = attribute->GetString("name");
    if (attribute->GetString("type") != "randomise")
    {
        TraceRelease("%s", kMalformedPopulation);
        return;
    }
    // Set only after both checks, so an early return leaves a fresh object's type unknown, even
    // though the gene name may already be stored.
    myType = kTypeRandomise;

    const GenomeNode* bounded = mutationElement->FindChildStartingWith("bounded");
    myBounded = bounded != nullptr;
    if (bounded)
    {
        myLower = bounded->GetNumber("lower");
        myUpper = bounded->GetNumber("upper");
    }
    const GenomeNode* increment = mutationElement->FindChildStartingWith("increment");
    myIncrement = increment != nullptr;
    if (increment)
    {
        myUp = increment->GetNumber("up");
        myDown = increment->GetNumber("down");
    }
    const GenomeNode* hardLimits = mutationElement->FindChildStartingWith("hard_limits");
    myHardLimits = hardLimits != nullptr;
    if (hardLimits)
    {
        myHardUpper = hardLimits->GetNumber("upper");
        myHardLower = hardLimits->GetNumber("lower");
    }
}

double MutationClassifier::ApplyHardLimits(double value) const
{
    if (!myHardLimits)
        return value;
    // With hard limits 0 to 1, a value of 1.5 gives 1, -0.2 gives 0 and 0.4 comes back unchanged.
    if (value > myHardUpper)
        return myHardUpper;
    if (value < myHardLower)
        return myHardLower;
    return value;
}

double MutationClassifier::GetLower() const
{
    RELEASE_ASSERT(myBounded);
    return myLower;
}

double MutationClassifier::GetUpper() const
{
    RELEASE_ASSERT(myBounded);
    return myUpper;
}

double MutationClassifier::GetUp() const
{
    RELEASE_ASSERT(myIncrement);
    return myUp;
}

double MutationClassifier::GetDown() const
{
    RELEASE_ASSERT(myIncrement);
    return myDown;
}
