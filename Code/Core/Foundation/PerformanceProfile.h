// A table of named timing sections. Holders time a section by storing the clock as its
// start and adding the elapsed time to its total, while the profile is enabled; the
// governor resets every profile once per tick, so totals are one tick's worth.
#pragma once

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Colour.h"

#include <set>
#include <string>
#include <vector>

class PerformanceProfile
{
public:
    // A negative count makes no sections.
    explicit PerformanceProfile(int count);
    ~PerformanceProfile();
    PerformanceProfile(const PerformanceProfile&) = delete;
    PerformanceProfile& operator=(const PerformanceProfile&) = delete;

    int AddSection();
    // Grows to count sections; a smaller count is ignored.
    void SetNumSections(int count);
    int GetNumSections() const { return mySectionCount; }

    void SetSectionName(int index, const std::string& name) { myNames[index] = name; }
    std::string GetSectionName(int index) const { return myNames[index]; }
    void SetSectionColour(int index, const Colour& colour) { myColours[index] = colour; }
    void GetSectionColour(Colour& out, int index) const { out = myColours[index]; }
    double GetTime(int index) const { return myTimes[index]; }

    // Section timing as the holders do it; indices are below the section count.
    void StartSection(int index)
    {
        if (myEnabled)
            myStartTimes[index] = GetHighResolutionTime();
    }
    void StopSection(int index)
    {
        if (myEnabled)
            myTimes[index] += GetHighResolutionTime() - myStartTimes[index];
    }

    void Reset();
    static void ResetAll();
    // Every profile that exists, in the registry's order.
    static const std::set<PerformanceProfile*>& GetRegistered() { return GetProfiles(); }

    // The title the performance overlay shows for the profile.
    void SetName(const std::string& name) { myName = name; }
    const std::string& GetName() const { return myName; }

    bool myEnabled = true;
    int mySectionCount = 0;
    std::vector<double> myStartTimes;
    std::vector<double> myTimes;
    std::vector<std::string> myNames;
    std::vector<Colour> myColours;
    std::string myName;

private:
    static std::set<PerformanceProfile*>& GetProfiles();
};
