// The main window's big icon "wendaxengine" and the window class's pointer "BIG_CROSS6", a large
// cross: the program's own images, drawn by the content art tool, beside the program in UI/.
#pragma once

#include "Platform/Window/Window.h"

inline constexpr const char* kProgramIconImage = "UI/wendaxengine.png";
inline constexpr const char* kProgramCursorImage = "UI/BIG_CROSS6.png";

// Gives the window the icon and makes the cross the pointer over the program's windows; an image
// that cannot be read is traced, once, and the window system's own stands.
void ShowProgramLook(Window::Handle window);
