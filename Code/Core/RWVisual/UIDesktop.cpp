#include "Core/RWVisual/UIDesktop.h"

#include "Core/RWVisual/UIContext.h"

UIDesktop* UIDesktop::ourActive = nullptr;

UIDesktop::UIDesktop(Window::Handle window) : myWindow(window)
{
    int width = 0;
    int height = 0;
    if (window)
        Window::GetClientSize(window, width, height);
    myRectangle = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

UIDesktop::~UIDesktop()
{
    if (ourActive == this)
        ourActive = nullptr;
}

void UIDesktop::Render() {}

void UIDesktop::Present()
{
    if (UIContext::ourSyncInterface)
        UIContext::ourSyncInterface->Sync();
}

void UIDesktop::Resize(const FloatRect& rectangle)
{
    myRectangle = rectangle;
}

void UIDesktop::OnKeyDown(std::uint32_t) {}

void UIDesktop::OnChar(std::uint32_t) {}

void UIDesktop::OnMouseLDown() {}

void UIDesktop::OnMouseLUp() {}

void UIDesktop::OnMouseRDown() {}

void UIDesktop::OnMouseRUp() {}

void UIDesktop::OnMouseMove() {}

void UIDesktop::ShowSplash(const std::string&)
{
    for (int frame = 0; frame < 2; frame++)
    {
        Render();
        Present();
    }
}

void UIDesktop::UpdatePerformanceBars(bool) {}

void UIDesktop::SetActive(UIDesktop* desktop)
{
    ourActive = desktop;
}

UIDesktop* UIDesktop::GetActive()
{
    if (!ourActive)
        ThrowException("No active desktop");
    return ourActive;
}
