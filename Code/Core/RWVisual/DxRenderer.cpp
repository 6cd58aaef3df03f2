#include "Core/RWVisual/DxRenderer.h"

#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/DxSettings.h"
#include "Core/RWVisual/Located.h"
#include "Platform/Files/Files.h"

DxRenderer::DxRenderer(Window::Handle window)
{
    Gpu::PresentParameters parameters;
    parameters.windowed = !DxFlag("exclusive", false);
    // Full screen here keeps the desktop's display mode (the window covers the screen at its
    // own size), so the back buffer takes the window's size, as the kit's buffers do, and not
    // "resolution_x" by "resolution_y", which would fill only a corner of the screen; those
    // give the size where no window shows the pictures.
    int windowWidth = 0;
    int windowHeight = 0;
    if (window)
        Window::GetClientSize(window, windowWidth, windowHeight);
    if (!parameters.windowed && (windowWidth < 1 || windowHeight < 1))
    {
        parameters.backBufferWidth = TruncateClamped(DxNumber("resolution_x", 800), 1, 16384);
        parameters.backBufferHeight = TruncateClamped(DxNumber("resolution_y", 600), 1, 16384);
    }
    parameters.backBufferCount = 3;
    parameters.vsync = DxFlag("v_sync", false);
    // The adapters of this platform name no performance tool: the device is the one the
    // OpenGL driver gives.
    std::string reason;
    ourDevice.reset();
    ourDevice = Gpu::Device::Create(window, parameters, reason);
    if (!ourDevice)
    {
        TraceRelease("The Direct3D 9 device cannot be made: %s\n", reason.c_str());
        THROW_LOCATED("Could not create DX9 device");
    }
    ourParameters = parameters;
    TraceRelease("Drawing through the Direct3D 9 renderer (%dx%d%s)\n", ourDevice->GetBackBufferWidth(),
                 ourDevice->GetBackBufferHeight(), window && ourDevice->GetWindow() ? "" : ", offscreen");
}

DxRenderer::~DxRenderer()
{
    // Effects hold programs of this device's context, which goes with it.
    ourEffects.clear();
    ourDevice.reset();
}

Gpu::Device* DxRenderer::GetDevice()
{
    return ourDevice.get();
}

std::unique_ptr<Gpu::Effect> LoadEffectFile(const std::string& fileName)
{
    std::string error;
    std::unique_ptr<Gpu::Effect> effect = Gpu::Effect::FromFile(Files::NativePath(fileName), error);
    if (!effect)
        TraceRelease("Effect '%s' not loaded: %s\n", fileName.c_str(), error.c_str());
    return effect;
}

Gpu::Effect* DxRenderer::GetEffect(const std::string& fileName)
{
    auto found = ourEffects.find(fileName);
    if (found != ourEffects.end())
        return found->second.get();
    std::unique_ptr<Gpu::Effect> effect = ourDevice ? LoadEffectFile(fileName) : nullptr;
    if (!effect)
        THROW_LOCATED("Failed to create effect from file");
    return ourEffects.emplace(fileName, std::move(effect)).first->second.get();
}
