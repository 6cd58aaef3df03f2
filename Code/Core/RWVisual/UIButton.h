// Push buttons: UIButton is a nine-slice frame of the shared UI texture with a centred caption;
// UIButtonEx is drawn with three images (up, down, disabled). Both take the mouse and report a
// completed click (a press and a release over the same button) as a change; moving out while
// held shows the released look and cancels the click.
#pragma once

#include "Core/RWVisual/UIAliveFlag.h"
#include "Core/RWVisual/UIFrame.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIQuad.h"

#include <string>

class UIText;

// The caption font of buttons, and of the texts the widgets make for themselves.
inline constexpr const char* kWidgetFontName = "Fonts/edit.met";

class UIButton : public UIObject
{
public:
    // Frame rectangles in pixels of the UI texture.
    static constexpr UIRect kUpRect{0.0f, 16.0f, 16.0f, 16.0f};
    static constexpr UIRect kDownRect{16.0f, 16.0f, 16.0f, 16.0f};

    // The caption is fixed at construction; throws what loading the caption font throws.
    UIButton(UIObject* parent, const UIRect& area, const std::string& caption);

    void Draw(UIContext* context) override;
    void OnMouseMove() override;
    void OnMouseLDown() override;
    void OnMouseLUp() override;
    using UIObject::OnMouseLDown;
    using UIObject::OnMouseLUp;
    using UIObject::OnMouseMove;

    void ShowPushed();
    void ShowReleased();
    // Each recuts the frame at once only when it is the look shown now.
    void SetUpRect(const UIRect& rect);
    void SetDownRect(const UIRect& rect);
    bool IsPushed() const { return myPushed; }
    const UIFrame& GetFrame() const { return myFrame; }
    UIText* GetCaption() const { return myCaption; }

private:
    UIRect myUpRect = kUpRect;
    UIRect myDownRect = kDownRect;
    UIFrame myFrame;
    bool myPushed = false;
    UIText* myCaption = nullptr; // a child
    UIAliveFlag myAliveFlag;
};

class UIButtonEx : public UIObject
{
public:
    UIButtonEx(UIObject* parent, const UIRect& area, const std::string& upImage, const std::string& downImage,
               const std::string& disabledImage);

    void Draw(UIContext* context) override;
    void OnMouseMove() override;
    void OnMouseLDown() override;
    void OnMouseLUp() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Enable(bool enabled) override;
    using UIObject::OnMouseLDown;
    using UIObject::OnMouseLUp;
    using UIObject::OnMouseMove;

    // A latch the script sets: the down image shows until it is cleared.
    void SetPushed(bool pushed);
    // The down image while pushed or pressed, else the up image when enabled, else the
    // disabled image.
    void UpdateImage();
    const UIQuad& GetQuad() const { return myQuad; }
    bool IsPressed() const { return myPressed; }
    bool IsHovered() const { return myHover; }

private:
    Texture myUpImage;
    Texture myDownImage;
    Texture myDisabledImage;
    UIQuad myQuad;
    bool myPushed = false;
    bool myPressed = false;
    bool myEnabled = true;
    bool myHover = false;
    UIAliveFlag myAliveFlag;
};

// Whether the cursor lies on the object, edges included.
bool IsMouseInside(const UIObject& object);
