// A slider with a value from 0 to 1: horizontal when wider than high, else vertical. The
// track is cut from the shared UI texture at construction; the thumb is a nine-slice frame.
// Dragging is relative: a press anywhere keeps the value, moving with the button held changes
// it by the cursor's travel over the track's free length, and each step is a change.
#pragma once

#include "Core/RWVisual/UIAliveFlag.h"
#include "Core/RWVisual/UIFrame.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIQuad.h"

#include <vector>

class UISlider : public UIObject
{
public:
    // The thumb's length without a thumb ratio.
    static constexpr float kDefaultThumbLength = 6.0f;

    UISlider(UIObject* parent, const UIRect& area);

    // The track, then the thumb; children are not drawn.
    void Draw(UIContext* context) override;
    void OnMouseMove() override;
    void OnMouseLDown() override;
    void OnMouseLUp() override;
    using UIObject::OnMouseLDown;
    using UIObject::OnMouseLUp;
    using UIObject::OnMouseMove;

    float GetValue() const { return myValue; }
    // Stored as given (a value beyond 1 draws the thumb past the track's end); no change is
    // reported.
    void SetValue(float value);
    // The thumb's share of the track's length, at most 1; 0 leaves the default thumb.
    void SetThumbRatio(float ratio);
    float GetThumbRatio() const { return myThumbRatio; }
    bool IsHorizontal() const { return myArea.width > myArea.height; }
    bool IsDragging() const { return myDragging; }
    const UIFrame& GetThumb() const { return myThumb; }
    const std::vector<UIQuad>& GetTrack() const { return myTrackQuads; }

private:
    void UpdateThumb();
    float Length() const { return IsHorizontal() ? myArea.width : myArea.height; }
    float Thickness() const { return IsHorizontal() ? myArea.height : myArea.width; }
    float CursorAlong() const;

    float myDragStartMouse = 0.0f;
    float myDragStartValue = 0.0f;
    float myThumbRatio = 0.0f;
    std::vector<UIQuad> myTrackQuads;
    UIFrame myThumb;
    float myValue = 0.0f;
    bool myDragging = false;
    UIAliveFlag myAliveFlag;
};
