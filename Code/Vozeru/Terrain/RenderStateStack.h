// A stack of frames through which a drawing routine changes render states and texture-stage
// states freely and then puts back exactly what was in force before, without knowing it in
// advance. A state is set on the device only when its value changes, and a pop touches only the
// states its frame changed away from the values it found. Main thread only.
#pragma once

#include <cstdint>

// Where the states live; the terrain renderer's device is the rendering kit.
class RenderStateDevice
{
public:
    virtual ~RenderStateDevice() = default;
    virtual std::uint32_t GetRenderState(int state) = 0;
    virtual void SetRenderState(int state, std::uint32_t value) = 0;
    virtual std::uint32_t GetTextureStageState(int stage, int state) = 0;
    virtual void SetTextureStageState(int stage, int state, std::uint32_t value) = 0;
};

namespace RenderStateStack
{
// The device the stack reads and writes; the kit's unless a test gives its own (null: the kit's).
void SetDevice(RenderStateDevice* device);
RenderStateDevice& GetDevice();

void Push();
// Without a frame on the stack the state is set on the device directly and nothing restores it.
void SetRenderState(int state, std::uint32_t value);
void SetTextureStageState(int stage, int state, std::uint32_t value);
// Restores the top frame's changed states (render states, then texture-stage states, each in
// number order) and removes the frame; nothing without a frame.
void Pop();
int GetDepth();
} // namespace RenderStateStack
