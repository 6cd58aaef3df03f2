/*
 * Draws a track of three quads with a thumb on it and turns mouse drags into a value. A press
 * records the value and cursor position, and later moves derive the value from that start for as
 * long as the slider holds the capture. UpdateThumb places the thumb from the value and ratio, so
 * it must follow any change to either.
 */
#include "Core/RWVisual/UISlider.h"

#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"
#include "Core/RWVisual/UITexture.h"

#include <algorithm>

namespace
{
constexpr UIRect kThumbRect{16.0f, 0.0f, 16.0f, 16.0f};
// The track is 6 pixels thick with 3-pixel caps, centred across the slider.
constexpr float kTrackThickness = 6.0f;
constexpr float kCap = 3.0f;

struct TrackPart
{
    UIRect area;
    UIRect textureRect;
};
} // namespace

UISlider::UISlider(UIObject* parent, const UIRect& area) : UIObject(parent, area, kFlagHitTest)
{
    // The middle across the slider: with a thickness of 16, m is 8 and the track spans 5 to 11.
    const float m = Thickness() / 2;
    const float length = Length();
    const float half = kTrackThickness / 2;
    const Texture texture = GetUITexture();
    std::vector<TrackPart> parts;
    // The middle part has a texture extent of 0 along the track, so one line of the texture is
    // stretched between the caps without distorting them.
    if (IsHorizontal())
        parts = {{{0, m - half, kCap, kTrackThickness}, {16, 32, 3, 6}},
                 {{kCap, m - half, length - 2 * kCap, kTrackThickness}, {19, 32, 0, 6}},
                 {{length - kCap, m - half, kCap, kTrackThickness}, {19, 32, 3, 6}}};
    else
        parts = {{{m - half, 0, kTrackThickness, kCap}, {16, 32, 6, 3}},
                 {{m - half, kCap, kTrackThickness, length - 2 * kCap}, {16, 35, 6, 0}},
                 {{m - half, length - kCap, kTrackThickness, kCap}, {16, 35, 6, 3}}};
    for (const TrackPart& part : parts)
        myTrackQuads.emplace_back(part.area, texture, part.textureRect, true);
    myThumb.Build({}, kThumbRect, true);
    UpdateThumb();
}

void UISlider::Draw(UIContext* context)
{
    for (const UIQuad& quad : myTrackQuads)
        context->DrawQuad(quad);
    myThumb.Draw(context);
}

void UISlider::SetValue(float value)
{
    myValue = value;
    UpdateThumb();
}

void UISlider::SetThumbRatio(float ratio)
{
    myThumbRatio = std::min(ratio, 1.0f);
    UpdateThumb();
}

void UISlider::UpdateThumb()
{
    // For a length of 200 and a ratio of 0.25 the thumb is 50 long, and value 0.5 puts it at (200
    // - 50) * 0.5 = 75. A ratio of 0 or less selects the default length.
    const float thumb = myThumbRatio > 0.0f ? Length() * myThumbRatio : kDefaultThumbLength;
    if (IsHorizontal())
        myThumb.SetArea({(myArea.width - thumb) * myValue, 0.0f, thumb, myArea.height});
    else
        myThumb.SetArea({0.0f, (myArea.height - thumb) * myValue, myArea.width, thumb});
}

float UISlider::CursorAlong() const
{
    return static_cast<float>(IsHorizontal() ? GetUICursorX() : GetUICursorY());
}

void UISlider::OnMouseLDown()
{
    myDragging = true;
    // The listener called by the base may delete this slider, so the flag is fetched beforehand
    // and no member is touched once it reads false.
    const auto alive = myAliveFlag.Watch();
    UIObject::OnMouseLDown();
    if (!*alive)
        return;
    myDragStartValue = myValue;
    myDragStartMouse = CursorAlong();
}

void UISlider::OnMouseMove()
{
    const auto alive = myAliveFlag.Watch();
    UIObject::OnMouseMove();
    if (!*alive || !myDragging || UIDesktop::GetActive()->GetCapture() != this)
        return;
    const float thumb = myThumbRatio > 0.0f ? Length() * myThumbRatio : Thickness();
    const float travel = Length() - thumb;
    // A thumb as long as the track leaves nothing to drag along.
    if (!(travel > 0.0f))
        return;
    // Measured from the start of the drag, so clamping at an end loses nothing when the cursor
    // comes back. With a travel of 150, moving 30 pixels adds 0.2.
    myValue = std::clamp((CursorAlong() - myDragStartMouse) / travel + myDragStartValue, 0.0f, 1.0f);
    UpdateThumb();
    NotifyChange();
}

void UISlider::OnMouseLUp()
{
    // Cleared before the base call, because the listener there may delete the slider.
    myDragging = false;
    UIObject::OnMouseLUp();
}
