// What the governor renders and presents each tick, and asks to show the splash image.
#pragma once

#include <string>

class UIInterface
{
public:
    virtual void Render() = 0;
    virtual void Present() = 0;
    virtual void DrawPerformanceBars(bool show) = 0;
    virtual void ShowImage(const std::string& imageName) = 0;
    virtual ~UIInterface() = default;

    static UIInterface* ourCurrent;
};
