/*
 * Moves the rendering engine through its stages and owns the OpenGL context the kit draws with.
 * One shared state object records the stage, and the calls that advance it check it first:
 * initialise, open (context and mode list), then start (GL objects), with the reverse on the way
 * down. A failed step leaves the stage as it was, so it can be tried again. The Backend functions
 * give the rest of the kit its view of the context and present finished frames.
 */
#include "Platform/RenderKit/Engine.h"

#include "Platform/OpenGL/GLContext.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"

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
    GLContext::Context context;
    std::vector<VideoMode> modes;
    int currentMode = 0;
    std::string lastError;
    unsigned int generation = 0;
};

EngineState& State()
{
    // Built on first use, so calls made during another file's static initialisation find it ready.
    static EngineState ourState;
    return ourState;
}

bool MakeContext(EngineState& state, Window::Handle window)
{
    if (GLContext::MakeWindowContext(window, state.context))
        return true;
    std::string error;
    if (GLContext::MakeOffscreenContext(GLContext::OffscreenConfig::Pbuffer, state.context, error))
        return true;
    SetLastError(error);
    // A failed attempt may leave a display behind, so it is shut down before the reset drops its
    // handle. The empty context then makes HasContext return false.
    if (state.context.eglDisplay)
        eglTerminate(state.context.eglDisplay);
    state.context = GLContext::Context();
    return false;
}

void DestroyContext(EngineState& state)
{
    // GL objects are released while their context still exists. Closing a started engine makes
    // this call a second time, after EngineStop, so it must accept having nothing left to release.
    Internal::ReleaseGLObjects();
    // The display stays initialised: terminating it unloads the driver, and the next engine
    // gets the same display again anyway.
    GLContext::DestroyContext(state.context);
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
    if (!MakeContext(state, window))
        return false;
    // Counts successful opens, so a holder of GL object names can tell that they came from an
    // earlier context.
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
    // Adds modes 1 and 2, so the list has three entries after an open. It outlives EngineClose and
    // is rebuilt by the next open.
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
    // A mode can be chosen only between open and start. The index is just recorded here; nothing
    // is switched.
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

// The reference is to the live string: a later failure changes what the caller sees, and a
// successful engine call does not clear it.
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
    return State().context.sdlContext || State().context.eglContext;
}

unsigned int GetContextGeneration()
{
    return State().generation;
}

Window::Handle GetContextWindow()
{
    return State().context.window;
}

void PresentToWindow(GLuint readFramebuffer, int width, int height, bool vsync)
{
    const GLContext::Context& context = State().context;
    if (!context.sdlContext)
    {
        // Offscreen the frame stays in its raster, where tests read it back.
        glFlush();
        return;
    }
    // After a successful blit framebuffer 0 is left bound, as it is after CameraEndUpdate.
    if (GLContext::BlitToWindow(context, readFramebuffer, width, height, true, vsync))
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
} // namespace Backend
} // namespace RenderKit
