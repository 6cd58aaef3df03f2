// The root of the Direct3D 9 renderer: it makes the one device of the process (on the main
// window, or offscreen without one) and keeps the effects loaded by file name. Every other
// part of the renderer borrows the device through GetDevice and never keeps it.
#pragma once

#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Gpu.h"
#include "Platform/Window/Window.h"

#include <map>
#include <memory>
#include <string>

class DxRenderer
{
public:
    // Reads "exclusive", "resolution_x", "resolution_y" (the back buffer's size in full
    // screen without a window of some size) and "v_sync"; throws "Could not
    // create DX9 device" (with the platform's reason traced) when no device can be made.
    explicit DxRenderer(Window::Handle window);
    ~DxRenderer();
    DxRenderer(const DxRenderer&) = delete;
    DxRenderer& operator=(const DxRenderer&) = delete;

    // Null before a renderer is made and after it is gone.
    static Gpu::Device* GetDevice();
    // The effect of the file, loaded on the first request and kept (names are compared as
    // they are written); throws "Failed to create effect from file" each time a file cannot
    // be read or compiled.
    static Gpu::Effect* GetEffect(const std::string& fileName);
    // The presentation settings the device was made with.
    static const Gpu::PresentParameters& GetPresentParameters() { return ourParameters; }

private:
    static inline std::unique_ptr<Gpu::Device> ourDevice;
    static inline std::map<std::string, std::unique_ptr<Gpu::Effect>> ourEffects;
    static inline Gpu::PresentParameters ourParameters;
};

// Loads an effect from a file of the content, tracing the compiler's reason when it fails;
// null then.
std::unique_ptr<Gpu::Effect> LoadEffectFile(const std::string& fileName);
