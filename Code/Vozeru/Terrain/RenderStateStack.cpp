/*
 * Changes device states through frames that remember, for each state, the value found on its first
 * set in that frame and the value last set. Both setters hand SetThrough a getter and a setter
 * bound to the device, and it works on the top frame alone; Pop undoes that frame from its two
 * maps. Frames nest: an inner one saves what the outer one left on the device, so pops lead back
 * step by step.
 */
#include "Vozeru/Terrain/RenderStateStack.h"

#include "Vozeru/Terrain/TerrainDevice.h"

#include <map>
#include <vector>

namespace
{
struct Entry
{
    std::uint32_t saved;
    std::uint32_t current;
};

struct Frame
{
    std::map<int, Entry> renderStates;
    // Keyed by stage * 65536 + state.
    std::map<int, Entry> stageStates;
};

std::vector<Frame> ourFrames;
RenderStateDevice* ourDevice = nullptr;

// State numbers must stay within 0..65535. Stage 2, state 16 gives key 131088, which Pop splits
// back into 2 and 16.
constexpr int kStageKeyFactor = 65536;

template <class Get, class Set>
void SetThrough(std::map<int, Entry>& map, int key, std::uint32_t value, Get get, Set set)
{
    auto found = map.find(key);
    if (found == map.end())
    {
        std::uint32_t saved = get();
        if (value != saved)
            set(value);
        // Recorded even when nothing was set, so later calls compare with the entry and do not
        // read the device again.
        map.emplace(key, Entry{saved, value});
        return;
    }
    if (value != found->second.current)
    {
        found->second.current = value;
        set(value);
    }
}
} // namespace

namespace RenderStateStack
{
void SetDevice(RenderStateDevice* device)
{
    // Frames do not record their device, so change it only while the stack is empty.
    ourDevice = device;
}

RenderStateDevice& GetDevice()
{
    return ourDevice ? *ourDevice : TerrainDevice::GetKitDevice();
}

void Push()
{
    ourFrames.emplace_back();
}

void SetRenderState(int state, std::uint32_t value)
{
    RenderStateDevice& device = GetDevice();
    if (ourFrames.empty())
    {
        device.SetRenderState(state, value);
        return;
    }
    SetThrough(
        ourFrames.back().renderStates, state, value, [&] { return device.GetRenderState(state); },
        [&](std::uint32_t v) { device.SetRenderState(state, v); });
}

void SetTextureStageState(int stage, int state, std::uint32_t value)
{
    RenderStateDevice& device = GetDevice();
    if (ourFrames.empty())
    {
        device.SetTextureStageState(stage, state, value);
        return;
    }
    SetThrough(
        ourFrames.back().stageStates, stage * kStageKeyFactor + state, value,
        [&] { return device.GetTextureStageState(stage, state); },
        [&](std::uint32_t v) { device.SetTextureStageState(stage, state, v); });
}

void Pop()
{
    if (ourFrames.empty())
        return;
    RenderStateDevice& device = GetDevice();
    Frame frame = std::move(ourFrames.back());
    ourFrames.pop_back();
    for (const auto& [state, entry] : frame.renderStates)
    {
        // A state found at 1, set to 0 and then to 1 again is left alone.
        if (entry.current != entry.saved)
            device.SetRenderState(state, entry.saved);
    }
    for (const auto& [key, entry] : frame.stageStates)
    {
        if (entry.current != entry.saved)
            device.SetTextureStageState(key / kStageKeyFactor, key % kStageKeyFactor, entry.saved);
    }
}

int GetDepth()
{
    return static_cast<int>(ourFrames.size());
}
} // namespace RenderStateStack
