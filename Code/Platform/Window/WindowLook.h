// What the window system shows of the engine besides its drawing: the main window's icon and the
// pointer over its windows, both given as pictures.
#pragma once

#include "Platform/Window/Window.h"

#include <cstdint>
#include <vector>

namespace Window
{
// 8-bit red, green, blue and alpha per pixel, the top row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The window's big icon, shown by the window manager in its frame and task list. False when the
// handle names no window of ours or the picture is empty or inconsistent.
bool SetIcon(Handle window, const Picture& picture);
// The pointer over every window of ours from now on, its hot spot at (x, y) of the picture, which
// must lie inside it. False when it cannot be made (as offscreen, where there is no pointer); the
// pointer stays as it was then.
bool SetClassCursor(const Picture& picture, int hotX, int hotY);
// The pointer that SetClassCursor made, or null (for tests).
const void* GetClassCursor();
} // namespace Window
