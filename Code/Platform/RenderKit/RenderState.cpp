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
        values[kStateStencilFail] = kStencilKeep;
        values[kStateStencilZFail] = kStencilKeep;
        values[kStateStencilPass] = kStencilKeep;
        values[kStateStencilFunction] = kStencilAlways;
        values[kStateStencilMask] = 0xFF;
        values[kStateStencilWriteMask] = 0xFF;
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
    case kStateStencilFail:
    case kStateStencilZFail:
    case kStateStencilPass:
    case kStateStencilFunction:
    case kStateStencilReference:
    case kStateStencilMask:
    case kStateStencilWriteMask:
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
GLenum GLStencilOperation(std::uintptr_t operation)
{
    switch (operation)
    {
    case kStencilZero:
        return GL_ZERO;
    case kStencilReplace:
        return GL_REPLACE;
    case kStencilIncrementSaturate:
        return GL_INCR;
    case kStencilDecrementSaturate:
        return GL_DECR;
    case kStencilInvert:
        return GL_INVERT;
    case kStencilIncrement:
        return GL_INCR_WRAP;
    case kStencilDecrement:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum GLStencilFunction(std::uintptr_t function)
{
    switch (function)
    {
    case kStencilNever:
        return GL_NEVER;
    case kStencilLess:
        return GL_LESS;
    case kStencilEqual:
        return GL_EQUAL;
    case kStencilLessEqual:
        return GL_LEQUAL;
    case kStencilGreater:
        return GL_GREATER;
    case kStencilNotEqual:
        return GL_NOTEQUAL;
    case kStencilGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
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

FogSettings GetFogSettings()
{
    FogSettings fog;
    fog.enabled = GetDeviceRenderState(kDeviceFogEnable) != 0;
    fog.start = BitsFloat(GetDeviceRenderState(kDeviceFogStart));
    fog.end = BitsFloat(GetDeviceRenderState(kDeviceFogEnd));
    const std::uintptr_t colour = Current().values[kStateFogColour];
    fog.colour[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    fog.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    fog.colour[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    return fog;
}

bool Internal::ApplyRenderStates()
{
    return ApplyRenderStates(GetTextureRaster(), 0);
}

bool Internal::VertexAlphaEnabled()
{
    return Current().values[kStateVertexAlphaEnable] != 0;
}

bool Internal::ApplyRenderStates(Raster* raster, int textureFilter)
{
    return ApplyRenderStates(raster, textureFilter, VertexAlphaEnabled());
}

bool Internal::ApplyRenderStates(Raster* raster, int textureFilter, bool blend)
{
    const std::uintptr_t* v = Current().values;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (blend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GLBlend(v[kStateSrcBlend]), GLBlend(v[kStateDestBlend]));
    }
    else
    {
        glDisable(GL_BLEND);
        // The factors (zero, one) keep everything out of the colour buffer, blended or not:
        // the stencil passes draw that way.
        if (v[kStateSrcBlend] == kBlendZero && v[kStateDestBlend] == kBlendOne)
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    if (v[kStateZTestEnable])
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(v[kStateZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (v[kStateCullMode] == kCullBack || v[kStateCullMode] == kCullFront)
    {
        glEnable(GL_CULL_FACE);
        // Rows are stored top row first, so OpenGL, counting rows from the bottom, sees every
        // face wound the other way round: the side it calls front is the kit's back.
        glFrontFace(GL_CCW);
        glCullFace(v[kStateCullMode] == kCullBack ? GL_FRONT : GL_BACK);
    }
    else
        glDisable(GL_CULL_FACE);
    if (v[kStateStencilEnable])
    {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GLStencilFunction(v[kStateStencilFunction]),
                      static_cast<GLint>(v[kStateStencilReference]),
                      static_cast<GLuint>(v[kStateStencilMask]));
        glStencilMask(static_cast<GLuint>(v[kStateStencilWriteMask]));
        glStencilOp(GLStencilOperation(v[kStateStencilFail]), GLStencilOperation(v[kStateStencilZFail]),
                    GLStencilOperation(v[kStateStencilPass]));
    }
    else
        glDisable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK,
                  GetDeviceRenderState(kDeviceFillMode) == kDeviceFillWireframe ? GL_LINE : GL_FILL);

    const GLuint texture = raster ? TextureOf(raster) : 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!texture)
        return false;
    // A texture's own filter mode, when it has one, beats the render state's.
    const int filter = textureFilter != 0 ? textureFilter : static_cast<int>(v[kStateTextureFilter]);
    const bool mipmapped = Top(raster)->type != RasterType::Camera;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    switch (filter)
    {
    case kFilterNearest:
        minFilter = magFilter = GL_NEAREST;
        break;
    case kFilterMipNearest:
        minFilter = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    case kFilterMipLinear:
        minFilter = mipmapped ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    case kFilterLinearMipNearest:
        minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        break;
    case kFilterLinearMipLinear:
        minFilter = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        break;
    default:
        break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    const GLint address = v[kStateTextureAddress] == kAddressClamp    ? GL_CLAMP_TO_EDGE
                          : v[kStateTextureAddress] == kAddressMirror ? GL_MIRRORED_REPEAT
                                                                      : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address);
    return true;
}
} // namespace RenderKit
