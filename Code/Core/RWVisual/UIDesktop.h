// The top object of the main window's on-screen tree, owner of the renderer. Until rendering
// is built the desktop draws nothing: it keeps the window's size and cursor, and a presented
// frame still reaches the render synchronisation interface, so the tick runs as it will with
// a renderer.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Platform/Window/Window.h"

#include <cstdint>
#include <string>

struct FloatRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class UIDesktop
{
public:
    // Thrown by the constructor when the renderer cannot be started.
    class BadRenderer : public Exception
    {
    public:
        using Exception::Exception;
    };

    explicit UIDesktop(Window::Handle window);
    virtual ~UIDesktop();
    UIDesktop(const UIDesktop&) = delete;
    UIDesktop& operator=(const UIDesktop&) = delete;

    virtual void Render();
    virtual void Present();
    void Resize(const FloatRect& rectangle);
    void OnKeyDown(std::uint32_t key);
    void OnChar(std::uint32_t character);
    void OnMouseLDown();
    void OnMouseLUp();
    void OnMouseRDown();
    void OnMouseRUp();
    void OnMouseMove();
    // Shows the picture over the whole desktop for two frames.
    void ShowSplash(const std::string& imageFile);
    void UpdatePerformanceBars(bool show);

    const FloatRect& GetRectangle() const { return myRectangle; }
    Window::Handle GetWindow() const { return myWindow; }

    static void SetActive(UIDesktop* desktop);
    // Throws "No active desktop" when none is active.
    static UIDesktop* GetActive();
    static bool HasActive() { return ourActive != nullptr; }

private:
    Window::Handle myWindow;
    FloatRect myRectangle;

    static UIDesktop* ourActive;
};
