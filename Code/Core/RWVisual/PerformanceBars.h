// The overlay of timing profiles: for each registered profile a title and a row of coloured
// bars, one per section, as long as the section's share of the profile's time.
#pragma once

#include "Core/RWVisual/UIRect.h"

#include <string>
#include <vector>

class PerformanceProfile;
class UIPicture;
class UIText;

class PerformanceBars
{
public:
    static constexpr const char* kFontName = "Fonts/Edit.met";
    static constexpr const char* kBarImage = "UI/perform.png";

    explicit PerformanceBars(int count);
    ~PerformanceBars();
    PerformanceBars(const PerformanceBars&) = delete;
    PerformanceBars& operator=(const PerformanceBars&) = delete;

    void SetRow(int row);
    void SetTitle(const PerformanceProfile& profile);
    void Update(const PerformanceProfile& profile);

    const UIRect& GetBarArea() const { return myBarArea; }
    const UIRect& GetTitleArea() const { return myTitleArea; }
    const std::vector<UIPicture*>& GetBars() const { return myBars; }
    const std::vector<UIText*>& GetLabels() const { return myLabels; }
    UIText* GetTitle() const { return myTitle; }

    // Builds, updates or (show false) removes the overlay of every registered profile.
    static void Show(bool show);
    static void DestroyAll();
    // The set of a profile, or null.
    static PerformanceBars* Find(const PerformanceProfile* profile);

private:
    int myCount;
    std::vector<UIPicture*> myBars;
    std::vector<UIText*> myLabels;
    UIText* myTitle = nullptr;
    UIRect myBarArea{0.0f, 14.0f, 640.0f, 22.0f};
    UIRect myTitleArea{0.0f, 0.0f, 200.0f, 10.0f};
};
