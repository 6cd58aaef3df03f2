// The rendering kit's engine: started in stages as the desktop asks (initialise, open on the
// main window, start) and torn down in the reverse order. Drawing needs an opened engine: it
// owns the one OpenGL context, made on the window when there is a display and offscreen
// (EGL, no surface) when there is none or no window was given.
#pragma once

#include "Platform/Window/Window.h"

#include <string>

namespace RenderKit
{
struct VideoMode
{
    int width = 0;
    int height = 0;
    int depth = 0;
    unsigned int flags = 0;
};
inline constexpr unsigned int kVideoModeExclusive = 1;

// False when the engine is already initialised.
bool EngineInit();
// Makes the OpenGL context; a null window (or no display) gives an offscreen one. False with
// the reason in GetLastError when no context can be made.
bool EngineOpen(Window::Handle window);
bool EngineStart();
void EngineStop();
void EngineClose();
void EngineTerm();
bool EngineIsOpen();

int EngineGetNumVideoModes();
bool EngineGetVideoModeInfo(int index, VideoMode& out);
bool EngineSetVideoMode(int index);
int EngineGetCurrentVideoMode();

// The reason of the last failure of a kit call that reports one (engine, image reading).
const std::string& GetLastError();
void SetLastError(const std::string& message);
} // namespace RenderKit
