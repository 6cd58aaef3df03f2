// Where the timing overlay puts its rows, bars, labels and titles, measured with the shipped
// font; what they look like drawn is in ContentFrameTests.
#include "ContentFolder.h"
#include "Core/Foundation/PerformanceProfile.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/PerformanceBars.h"
#include "Core/RWVisual/UIWidgets.h"
#include "DesktopFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
class OverlayLayout : public DesktopSuite
{
protected:
    void SetUp() override
    {
        DesktopSuite::SetUp();
        myContent.emplace();
    }
    void TearDown() override
    {
        myContent.reset();
        DesktopSuite::TearDown();
    }

    // A profile of the sections' names and times.
    static std::unique_ptr<PerformanceProfile> Profile(const std::vector<std::string>& names,
                                                       const std::vector<double>& times)
    {
        auto profile = std::make_unique<PerformanceProfile>(static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); i++)
            profile->SetSectionName(static_cast<int>(i), names[i]);
        profile->myTimes = times;
        return profile;
    }

    std::optional<ContentFolder> myContent;
};

// The bar sets of the profiles in the profiles' set's order, which is by address.
std::vector<const PerformanceBars*>
SetsInRowOrder(const std::vector<std::unique_ptr<PerformanceProfile>>& profiles)
{
    std::vector<const PerformanceProfile*> order;
    for (const auto& profile : profiles)
        order.push_back(profile.get());
    std::sort(order.begin(), order.end());
    std::vector<const PerformanceBars*> sets;
    for (const PerformanceProfile* profile : order)
        sets.push_back(PerformanceBars::Find(profile));
    return sets;
}

float TextWidth(const std::string& text)
{
    float width = 0.0f;
    float height = 0.0f;
    MeasureText(text, PerformanceBars::kFontName, width, height);
    return width;
}
} // namespace

TEST_F(OverlayLayout, SectionsWithoutTimeHaveEmptyBarsAndNoLabels)
{
    const auto profile = Profile({"A", "B"}, {0.0, 0.0});
    PerformanceBars::Show(true);
    const PerformanceBars* bars = PerformanceBars::Find(profile.get());
    ASSERT_NE(bars, nullptr);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(bars->GetBars()[i]->GetArea().width, 0.0f);
        EXPECT_EQ(bars->GetLabels()[i], nullptr);
    }
}

// A bar gets its label when it is wider than ten pixels and the name fits inside it; the
// label then lies within its bar, so that labels never run over one another.
TEST_F(OverlayLayout, LabelsAreGivenWhereTheyFitAndLieWithinTheirBars)
{
    ASSERT_EQ(TextWidth("A"), 12.0f);
    ASSERT_GT(TextWidth("Collision"), 30.0f);
    struct Case
    {
        std::string name;
        double pixels; // the bar's width, of 640
        bool labelled;
    };
    const Case cases[] = {
        // An empty name fits anywhere: only the ten pixels count.
        {"", 10.0, false},
        {"", 10.5, true},
        // The label starts two pixels into its bar.
        {"A", 13.0, false},
        {"A", 15.0, true},
        {"Collision", 30.0, false},
        {"Collision", 200.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.pixels) + " pixels");
        const auto profile = Profile({"Lead", c.name, "Rest"}, {100.0, c.pixels, 540.0 - c.pixels});
        PerformanceBars::Show(true);
        const PerformanceBars* bars = PerformanceBars::Find(profile.get());
        ASSERT_NE(bars, nullptr);
        const UIRect bar = bars->GetBars()[1]->GetArea();
        EXPECT_NEAR(bar.width, c.pixels, 1e-3);
        const UIText* label = bars->GetLabels()[1];
        ASSERT_EQ(label != nullptr, c.labelled);
        if (label)
        {
            const UIRect area = label->GetArea();
            EXPECT_EQ(label->GetText(), c.name);
            EXPECT_GE(area.x, bar.x);
            EXPECT_LE(area.x + std::max(area.width, TextWidth(c.name)), bar.x + bar.width);
        }
        PerformanceBars::Show(false);
    }
}

TEST_F(OverlayLayout, RowsFollowTheProfilesOrderAndTitlesShowTheirNames)
{
    std::vector<std::unique_ptr<PerformanceProfile>> profiles;
    for (const char* name : {"World", "Governor", "Another world"})
    {
        profiles.push_back(Profile({"A"}, {1.0}));
        profiles.back()->SetName(name);
    }
    PerformanceBars::Show(true);
    std::vector<const PerformanceBars*> sets = SetsInRowOrder(profiles);
    for (std::size_t row = 0; row < sets.size(); row++)
    {
        ASSERT_NE(sets[row], nullptr);
        EXPECT_EQ(sets[row]->GetTitleArea().y, 40.0f * row);
        EXPECT_EQ(sets[row]->GetBarArea().y, 14.0f + 40.0f * row);
        ASSERT_NE(sets[row]->GetTitle(), nullptr);
    }
    for (const auto& profile : profiles)
        EXPECT_EQ(PerformanceBars::Find(profile.get())->GetTitle()->GetText(), profile->GetName());

    // A profile made while the overlay shows gets its row at the next update, in the set's
    // order; one destroyed loses its row.
    profiles.push_back(Profile({"A"}, {1.0}));
    profiles.erase(profiles.begin());
    PerformanceBars::Show(true);
    sets = SetsInRowOrder(profiles);
    for (std::size_t row = 0; row < sets.size(); row++)
    {
        ASSERT_NE(sets[row], nullptr);
        EXPECT_EQ(sets[row]->GetBarArea().y, 14.0f + 40.0f * row);
    }
}

TEST_F(OverlayLayout, SwitchingOffAndOnRebuildsFromTheCurrentSectionCounts)
{
    const auto profile = Profile({"A", "B"}, {1.0, 1.0});
    PerformanceBars::Show(true);
    profile->AddSection();
    profile->myTimes.back() = 1.0;
    PerformanceBars::Show(true);
    ASSERT_NE(PerformanceBars::Find(profile.get()), nullptr);
    EXPECT_EQ(PerformanceBars::Find(profile.get())->GetBars().size(), 2u)
        << "a set keeps the count it was made with";

    PerformanceBars::Show(false);
    EXPECT_EQ(PerformanceBars::Find(profile.get()), nullptr);
    PerformanceBars::Show(true);
    ASSERT_NE(PerformanceBars::Find(profile.get()), nullptr);
    EXPECT_EQ(PerformanceBars::Find(profile.get())->GetBars().size(), 3u);
}
