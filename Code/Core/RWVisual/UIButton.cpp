/*
 * Turns mouse events into a pressed look and one change report per click, for a button drawn as a
 * frame and one drawn from three images. A press shows the down look; while the button holds the
 * desktop's capture, moves switch the look as the pointer leaves and returns. A release is a click
 * only when captured and inside. The listener hears of the release before the change and may
 * delete the button in between, so the alive flag decides whether to go on.
 */
#include "Core/RWVisual/UIButton.h"

#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIText.h"

namespace
{
UIRect Extent(const UIRect& area)
{
    return {0.0f, 0.0f, area.width, area.height};
}

bool HasCapture(const UIObject* object)
{
    return UIDesktop::GetActive()->GetCapture() == object;
}
} // namespace

bool IsMouseInside(const UIObject& object)
{
    float x = 0.0f;
    float y = 0.0f;
    object.GetMousePosition(x, y);
    const UIRect& area = object.GetArea();
    return x >= 0.0f && y >= 0.0f && x <= area.width && y <= area.height;
}

UIButton::UIButton(UIObject* parent, const UIRect& area, const std::string& caption)
    : UIObject(parent, area, kFlagHitTest), myFrame(Extent(area), kUpRect, true)
{
    float width = 0.0f;
    float height = 0.0f;
    MeasureText(caption, kWidgetFontName, width, height);
    // Centred by halving the space left over: a 40-wide caption on a 100-wide button starts at 30.
    // The button is the caption's parent.
    myCaption = new UIText(this, {(area.width - width) / 2, (area.height - height) / 2, 0.0f, 0.0f}, caption,
                           kWidgetFontName, UIText::kAutoSize);
}

void UIButton::Draw(UIContext* context)
{
    myFrame.Draw(context);
    UIObject::Draw(context);
}

void UIButton::ShowPushed()
{
    myPushed = true;
    myFrame.SetTextureRect(myDownRect);
}

void UIButton::ShowReleased()
{
    myPushed = false;
    myFrame.SetTextureRect(myUpRect);
}

void UIButton::SetUpRect(const UIRect& rect)
{
    myUpRect = rect;
    // The look not shown now is only stored; the next press or release applies it.
    if (!myPushed)
        myFrame.SetTextureRect(rect);
}

void UIButton::SetDownRect(const UIRect& rect)
{
    myDownRect = rect;
    if (myPushed)
        myFrame.SetTextureRect(rect);
}

void UIButton::OnMouseLDown()
{
    ShowPushed();
    UIObject::OnMouseLDown();
}

// Button moves are not passed on to the listener.
void UIButton::OnMouseMove()
{
    if (!HasCapture(this))
        return;
    if (IsMouseInside(*this))
        ShowPushed();
    else
        ShowReleased();
}

void UIButton::OnMouseLUp()
{
    bool inside = false;
    if (HasCapture(this))
    {
        ShowReleased();
        inside = IsMouseInside(*this);
    }
    // The watched flag is shared, so it can still be read after the button is deleted; once it is
    // false, no member may be touched.
    const auto alive = myAliveFlag.Watch();
    UIObject::OnMouseLUp();
    if (inside && *alive)
        NotifyChange();
}

UIButtonEx::UIButtonEx(UIObject* parent, const UIRect& area, const std::string& upImage,
                       const std::string& downImage, const std::string& disabledImage)
    : UIObject(parent, area, kFlagHitTest), myUpImage(Texture::Load(upImage, "")),
      myDownImage(Texture::Load(downImage, "")), myDisabledImage(Texture::Load(disabledImage, "")),
      myQuad(Extent(area), myUpImage, ourFullTextureRect, false)
{
}

void UIButtonEx::Draw(UIContext* context)
{
    context->DrawQuad(myQuad);
}

void UIButtonEx::UpdateImage()
{
    // Pushed or pressed outranks disabled, so a latched button shows its down image even when not
    // enabled.
    const Texture& image = myPushed || myPressed ? myDownImage : myEnabled ? myUpImage : myDisabledImage;
    myQuad.SetTexture(image, ourFullTextureRect, false);
}

void UIButtonEx::SetPushed(bool pushed)
{
    myPushed = pushed;
    UpdateImage();
}

void UIButtonEx::Enable(bool enabled)
{
    myEnabled = enabled;
    UpdateImage();
}

void UIButtonEx::OnMouseEnter()
{
    myHover = true;
    UpdateImage();
}

void UIButtonEx::OnMouseLeave()
{
    myHover = false;
    UpdateImage();
}

void UIButtonEx::OnMouseLDown()
{
    myPressed = true;
    UpdateImage();
    UIObject::OnMouseLDown();
}

void UIButtonEx::OnMouseMove()
{
    if (!HasCapture(this))
        return;
    myPressed = IsMouseInside(*this);
    UpdateImage();
}

void UIButtonEx::OnMouseLUp()
{
    myPressed = false;
    // Worked out before the listener runs, since afterwards the button may be gone.
    const bool inside = HasCapture(this) && IsMouseInside(*this);
    const auto alive = myAliveFlag.Watch();
    UIObject::OnMouseLUp();
    if (!*alive)
        return;
    UpdateImage();
    // Enabled is read after the listener ran, so a button disabled during the release reports no
    // click.
    if (inside && myEnabled)
        NotifyChange();
}
