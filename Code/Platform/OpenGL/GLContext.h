// The OpenGL 3.3 core context the two renderers' backends make: on the window when it is a
// shown OpenGL window, otherwise a surfaceless offscreen one that draws into frame buffers
// only. For backends; engine code reaches the context through the Gpu and RenderKit facades.
#pragma once

#include "Platform/Window/Window.h"

#include <string>

namespace GLContext
{
// The handles are SDL's and EGL's, held untyped so that facade headers can keep them.
struct Context
{
    Window::Handle window = nullptr; // null offscreen
    void* sdlContext = nullptr;
    void* eglDisplay = nullptr;
    void* eglContext = nullptr;
};

// Whether the offscreen context asks EGL for a pbuffer-capable config or for none.
enum class OffscreenConfig
{
    None,
    Pbuffer,
};

// Makes a current context on the window; false, with nothing made, when the window is null,
// offscreen, not an OpenGL window or refuses the context.
bool MakeWindowContext(Window::Handle window, Context& out);
// Makes a current surfaceless context; false with the reason in error. After a failure
// out.eglDisplay is the display when it was initialised (the caller may terminate it).
bool MakeOffscreenContext(OffscreenConfig config, Context& out, std::string& error);
// Releases the context; the offscreen display stays initialised.
void DestroyContext(Context& context);

// Copies the read frame buffer's width x height rectangle to the window's top-left corner
// (upside down when flipped) and swaps, leaving the window bound for drawing. False, with
// nothing done, offscreen or when the window has gone.
bool BlitToWindow(const Context& context, unsigned int readFramebuffer, int width, int height, bool flipped,
                  bool vsync);
} // namespace GLContext
