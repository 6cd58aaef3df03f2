// The root of the main window's on-screen tree and the owner of the renderer. It starts the
// rendering kit with its image readers, owns the render context, and routes mouse and key
// input to the tree through capture, hover, focus and a modal stack.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/UIInterface.h"
#include "Core/RWVisual/UIObject.h"
#include "Platform/Window/Window.h"

#include <cstdint>
#include <string>
#include <vector>

class DxRenderer;
class UIContext;

class UIDesktop : public UIInterface, public UIObject
{
public:
    // Thrown when the renderer cannot be started.
    class BadRenderer : public Exception
    {
    public:
        BadRenderer() : Exception("Unable to create renderer") {}
    };

    // Throws BadRenderer, or Exception for a kit part that cannot be registered.
    explicit UIDesktop(Window::Handle window);
    ~UIDesktop() override;

    // The tree's passes stay reachable beside the frame's render.
    using UIObject::Render;
    void Render() override;
    void Present() override;
    // Whether the window already shows what a frame drawn now would show: the desktop's own
    // cleared picture, presented by the desktop with nothing in it, and no object to draw or
    // resize since. The tick then leaves the frame undrawn and says so with SkipFrame. Now and
    // then the picture is drawn all the same: a window system may have lost what a window
    // showed without telling (a picture presented before the window appeared).
    bool ShowsItsFrame() const
    {
        return myShowsEmptyFrame && myFramesSkipped < kMostFramesSkipped && !HasVisibleChild();
    }
    void SkipFrame() { myFramesSkipped++; }
    static constexpr int kMostFramesSkipped = 100;
    void DrawPerformanceBars(bool show) override;
    void ShowImage(const std::string& imageName) override;

    void OnMouseLDown() override;
    void OnMouseLUp() override;
    void OnMouseRDown() override;
    void OnMouseRUp() override;
    void OnMouseMove() override;
    void OnChar(std::uint32_t code) override;
    void OnKeyDown(std::uint32_t code) override;
    void Resize(const UIRect& area);
    UIObject* ObjectAtMouse();

    UIObject* GetCapture() const { return myCapture; }
    void SetCapture(UIObject* object) { myCapture = object; }
    UIObject* GetHover() const { return myHover; }
    void SetHover(UIObject* object) { myHover = object; }
    UIObject* GetFocus() const { return myFocus; }
    void SetFocus(UIObject* object) { myFocus = object; }

    void BeginModal(UIObject* object, bool flag);
    UIObject* GetModalRoot() const;
    void EndModal(UIObject* object);

    UIContext* GetContext() const { return myContext; }
    DxRenderer* GetDxRenderer() const { return myDxRenderer; }
    Window::Handle GetWindow() const { return myWindow; }
    const UIRect& GetRectangle() const { return GetArea(); }

    static void SetActive(UIDesktop* desktop);
    // Throws "No active desktop" when none is active.
    static UIDesktop* GetActive();
    static bool HasActive() { return ourActive != nullptr; }

private:
    struct ModalEntry
    {
        UIObject* object;
        bool flag;
    };

    void CreateRenderer();
    void DestroyRenderer();
    bool HasVisibleChild() const;

    Window::Handle myWindow;
    // A window made hidden appears with its first picture: the renderer's presenting shows
    // it, and the first present shows it where the renderer does not present into it.
    bool myWindowShown = false;
    // The frame being drawn holds no object; the window shows such a frame, presented here.
    bool myRenderedEmpty = false;
    bool myShowsEmptyFrame = false;
    int myFramesSkipped = 0;
    UIContext* myContext = nullptr;
    UIObject* myCapture = nullptr;
    UIObject* myHover = nullptr;
    UIObject* myFocus = nullptr;
    std::vector<ModalEntry> myModalStack;
    DxRenderer* myDxRenderer = nullptr; // the Direct3D 9 renderer's, shared by the desktops

    static UIDesktop* ourActive;
};
