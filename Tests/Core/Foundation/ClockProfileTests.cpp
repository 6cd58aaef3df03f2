/*
 * Checks the clock, the stoppage-time total and PerformanceProfile, whose sections gather the time
 * between StartSection and StopSection. The stoppage total and the set of live profiles that
 * ResetAll reaches are shared by the process, so the total is reset before use.
 */
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/PerformanceProfile.h"

#include <gtest/gtest.h>

TEST(ClockTest, TimeStartsNearZeroAndNeverGoesBack)
{
    double first = GetHighResolutionTime();
    double second = GetHighResolutionTime();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 60.0);
    EXPECT_GE(second, first);
}

TEST(ClockTest, StoppageTimeAccumulatesAndResets)
{
    ResetStoppageTime();
    AddStoppageTime(1.5);
    AddStoppageTime(1.5);
    EXPECT_DOUBLE_EQ(GetStoppageTime(), 3.0);
    ResetStoppageTime();
    EXPECT_DOUBLE_EQ(GetStoppageTime(), 0.0);
}

TEST(PerformanceProfileTest, SectionsGrowButNeverShrink)
{
    PerformanceProfile profile(3);
    // AddSection returns the index of the new section, so 3 sections give index 3 and a count of
    // 4.
    EXPECT_EQ(profile.AddSection(), 3);
    EXPECT_EQ(profile.GetNumSections(), 4);
    profile.SetNumSections(2);
    EXPECT_EQ(profile.GetNumSections(), 4);
    EXPECT_EQ(profile.GetSectionName(3), "");
    EXPECT_EQ(PerformanceProfile(-2).GetNumSections(), 0);
}

TEST(PerformanceProfileTest, ResetAllZeroesTimesOfLiveProfilesOnly)
{
    PerformanceProfile a(2);
    auto b = std::make_unique<PerformanceProfile>(1);
    a.SetSectionName(1, "Dynamics");
    a.SetSectionColour(1, Colour{0.5f, 0.25f, 1.0f, 1.0f});
    a.myTimes[1] = 2.0;
    b->myTimes[0] = 3.0;

    PerformanceProfile* gone = b.get();
    b.reset();
    PerformanceProfile::ResetAll(); // would touch freed memory if gone were still listed
    (void)gone;

    // ResetAll clears the times but keeps names and colours.
    EXPECT_EQ(a.GetTime(1), 0.0);
    EXPECT_EQ(a.GetSectionName(1), "Dynamics");
    Colour colour;
    a.GetSectionColour(colour, 1);
    EXPECT_EQ(colour.g, 0.25f);
}

TEST(PerformanceProfileTest, SectionsAccumulateOnlyWhileEnabled)
{
    PerformanceProfile profile(1);
    profile.StartSection(0);
    profile.StopSection(0);
    profile.StartSection(0);
    profile.StopSection(0);
    double timed = profile.GetTime(0);
    EXPECT_GE(timed, 0.0);
    profile.myEnabled = false;
    // A start this far back would add at least 100 seconds if StopSection still counted while
    // disabled.
    profile.myStartTimes[0] = -100.0;
    profile.StopSection(0);
    EXPECT_EQ(profile.GetTime(0), timed);
}
