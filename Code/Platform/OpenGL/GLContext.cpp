#include "Platform/OpenGL/GLContext.h"

#include "Platform/Window/WindowBackend.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace GLContext
{
namespace
{
// A software rasteriser allocates its vertex stores, bins and buffer storage afresh at every
// draw and frees them after it, some of them past the C library's mapping threshold (128 KiB):
// each such block was mapped and unmapped anew, and a heap whose freed top went back to the
// system at each frame grew again at the next, so every frame faulted in hundreds of pages of
// memory it had used the frame before (a fault is dear on a virtual machine). Blocks up to
// 8 MiB come from the heap instead, and up to 32 MiB of freed heap stay for the next frame.
void KeepDrawingMemory()
{
#if defined(__GLIBC__)
    static const bool kept = []
    {
        mallopt(M_MMAP_THRESHOLD, 8 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)kept;
#endif
}
} // namespace

bool MakeWindowContext(Window::Handle window, Context& out)
{
    KeepDrawingMemory();
    SDL_Window* sdlWindow = window ? Window::GetSdlWindow(window) : nullptr;
    if (!sdlWindow || Window::IsOffscreen() || !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL))
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context)
        return false;
    if (SDL_GL_MakeCurrent(sdlWindow, context) != 0)
    {
        SDL_GL_DeleteContext(context);
        return false;
    }
    out.sdlContext = context;
    out.window = window;
    return true;
}

bool MakeOffscreenContext(OffscreenConfig config, Context& out, std::string& error)
{
    KeepDrawingMemory();
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    {
        error = "No offscreen OpenGL display (EGL_MESA_platform_surfaceless is missing)";
        return false;
    }
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        error = "The offscreen OpenGL display cannot be initialised";
        return false;
    }
    eglBindAPI(EGL_OPENGL_API);
    EGLConfig chosen = EGL_NO_CONFIG_KHR;
    if (config == OffscreenConfig::Pbuffer)
    {
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig found = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, configAttributes, &found, 1, &count);
        if (count > 0)
            chosen = found;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, chosen, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        error = "No offscreen OpenGL 3.3 core context can be made";
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        out.eglDisplay = display;
        return false;
    }
    out.eglDisplay = display;
    out.eglContext = context;
    out.window = nullptr;
    return true;
}

void DestroyContext(Context& context)
{
    if (context.sdlContext)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context.sdlContext));
    if (context.eglContext)
    {
        eglMakeCurrent(context.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(context.eglDisplay, context.eglContext);
    }
    context = Context();
}

bool BlitToWindow(const Context& context, unsigned int readFramebuffer, int width, int height, bool flipped,
                  bool vsync)
{
    SDL_Window* sdlWindow = context.sdlContext ? Window::GetSdlWindow(context.window) : nullptr;
    if (!sdlWindow)
        return false;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom: the window's top rows are the high ones.
    const int low = windowHeight - height;
    const int high = windowHeight;
    glBlitFramebuffer(0, 0, width, height, 0, flipped ? high : low, width, flipped ? low : high,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // A window made hidden appears with its first picture. The picture is finished first: a
    // software rasteriser draws the queued work only now, and a first frame also compiles
    // its shaders, which would leave the window shown empty meanwhile.
    if (!Window::IsShown(context.window))
    {
        glFinish();
        Window::Show(context.window);
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    SDL_GL_SwapWindow(sdlWindow);
    return true;
}
} // namespace GLContext
