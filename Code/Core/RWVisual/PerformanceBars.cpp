/*
 * Shows timing profiles as rows down the screen, with one set of widgets per profile in a shared
 * map that owns the sets. Show drives it: for each registered profile it finds or makes a set,
 * places it with SetRow, renews the title and updates the bars, then drops the sets of profiles no
 * longer registered. SetRow changes only the stored areas, so it has to come before SetTitle and
 * Update, which place the widgets by them.
 */
#include "Core/RWVisual/PerformanceBars.h"

#include "Core/Foundation/PerformanceProfile.h"
#include "Core/RWVisual/UIWidgets.h"

#include <map>

namespace
{
constexpr float kTitleHeightGap = 14.0f + 4.0f;
constexpr float kLabelMinimumWidth = 10.0f;

std::map<const PerformanceProfile*, PerformanceBars*>& Sets()
{
    static std::map<const PerformanceProfile*, PerformanceBars*> ourSets;
    return ourSets;
}
} // namespace

PerformanceBars::PerformanceBars(int count) : myCount(count > 0 ? count : 0)
{
    for (int i = 0; i < myCount; i++)
    {
        myBars.push_back(new UIPicture(nullptr, myBarArea, kBarImage, {0.0f, 0.0f, 1.0f, 1.0f}, 0));
        // An empty slot for each bar keeps labels and bars on the same index.
        myLabels.push_back(nullptr);
    }
}

PerformanceBars::~PerformanceBars()
{
    for (UIPicture* bar : myBars)
        delete bar;
    for (UIText* label : myLabels)
        delete label;
    delete myTitle;
}

void PerformanceBars::SetRow(int row)
{
    // A row takes 22 + 18 = 40 units, so row 2 has its title at 80 and its bars at 94. Both come
    // from the row alone, so repeated calls do not add up.
    const float y = (myBarArea.height + kTitleHeightGap) * static_cast<float>(row);
    myTitleArea.x = 0.0f;
    myTitleArea.y = y;
    myBarArea.x = 0.0f;
    myBarArea.y = 14.0f + y;
}

void PerformanceBars::SetTitle(const PerformanceProfile& profile)
{
    delete myTitle;
    // Cleared so that a throw while making the new title does not leave the destructor a deleted
    // pointer.
    myTitle = nullptr;
    myTitle = new UIText(nullptr, myTitleArea, profile.GetName(), kFontName, 1);
    myTitle->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
}

void PerformanceBars::Update(const PerformanceProfile& profile)
{
    // The number of bars is fixed when the set is made. Sections past it get no bar, yet their
    // time still counts in the total.
    const int count = std::min(myCount, profile.GetNumSections());
    float total = 0.0f;
    for (int i = 0; i < profile.GetNumSections(); i++)
        total += static_cast<float>(profile.GetTime(i));
    float x = myBarArea.x;
    for (int i = 0; i < count; i++)
    {
        // Times of 30 and 10 give bars 480 and 160 wide, the second starting at 480. A total of
        // zero gives empty bars instead of a division by zero.
        const float w =
            total > 0.0f ? static_cast<float>(profile.GetTime(i)) / total * myBarArea.width : 0.0f;
        Colour colour;
        profile.GetSectionColour(colour, i);
        myBars[i]->SetColour(colour.r, colour.g, colour.b, colour.a);
        myBars[i]->SetArea({x, myBarArea.y, w, myBarArea.height});
        delete myLabels[i];
        myLabels[i] = nullptr;
        if (w > kLabelMinimumWidth)
        {
            const std::string name = profile.GetSectionName(i);
            float textWidth = 0.0f;
            float textHeight = 0.0f;
            MeasureText(name, kFontName, textWidth, textHeight);
            const float y = myBarArea.y;
            const float h = myBarArea.height;
            // Text edges are cut to whole units, the left one two units in: a bar from 480 to 640
            // leaves 158 for its name.
            const float left = static_cast<float>(static_cast<int>(x) + 2);
            const float top = static_cast<float>(static_cast<int>(y + (h - textHeight) * 0.5f));
            const float width = static_cast<float>(static_cast<int>(x + w)) - left;
            const float height = static_cast<float>(static_cast<int>(y + h)) - top;
            // A name longer than its bar would be written over the next bars' names.
            if (textWidth <= width)
                myLabels[i] = new UIText(nullptr, {left, top, width, height}, name, kFontName, 1);
        }
        x += w;
    }
}

void PerformanceBars::Show(bool show)
{
    auto& sets = Sets();
    if (!show)
    {
        DestroyAll();
        return;
    }
    const auto& profiles = PerformanceProfile::GetRegistered();
    int row = 0;
    for (const PerformanceProfile* profile : profiles)
    {
        // Indexing adds a null entry for a new profile, and the reference lets its set be stored
        // straight into the map.
        PerformanceBars*& bars = sets[profile];
        if (!bars)
            bars = new PerformanceBars(profile->GetNumSections());
        bars->SetRow(row++);
        bars->SetTitle(*profile);
        bars->Update(*profile);
    }
    for (auto entry = sets.begin(); entry != sets.end();)
    {
        // The key is only compared, not followed, so this holds even for a profile that no longer
        // exists.
        if (profiles.count(const_cast<PerformanceProfile*>(entry->first)) == 0)
        {
            delete entry->second;
            entry = sets.erase(entry);
        }
        else
            ++entry;
    }
}

void PerformanceBars::DestroyAll()
{
    for (auto& entry : Sets())
        delete entry.second;
    Sets().clear();
}

PerformanceBars* PerformanceBars::Find(const PerformanceProfile* profile)
{
    // Indexing here would add an empty entry for an unknown profile.
    const auto found = Sets().find(profile);
    return found == Sets().end() ? nullptr : found->second;
}
