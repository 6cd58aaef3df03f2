// The device beneath the terrain renderer's state stack: the rendering kit's render states, and
// a table of per-stage texture states (filters, addressing, coordinate sets) that the terrain's
// own drawing reads when it binds its layer textures.
#pragma once

#include "Vozeru/Terrain/RenderStateStack.h"

namespace TerrainDevice
{
// Texture-stage state numbers and values.
enum StageState : int
{
    kStageTexCoordIndex = 11,
    kStageAddressU = 13,
    kStageAddressV = 14,
    kStageMagFilter = 16,
    kStageMinFilter = 17,
    kStageMipFilter = 18,
};
inline constexpr int kStageCount = 4;
inline constexpr std::uint32_t kFilterNone = 0;
inline constexpr std::uint32_t kFilterPoint = 1;
inline constexpr std::uint32_t kFilterLinear = 2;
inline constexpr std::uint32_t kAddressWrap = 1;
inline constexpr std::uint32_t kAddressClamp = 3;

RenderStateDevice& GetKitDevice();
} // namespace TerrainDevice
