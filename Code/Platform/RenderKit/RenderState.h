// The kit's render states, numbered as the kit publishes them, and the states of the device
// beneath it (fill mode, fog and the like), kept by index for the 3D drawing to read.
#pragma once

#include <cstdint>

namespace RenderKit
{
struct Raster;

enum RenderStateNumber : int
{
    kStateTextureRaster = 1,
    kStateTextureAddress = 2,
    kStateTexturePerspective = 5,
    kStateZTestEnable = 6,
    kStateShadeMode = 7,
    kStateZWriteEnable = 8,
    kStateTextureFilter = 9,
    kStateSrcBlend = 10,
    kStateDestBlend = 11,
    kStateVertexAlphaEnable = 12,
    kStateFogEnable = 14,
    kStateFogColour = 15,
    kStateFogType = 16,
    kStateFogDensity = 17,
    kStateCullMode = 20,
    kStateStencilEnable = 21,
    kStateStencilFail = 22,
    kStateStencilZFail = 23,
    kStateStencilPass = 24,
    kStateStencilFunction = 25,
    kStateStencilReference = 26,
    kStateStencilMask = 27,
    kStateStencilWriteMask = 28,
};
inline constexpr int kRenderStateCount = 32;

enum BlendFactor : int
{
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColour = 3,
    kBlendInvSrcColour = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColour = 9,
    kBlendInvDestColour = 10,
};

enum CullMode : int
{
    kCullNone = 1,
    kCullBack = 2,
    kCullFront = 3,
};

enum StencilOperation : int
{
    kStencilKeep = 1,
    kStencilZero = 2,
    kStencilReplace = 3,
    kStencilIncrementSaturate = 4,
    kStencilDecrementSaturate = 5,
    kStencilInvert = 6,
    kStencilIncrement = 7,
    kStencilDecrement = 8,
};

enum StencilFunction : int
{
    kStencilNever = 1,
    kStencilLess = 2,
    kStencilEqual = 3,
    kStencilLessEqual = 4,
    kStencilGreater = 5,
    kStencilNotEqual = 6,
    kStencilGreaterEqual = 7,
    kStencilAlways = 8,
};

enum TextureFilter : int
{
    kFilterNearest = 1,
    kFilterLinear = 2,
    kFilterMipNearest = 3,
    kFilterMipLinear = 4,
    kFilterLinearMipNearest = 5,
    kFilterLinearMipLinear = 6,
};

enum TextureAddress : int
{
    kAddressWrap = 1,
    kAddressMirror = 2,
    kAddressClamp = 3,
};

// Values are integers, a raster pointer for state 1 and the bits of a float for state 17.
// False for an unknown state number.
bool RenderStateSet(int state, std::uintptr_t value);
bool RenderStateGet(int state, std::uintptr_t& value);
void SetTextureRaster(Raster* raster);
Raster* GetTextureRaster();
std::uintptr_t FloatBits(float value);
float BitsFloat(std::uintptr_t bits);

// Device render states (fill mode 8: 2 wireframe, 3 solid; fog enable 28; and so on).
inline constexpr int kDeviceFillMode = 8;
inline constexpr int kDeviceFillWireframe = 2;
inline constexpr int kDeviceFillSolid = 3;
inline constexpr int kDeviceFogEnable = 28;
inline constexpr int kDeviceFogTableMode = 35;
inline constexpr int kDeviceFogStart = 36; // the bits of a float
inline constexpr int kDeviceFogEnd = 37;   // the bits of a float
inline constexpr int kDeviceRangeFog = 48;
inline constexpr int kDeviceColourVertex = 141;

// Linear fog of 3D drawing as the device states give it: the colour is mixed in from the
// start distance to the end distance from the eye.
struct FogSettings
{
    bool enabled = false;
    float start = 0.0f;
    float end = 0.0f;
    float colour[3] = {0.0f, 0.0f, 0.0f};
};
FogSettings GetFogSettings();
void SetDeviceRenderState(int index, std::uint32_t value);
std::uint32_t GetDeviceRenderState(int index);
} // namespace RenderKit
