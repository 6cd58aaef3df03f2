/*
 * Backs the state stack with one shared device. Render states go straight to the rendering kit,
 * while texture-stage states are only kept in a table, where the terrain's drawing looks them up.
 */
#include "Vozeru/Terrain/TerrainDevice.h"

#include "Platform/RenderKit/RenderState.h"

#include <map>

namespace
{
class KitDevice : public RenderStateDevice
{
public:
    std::uint32_t GetRenderState(int state) override
    {
        std::uintptr_t value = 0;
        RenderKit::RenderStateGet(state, value);
        return static_cast<std::uint32_t>(value);
    }
    void SetRenderState(int state, std::uint32_t value) override { RenderKit::RenderStateSet(state, value); }
    std::uint32_t GetTextureStageState(int stage, int state) override
    {
        // A state that was never set reads as 0, so a frame that changes it first will restore 0.
        auto found = myStageStates.find({stage, state});
        return found == myStageStates.end() ? 0 : found->second;
    }
    void SetTextureStageState(int stage, int state, std::uint32_t value) override
    {
        myStageStates[{stage, state}] = value;
    }

private:
    std::map<std::pair<int, int>, std::uint32_t> myStageStates;
};
} // namespace

namespace TerrainDevice
{
RenderStateDevice& GetKitDevice()
{
    static KitDevice ourDevice;
    return ourDevice;
}
} // namespace TerrainDevice
