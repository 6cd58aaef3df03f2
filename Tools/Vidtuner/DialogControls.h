// The controls of the video dialog as its logic sees them, by control id; the toolkit
// front end implements them over real widgets, the tests over plain values.
#pragma once

#include <string>

// Control ids of the video dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdResolutionList = 1000;
inline constexpr int kIdFullScreen = 1001; // first of the display-type group
inline constexpr int kIdWindowed = 1002;
inline constexpr int kIdMedium = 1003; // first of the visual-detail group
inline constexpr int kIdHigh = 1004;
inline constexpr int kIdSimple = 1005; // first of the shadow-quality group
inline constexpr int kIdRealistic = 1006;
inline constexpr int kId16Bit = 1007; // first of the colour-depth group
inline constexpr int kId32Bit = 1008;
inline constexpr int kIdFullScreenGroup = 1009;
inline constexpr int kIdResolutionLabel = 1010;
// Every radio group of the dialog has two buttons.
inline constexpr int kRadioGroupSize = 2;

class DialogControls
{
public:
    virtual ~DialogControls() = default;
    // The index of the selected button of the group that starts at firstId, -1 for none.
    virtual int GetRadioGroup(int firstId) const = 0;
    // Selects the button of that index; an index out of range selects none.
    virtual void SetRadioGroup(int firstId, int index) = 0;
    virtual void ResetList() = 0;
    virtual void AddListEntry(const std::string& text) = 0;
    // -1 selects nothing.
    virtual void SetListSelection(int index) = 0;
    virtual int GetListSelection() const = 0;
    virtual void EnableControl(int id, bool enable) = 0;
};
