#include "Platform/RenderKit/Engine.h"

#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"
#include "Platform/Window/WindowBackend.h"

#include <epoxy/egl.h>

#include <vector>

namespace RenderKit
{
namespace
{
enum class Stage
{
    None,
    Initialised,
    Opened,
    Started,
};

struct EngineState
{
    Stage stage = Stage::None;
    Window::Handle window = nullptr;
    SDL_GLContext sdlContext = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    std::vector<VideoMode> modes;
    int currentMode = 0;
    std::string lastError;
    unsigned int generation = 0;
};

EngineState& State()
{
    static EngineState ourState;
    return ourState;
}

bool MakeSdlContext(EngineState& state, Window::Handle window)
{
    SDL_Window* sdlWindow = Window::GetSdlWindow(window);
    if (!sdlWindow || Window::IsOffscreen() || !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL))
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    state.sdlContext = SDL_GL_CreateContext(sdlWindow);
    if (!state.sdlContext)
        return false;
    if (SDL_GL_MakeCurrent(sdlWindow, state.sdlContext) != 0)
    {
        SDL_GL_DeleteContext(state.sdlContext);
        state.sdlContext = nullptr;
        return false;
    }
    state.window = window;
    return true;
}

bool MakeOffscreenContext(EngineState& state)
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    {
        SetLastError("No offscreen OpenGL display (EGL_MESA_platform_surfaceless is missing)");
        return false;
    }
    state.eglDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (state.eglDisplay == EGL_NO_DISPLAY || !eglInitialize(state.eglDisplay, &major, &minor))
    {
        SetLastError("The offscreen OpenGL display cannot be initialised");
        state.eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    eglBindAPI(EGL_OPENGL_API);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(state.eglDisplay, configAttributes, &config, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    state.eglContext = eglCreateContext(state.eglDisplay, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, contextAttributes);
    if (state.eglContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, state.eglContext))
    {
        SetLastError("No offscreen OpenGL 3.3 core context can be made");
        if (state.eglContext != EGL_NO_CONTEXT)
            eglDestroyContext(state.eglDisplay, state.eglContext);
        eglTerminate(state.eglDisplay);
        state.eglContext = EGL_NO_CONTEXT;
        state.eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    state.window = nullptr;
    return true;
}

void DestroyContext(EngineState& state)
{
    Internal::ReleaseGLObjects();
    if (state.sdlContext)
    {
        SDL_GL_DeleteContext(state.sdlContext);
        state.sdlContext = nullptr;
    }
    if (state.eglDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(state.eglDisplay, state.eglContext);
        // The display stays initialised: terminating it unloads the driver, and the next
        // engine gets the same display again anyway.
        state.eglDisplay = EGL_NO_DISPLAY;
        state.eglContext = EGL_NO_CONTEXT;
    }
    state.window = nullptr;
}
} // namespace

bool EngineInit()
{
    EngineState& state = State();
    if (state.stage != Stage::None)
    {
        SetLastError("The rendering engine is already initialised");
        return false;
    }
    state.stage = Stage::Initialised;
    return true;
}

bool EngineOpen(Window::Handle window)
{
    EngineState& state = State();
    if (state.stage != Stage::Initialised)
    {
        SetLastError("The rendering engine is not initialised or already open");
        return false;
    }
    if (!MakeSdlContext(state, window) && !MakeOffscreenContext(state))
        return false;
    state.generation++;
    state.modes.clear();
    int width = 800;
    int height = 600;
    if (window)
        Window::GetClientSize(window, width, height);
    // The default mode (index 0) is the window as it is; exclusive modes follow.
    state.modes.push_back({width, height, 32, 0});
    int screenWidth = 0;
    int screenHeight = 0;
    Window::GetScreenSize(screenWidth, screenHeight);
    for (int depth : {16, 32})
        state.modes.push_back({screenWidth, screenHeight, depth, kVideoModeExclusive});
    state.currentMode = 0;
    state.stage = Stage::Opened;
    return true;
}

bool EngineStart()
{
    EngineState& state = State();
    if (state.stage != Stage::Opened)
    {
        SetLastError("The rendering engine is not open");
        return false;
    }
    if (!Internal::CreateGLObjects())
        return false;
    state.stage = Stage::Started;
    return true;
}

void EngineStop()
{
    EngineState& state = State();
    if (state.stage == Stage::Started)
    {
        Internal::ReleaseGLObjects();
        state.stage = Stage::Opened;
    }
}

void EngineClose()
{
    EngineState& state = State();
    EngineStop();
    if (state.stage == Stage::Opened)
    {
        DestroyContext(state);
        state.stage = Stage::Initialised;
    }
}

void EngineTerm()
{
    EngineClose();
    State().stage = Stage::None;
}

bool EngineIsOpen()
{
    return State().stage == Stage::Opened || State().stage == Stage::Started;
}

int EngineGetNumVideoModes()
{
    return static_cast<int>(State().modes.size());
}

bool EngineGetVideoModeInfo(int index, VideoMode& out)
{
    const auto& modes = State().modes;
    if (index < 0 || index >= static_cast<int>(modes.size()))
        return false;
    out = modes[index];
    return true;
}

bool EngineSetVideoMode(int index)
{
    EngineState& state = State();
    if (state.stage != Stage::Opened || index < 0 || index >= static_cast<int>(state.modes.size()))
    {
        SetLastError("No such video mode");
        return false;
    }
    state.currentMode = index;
    return true;
}

int EngineGetCurrentVideoMode()
{
    return State().currentMode;
}

const std::string& GetLastError()
{
    return State().lastError;
}

void SetLastError(const std::string& message)
{
    State().lastError = message;
}

namespace Backend
{
bool HasContext()
{
    return State().sdlContext || State().eglContext != EGL_NO_CONTEXT;
}

unsigned int GetContextGeneration()
{
    return State().generation;
}

Window::Handle GetContextWindow()
{
    return State().window;
}

void PresentToWindow(GLuint readFramebuffer, int width, int height, bool vsync)
{
    EngineState& state = State();
    if (!state.sdlContext)
    {
        // Offscreen the frame stays in its raster, where tests read it back.
        glFlush();
        return;
    }
    SDL_Window* sdlWindow = Window::GetSdlWindow(state.window);
    if (!sdlWindow)
        return;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, windowHeight, width, windowHeight - height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    SDL_GL_SwapWindow(sdlWindow);
}
} // namespace Backend
} // namespace RenderKit
