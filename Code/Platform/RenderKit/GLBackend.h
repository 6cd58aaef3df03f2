// Inside the kit only: the OpenGL side shared by its files.
#pragma once

#include "Platform/Window/Window.h"

#include <epoxy/gl.h>

namespace RenderKit::Backend
{
// True when a context is current (the engine is open).
bool HasContext();
// Counts the contexts made in the process: GPU objects made under an earlier one are gone.
unsigned int GetContextGeneration();
// The window the context was made on, or null offscreen.
Window::Handle GetContextWindow();
// Shows the read frame buffer's rectangle in the window (flipped: kit rasters are top-down).
void PresentToWindow(GLuint readFramebuffer, int width, int height, bool vsync);
} // namespace RenderKit::Backend
