// A graphics system with a fixed list of modes, and controls that hold plain values.
#pragma once

#include "Vidtuner/DialogControls.h"
#include "Vidtuner/VidtunerDlg.h"

#include <map>
#include <string>
#include <vector>

class FakeModes : public VideoModeSource
{
public:
    explicit FakeModes(std::vector<VideoMode> modes, bool canStart = true)
        : myModes(std::move(modes)), myCanStart(canStart)
    {
    }
    bool Start() override
    {
        ++myStartCount;
        return myCanStart;
    }
    std::vector<VideoMode> GetModes() override { return myModes; }
    void Stop() override { ++myStopCount; }
    std::string GetError() const override { return myCanStart ? "" : "no video here"; }

    std::vector<VideoMode> myModes;
    bool myCanStart;
    int myStartCount = 0;
    int myStopCount = 0;
};

class FakeControls : public DialogControls
{
public:
    int GetRadioGroup(int firstId) const override
    {
        auto found = myRadios.find(firstId);
        return found == myRadios.end() ? -1 : found->second;
    }
    void SetRadioGroup(int firstId, int index) override
    {
        myRadios[firstId] = index >= 0 && index < kRadioGroupSize ? index : -1;
    }
    void ResetList() override
    {
        myList.clear();
        mySelection = -1;
    }
    void AddListEntry(const std::string& text) override { myList.push_back(text); }
    void SetListSelection(int index) override
    {
        mySelection = index >= 0 && static_cast<std::size_t>(index) < myList.size() ? index : -1;
    }
    int GetListSelection() const override { return mySelection; }
    void EnableControl(int id, bool enable) override { myEnabled[id] = enable; }

    // A user's click on a radio button: it becomes the group's selection, then the dialog hears of it.
    void Click(CVidtunerDlg& dialog, int id)
    {
        int first = id - (id - kIdResolutionList - 1) % kRadioGroupSize;
        myRadios[first] = id - first;
        dialog.OnClicked(id);
    }

    // The enabled state of the five full-screen controls, "" when they disagree.
    std::string FullScreenControls() const
    {
        std::string state;
        for (int id : {kIdFullScreenGroup, kId16Bit, kId32Bit, kIdResolutionLabel, kIdResolutionList})
        {
            auto found = myEnabled.find(id);
            std::string one = found == myEnabled.end() ? "unset" : found->second ? "enabled" : "disabled";
            if (!state.empty() && state != one)
                return "";
            state = one;
        }
        return state;
    }

    std::map<int, int> myRadios;
    std::vector<std::string> myList;
    int mySelection = -1;
    std::map<int, bool> myEnabled;
};

// Full-screen modes of both depths, a size listed twice, and a mode that is not full screen.
inline std::vector<VideoMode> SampleModes()
{
    return {{640, 480, 16, true},  {800, 600, 16, true},    {1024, 768, 16, true},
            {800, 600, 32, true},  {1024, 768, 32, true},   {1280, 1024, 32, true},
            {1024, 768, 32, true}, {1600, 1200, 32, false}, {1152, 864, 24, true}};
}
