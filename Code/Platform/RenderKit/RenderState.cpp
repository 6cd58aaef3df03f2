#include "Platform/RenderKit/RenderState.h"

#include "Platform/RenderKit/Internal.h"

#include <cstring>
#include <map>

namespace RenderKit
{
namespace
{
struct States
{
    std::uintptr_t values[kRenderStateCount] = {};
    std::map<int, std::uint32_t> device;

    States()
    {
        values[kStateTextureAddress] = kAddressWrap;
        values[kStateTexturePerspective] = 1;
        values[kStateZTestEnable] = 1;
        values[kStateShadeMode] = 2;
        values[kStateZWriteEnable] = 1;
        values[kStateTextureFilter] = kFilterLinear;
        values[kStateSrcBlend] = kBlendSrcAlpha;
        values[kStateDestBlend] = kBlendInvSrcAlpha;
        values[kStateCullMode] = kCullBack;
        values[kStateFogType] = 1;
        device[kDeviceFillMode] = kDeviceFillSolid;
    }
};

States& Current()
{
    static States ourStates;
    return ourStates;
}

bool Known(int state)
{
    switch (state)
    {
    case kStateTextureRaster:
    case kStateTextureAddress:
    case kStateTexturePerspective:
    case kStateZTestEnable:
    case kStateShadeMode:
    case kStateZWriteEnable:
    case kStateTextureFilter:
    case kStateSrcBlend:
    case kStateDestBlend:
    case kStateVertexAlphaEnable:
    case kStateFogEnable:
    case kStateFogColour:
    case kStateFogType:
    case kStateFogDensity:
    case kStateCullMode:
    case kStateStencilEnable:
        return true;
    default:
        return false;
    }
}

GLenum GLBlend(std::uintptr_t factor)
{
    switch (factor)
    {
    case kBlendZero:
        return GL_ZERO;
    case kBlendOne:
        return GL_ONE;
    case kBlendSrcColour:
        return GL_SRC_COLOR;
    case kBlendInvSrcColour:
        return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
        return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColour:
        return GL_DST_COLOR;
    case kBlendInvDestColour:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}
} // namespace

bool RenderStateSet(int state, std::uintptr_t value)
{
    if (!Known(state))
        return false;
    Current().values[state] = value;
    return true;
}

bool RenderStateGet(int state, std::uintptr_t& value)
{
    if (!Known(state))
        return false;
    value = Current().values[state];
    return true;
}

void SetTextureRaster(Raster* raster)
{
    Current().values[kStateTextureRaster] = reinterpret_cast<std::uintptr_t>(raster);
}

Raster* GetTextureRaster()
{
    return reinterpret_cast<Raster*>(Current().values[kStateTextureRaster]);
}

std::uintptr_t FloatBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(std::uintptr_t bits)
{
    const auto narrow = static_cast<std::uint32_t>(bits);
    float value = 0.0f;
    std::memcpy(&value, &narrow, sizeof value);
    return value;
}

void SetDeviceRenderState(int index, std::uint32_t value)
{
    Current().device[index] = value;
}

std::uint32_t GetDeviceRenderState(int index)
{
    const auto& device = Current().device;
    const auto found = device.find(index);
    return found == device.end() ? 0 : found->second;
}

bool Internal::ApplyRenderStates()
{
    const std::uintptr_t* v = Current().values;
    if (v[kStateVertexAlphaEnable])
    {
        glEnable(GL_BLEND);
        glBlendFunc(GLBlend(v[kStateSrcBlend]), GLBlend(v[kStateDestBlend]));
    }
    else
        glDisable(GL_BLEND);
    if (v[kStateZTestEnable])
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(v[kStateZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (v[kStateCullMode] == kCullBack || v[kStateCullMode] == kCullFront)
    {
        glEnable(GL_CULL_FACE);
        glCullFace(v[kStateCullMode] == kCullBack ? GL_BACK : GL_FRONT);
    }
    else
        glDisable(GL_CULL_FACE);
    if (v[kStateStencilEnable])
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK,
                  GetDeviceRenderState(kDeviceFillMode) == kDeviceFillWireframe ? GL_LINE : GL_FILL);

    Raster* raster = GetTextureRaster();
    const GLuint texture = raster ? TextureOf(raster) : 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!texture)
        return false;
    const bool linear = v[kStateTextureFilter] != kFilterNearest;
    const bool mipmapped = Top(raster)->type != RasterType::Camera;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    linear ? (mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    const GLint address = v[kStateTextureAddress] == kAddressClamp    ? GL_CLAMP_TO_EDGE
                          : v[kStateTextureAddress] == kAddressMirror ? GL_MIRRORED_REPEAT
                                                                      : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address);
    return true;
}
} // namespace RenderKit
