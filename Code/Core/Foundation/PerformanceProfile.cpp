/*
 * Keeps a registry of live profiles, maintained by construction and destruction, so that one call
 * can zero the times of them all. The per-section tables grow together and keep their existing
 * values, and a new section's index is the old count.
 */
#include "Core/Foundation/PerformanceProfile.h"

#include <algorithm>

std::set<PerformanceProfile*>& PerformanceProfile::GetProfiles()
{
    // Never deleted, so a profile with static lifetime can still deregister during exit.
    static std::set<PerformanceProfile*>* ourProfiles = new std::set<PerformanceProfile*>;
    return *ourProfiles;
}

PerformanceProfile::PerformanceProfile(int count)
{
    GetProfiles().insert(this);
    SetNumSections(std::max(count, 0));
}

PerformanceProfile::~PerformanceProfile()
{
    GetProfiles().erase(this);
}

int PerformanceProfile::AddSection()
{
    SetNumSections(mySectionCount + 1);
    return mySectionCount - 1;
}

void PerformanceProfile::SetNumSections(int count)
{
    if (count < mySectionCount)
        return;
    mySectionCount = count;
    myStartTimes.resize(count, 0.0);
    myTimes.resize(count, 0.0);
    myNames.resize(count);
    myColours.resize(count);
}

void PerformanceProfile::Reset()
{
    std::fill(myTimes.begin(), myTimes.end(), 0.0);
}

void PerformanceProfile::ResetAll()
{
    for (PerformanceProfile* profile : GetProfiles())
        profile->Reset();
}
