// The render context of the kit: the window-sized frame and z buffers, its own camera for
// the 2D drawing of quads and lines, and the scene render of each kit camera of the tree
// into its part of the frame buffer.
#pragma once

#include "Core/RWVisual/UIContext.h"
#include "Platform/Window/Window.h"

#include <cstdint>

namespace RenderKit
{
struct Raster;
struct Camera;
} // namespace RenderKit

class Scene;

class RWUIContext : public UIContext
{
public:
    static constexpr int kSavedStateCount = 12;

    // Throws "Failed to frame buffer", "Failed to create z buffer" or "Failed to create
    // camera". A null window (tests) gives the frame the size 800 x 600.
    explicit RWUIContext(Window::Handle window);
    ~RWUIContext() override;

    void DrawQuad(const UIQuad& quad) override;
    void DrawLine(const UIPoint& from, const UIPoint& to, const float (&colour)[4], float width) override;
    void RenderScene(UICamera* camera) override;
    void BeginFrame() override;
    void Present() override;
    void Resize() override;

    // The frame as drawn so far (the frame's clear done, if nothing has drawn yet).
    RenderKit::Raster* GetFrameBuffer();
    RenderKit::Raster* GetZBuffer() const { return myZBuffer; }
    bool IsDrawing2D() const { return myDrawing2D; }

private:
    void Begin2D();
    // The frame's clear, done at the first drawing that needs it: a camera whose clear
    // covers the whole frame leaves nothing of it to see, and the frame is cleared once.
    void ClearFrameIfPending();
    // The scene's second world over what the scene drew, without depth writes.
    void RenderSecondWorld(RenderKit::Camera* kitCamera, Scene& scene, bool wireframe);
    void SaveRenderStates();
    void RestoreRenderStates();
    void CreateBuffers();
    void ClientSize(int& width, int& height) const;

    bool myDrawing2D = false;
    bool myFrameClearPending = false;
    RenderKit::Raster* myFrameBuffer = nullptr;
    RenderKit::Raster* myZBuffer = nullptr;
    RenderKit::Camera* myCamera = nullptr;
    Window::Handle myWindow;
    std::uintptr_t myPreviousStates[kSavedStateCount] = {};
};
