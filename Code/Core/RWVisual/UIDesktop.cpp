/*
 * Runs the root of the on-screen tree: it starts or shares the renderer, draws and presents
 * frames, and routes input. The constructor brings up the renderer, then the context, and begins
 * the first frame. Present ends that frame and begins the next, so Render finds one already begun.
 * Mouse input goes to the capture or to the object hit below the top modal entry, key input to the
 * focus. A file-level count ties the renderer's life to the first and last desktop, so each
 * successful CreateRenderer needs one DestroyRenderer.
 */
#include "Core/RWVisual/UIDesktop.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/PerformanceBars.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIInput.h"
#include "Core/RWVisual/UIWidgets.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"

#include <climits>

UIDesktop* UIDesktop::ourActive = nullptr;
UIInterface* UIInterface::ourCurrent = nullptr;

namespace
{
// The kit has one engine; desktops made while another lives share it, and the last one to go
// stops it.
int ourRendererUsers = 0;
// The Direct3D 9 renderer of the desktops made with "use_dx9", shared the same way.
DxRenderer* ourDxRenderer = nullptr;

// Tries the setting as an int, then as a double cut toward zero, so 16.9 gives 16. A missing
// setting, or no configuration at all, gives the fallback.
int ConfigInteger(const std::string& name, int fallback)
{
    double number = fallback;
    if (Config::ourCurrentInterface)
    {
        const VariantMap::Variant* variant = Config::ourCurrentInterface->GetVariable(name);
        int integer = 0;
        if (variant && variant->GetValue(integer))
            return integer;
        // A number no int holds (a script may set one) is not taken.
        if (variant && variant->GetValue(number) && number > INT_MIN - 1.0 && number < INT_MAX + 1.0)
            return static_cast<int>(number);
    }
    return fallback;
}

// Runs before the desktop's own constructor body, so it may use only the window and the settings.
// Without a window and without "exclusive" the area is 0 x 0.
UIRect InitialArea(Window::Handle window)
{
    int width = 0;
    int height = 0;
    const bool exclusive = GetConfigBool("exclusive", false);
    // A full-screen window has the screen's size from the start, so the boot script already
    // meets the size it is drawn at; offscreen there is no screen, and the settings size it.
    if (window && !(exclusive && Window::IsOffscreen()))
        Window::GetClientSize(window, width, height);
    // One empty side is enough to fall back to the configured size, 800 x 600 when nothing is set.
    if (exclusive && (width <= 0 || height <= 0))
        return {0.0f, 0.0f, static_cast<float>(ConfigInteger("resolution_x", 800)),
                static_cast<float>(ConfigInteger("resolution_y", 600))};
    return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}
} // namespace

UIDesktop::UIDesktop(Window::Handle window) : UIObject(InitialArea(window)), myWindow(window)
{
    CreateRenderer();
    try
    {
        if (myDxRenderer)
            myContext = new DXUIContext(window, myDxRenderer);
        else
            myContext = new RWUIContext(window);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the use counted by
        // CreateRenderer has to be given back here.
        DestroyRenderer();
        throw;
    }
    // With the desktop as the bottom entry, hit tests start at the whole tree until BeginModal
    // pushes something else.
    myModalStack.push_back({this, false});
    myContext->BeginFrame();
}

// Takes things down in reverse order of need: the children while the context still exists, then
// the context, then the renderer it was built on.
UIDesktop::~UIDesktop()
{
    PerformanceBars::DestroyAll();
    DeleteChildren();
    delete myContext;
    myContext = nullptr;
    DestroyRenderer();
    myModalStack.clear();
    if (ourActive == this)
        SetActive(nullptr);
}

// The use count is raised only after everything has succeeded. A throw on the way leaves it at 0,
// and the next desktop starts the renderer afresh.
void UIDesktop::CreateRenderer()
{
    if (ourRendererUsers > 0)
    {
        // Null when the shared renderer is the kit's engine, which makes the constructor choose
        // the RWUIContext. "use_dx9" is therefore read only when no renderer is in use.
        myDxRenderer = ourDxRenderer;
        ourRendererUsers++;
        return;
    }
    if (GetConfigBool("use_dx9", false))
    {
        ourDxRenderer = new DxRenderer(myWindow);
        myDxRenderer = ourDxRenderer;
        ourRendererUsers = 1;
        return;
    }
    if (!RenderKit::EngineInit())
        throw BadRenderer();
    if (!RenderKit::EngineOpen(myWindow))
    {
        RenderKit::EngineTerm();
        throw BadRenderer();
    }
    if (GetConfigBool("exclusive", false))
    {
        const int width = ConfigInteger("resolution_x", 800);
        const int height = ConfigInteger("resolution_y", 600);
        const int depth = ConfigInteger("bit_depth", 16);
        // Takes the first exclusive mode that matches width, height and depth exactly, between
        // opening and starting the engine. When none matches, this is no error: the engine starts
        // without a mode being set here.
        for (int index = 0; index < RenderKit::EngineGetNumVideoModes(); index++)
        {
            RenderKit::VideoMode mode;
            if (RenderKit::EngineGetVideoModeInfo(index, mode) && mode.width == width &&
                mode.height == height && mode.depth == depth && (mode.flags & RenderKit::kVideoModeExclusive))
            {
                if (!RenderKit::EngineSetVideoMode(index))
                {
                    RenderKit::EngineTerm();
                    throw BadRenderer();
                }
                break;
            }
        }
    }
    if (!RenderKit::EngineStart())
    {
        RenderKit::EngineTerm();
        throw BadRenderer();
    }
    if (!RenderKit::ImageRegisterImageFormat("bmp", &RenderKit::ReadBmpImage))
    {
        RenderKit::EngineTerm();
        ThrowException("Failed to register bmp reader");
    }
    if (!RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage))
    {
        RenderKit::EngineTerm();
        ThrowException("Failed to register png reader");
    }
    ourRendererUsers = 1;
}

void UIDesktop::DestroyRenderer()
{
    // A count of 0 returns before the decrement, so it cannot go negative. With two desktops the
    // first call goes from 2 to 1 and returns; the second reaches 0 and tears the renderer down.
    if (ourRendererUsers <= 0 || --ourRendererUsers > 0)
        return;
    // The shared texture and the cached fonts are released while the renderer still exists.
    ReleaseUITexture();
    Font::ClearCache();
    // In this case the kit's engine was never started, so the calls that stop it must not be
    // reached.
    if (ourDxRenderer)
    {
        delete ourDxRenderer;
        ourDxRenderer = nullptr;
        myDxRenderer = nullptr;
        return;
    }
    RenderKit::EngineStop();
    RenderKit::EngineClose();
    RenderKit::EngineTerm();
}

// Looks at direct children only; a visible object below a hidden child does not count.
bool UIDesktop::HasVisibleChild() const
{
    for (const UIObject* child : GetChildren())
        if (child->IsVisible())
            return true;
    return false;
}

// A BadCamera ends the drawing early but not the tick: the caller can go on to Present, which
// begins a new frame.
void UIDesktop::Render()
{
    myRenderedEmpty = !HasVisibleChild();
    myShowsEmptyFrame = false;
    try
    {
        UIObject::Render(myContext);
        UIObject::Draw(myContext);
    }
    catch (const UIContext::BadCamera&)
    {
    }
}

void UIDesktop::Present()
{
    myContext->Present();
    // Present clears the render's mark once it is taken over, so a second Present without a Render
    // between them does not count as showing an empty frame.
    myShowsEmptyFrame = myRenderedEmpty;
    myRenderedEmpty = false;
    myFramesSkipped = 0;
    if (myWindow && !myWindowShown)
    {
        // Done after presenting, so that the window does not appear before its first picture.
        Window::Show(myWindow);
        myWindowShown = true;
    }
    myContext->BeginFrame();
}

void UIDesktop::DrawPerformanceBars(bool show)
{
    PerformanceBars::Show(show);
}

void UIDesktop::ShowImage(const std::string& imageName)
{
    // A full-screen window keeps the screen's own mode, so until its first resize reaches the
    // desktop the window may be larger than the desktop's area: the image covers the window.
    UIRect area = GetArea();
    int width = 0;
    int height = 0;
    if (myWindow)
        Window::GetClientSize(myWindow, width, height);
    if (width > 0 && height > 0)
        area = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    // A local child of the desktop: it is in the tree for the two frames below and destroyed on
    // return.
    UIPicture picture(this, area, imageName, {0.0f, 0.0f, 1.0f, 1.0f}, 0);
    Render();
    Present();
    Render();
    Present();
}

// The desktop's own part is an object of the tree like any other: when it is the target it
// gets the object's handling, not the desktop's routing again.
UIObject* UIDesktop::ObjectAtMouse()
{
    // Starting at the modal root keeps objects outside it from being hit while it is on top of the
    // stack.
    return GetModalRoot()->HitTest(static_cast<float>(GetUICursorX()), static_cast<float>(GetUICursorY()),
                                   kFlagHitTest, kFlagHitTest);
}

void UIDesktop::OnMouseLDown()
{
    // A press ignores the capture and goes to the object under the cursor. The qualified call
    // matters: a virtual call on the desktop would come back here without end.
    if (UIObject* target = ObjectAtMouse())
        target == this ? UIObject::OnMouseLDown() : target->OnMouseLDown();
}

void UIDesktop::OnMouseLUp()
{
    // The capture comes first, so an object that took it gets the release even when the cursor has
    // left it.
    if (UIObject* target = myCapture ? myCapture : ObjectAtMouse())
        target == this ? UIObject::OnMouseLUp() : target->OnMouseLUp();
}

void UIDesktop::OnMouseRDown()
{
    if (UIObject* target = ObjectAtMouse())
        target == this ? UIObject::OnMouseRDown() : target->OnMouseRDown();
}

void UIDesktop::OnMouseRUp()
{
    if (UIObject* target = myCapture ? myCapture : ObjectAtMouse())
        target == this ? UIObject::OnMouseRUp() : target->OnMouseRUp();
}

// Moving from A to B calls leave on A, enter on B, then move on B. myHover changes after the first
// two, so GetHover still gives A inside them. With a capture set, the captured object counts as
// the hovered one wherever the cursor is.
void UIDesktop::OnMouseMove()
{
    UIObject* target = myCapture ? myCapture : ObjectAtMouse();
    if (target != myHover)
    {
        if (myHover)
            myHover->OnMouseLeave();
        if (target)
            target->OnMouseEnter();
        myHover = target;
    }
    if (target)
    {
        target == this ? UIObject::OnMouseMove() : target->OnMouseMove();
    }
}

// Characters and keys go to the focus alone, whatever the modal stack holds; without a focus they
// are dropped.
void UIDesktop::OnChar(std::uint32_t code)
{
    if (myFocus)
        myFocus->OnChar(code);
}

void UIDesktop::OnKeyDown(std::uint32_t code)
{
    if (myFocus)
        myFocus->OnKeyDown(code);
}

void UIDesktop::Resize(const UIRect& area)
{
    myShowsEmptyFrame = false;
    myContext->Resize();
    // A copy taken before SetArea, since the children are compared with the former area below.
    const UIRect old = GetArea();
    // How far the right edge moved: from 800 to 1024 pixels wide at the same x, dx is 224.
    const float dx = (area.x + area.width) - (old.x + old.width);
    SetArea(area);
    // The loop runs over a copy of the list, so a change to the children during SetArea does not
    // disturb it.
    const std::vector<UIObject*> children = GetChildren();
    for (UIObject* child : children)
    {
        // A child that covered the whole desktop goes on covering it, whatever "auto_GUI_resize"
        // says.
        if (child->GetArea() == old)
            child->SetArea(area);
        else if (GetConfigBool("auto_GUI_resize", true))
        {
            // Keeps the child's distance from the right edge: with dx 224, x 600 becomes 824. Its
            // y and its size stay.
            UIRect moved = child->GetArea();
            moved.x += dx;
            child->SetArea(moved);
        }
    }
}

void UIDesktop::BeginModal(UIObject* object, bool flag)
{
    myModalStack.push_back({object, flag});
}

UIObject* UIDesktop::GetModalRoot() const
{
    // The stack is empty only before the constructor's push and after the destructor's clear; the
    // desktop then stands in as root.
    return myModalStack.empty() ? const_cast<UIDesktop*>(this) : myModalStack.back().object;
}

// Only the top entry can end, so nested modal objects must end in reverse order. A call for an
// object further down does nothing.
void UIDesktop::EndModal(UIObject* object)
{
    // The bottom entry, the desktop itself, stays while the desktop lives.
    if (myModalStack.size() > 1 && myModalStack.back().object == object)
        myModalStack.pop_back();
}

// Sets both statics together, so that the active desktop and the current interface stay the same
// object; null clears both.
void UIDesktop::SetActive(UIDesktop* desktop)
{
    ourActive = desktop;
    UIInterface::ourCurrent = desktop;
}

UIDesktop* UIDesktop::GetActive()
{
    if (!ourActive)
        ThrowException("No active desktop");
    return ourActive;
}
