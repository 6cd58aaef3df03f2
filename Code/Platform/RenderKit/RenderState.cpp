/*
 * Keeps the render states in memory and brings OpenGL into line with them when something is drawn.
 * Setters only store numbers; nothing reaches the driver until ApplyRenderStates translates them
 * into OpenGL terms, compares the result with a record of what was last applied and sends the
 * differences. Filter and wrap modes go a separate way, since they belong to a texture and are
 * remembered on its raster. The stored states and the record are single objects shared by all
 * callers. When OpenGL's state is changed by other means, ForgetAppliedStates must run before the
 * next draw.
 */
#include "Platform/RenderKit/RenderState.h"

#include "Platform/RenderKit/Internal.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace RenderKit
{
namespace
{
// Values start at zero, so whatever the constructor leaves out begins as off or null: no texture,
// no vertex alpha, no fog, no stencil test.
struct States
{
    std::uintptr_t values[kRenderStateCount] = {};
    // The device's states by index; the few past the array in the map.
    static constexpr int kDeviceArray = 256;
    std::uint32_t deviceArray[kDeviceArray] = {};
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
        deviceArray[kDeviceFillMode] = kDeviceFillSolid;
    }
};

States& Current()
{
    static States ourStates;
    return ourStates;
}

// Guards the array in RenderStateSet and RenderStateGet: each number listed is below
// kRenderStateCount, while a gap such as 13, a negative number or 32 is refused. A new state needs
// a line here, or both functions answer false for it.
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

// RenderStateSet checks the number of a state but not its value, so a factor outside the
// enumeration can arrive here; it becomes GL_ONE.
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
// The default covers kStencilKeep as well as unknown values. The saturating operations stop at the
// ends of the range, while the plain ones wrap: in an 8-bit stencil buffer, incrementing 255
// leaves 255 with GL_INCR and gives 0 with GL_INCR_WRAP.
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

// Stores the bare address and takes no ownership, so it must not outlast the raster:
// ApplyRenderStates without arguments passes it on to be used. Null means drawing untextured.
void SetTextureRaster(Raster* raster)
{
    Current().values[kStateTextureRaster] = reinterpret_cast<std::uintptr_t>(raster);
}

Raster* GetTextureRaster()
{
    return reinterpret_cast<Raster*>(Current().values[kStateTextureRaster]);
}

// Copies the bit pattern, not the number: 1.0f becomes 0x3F800000. Where a pointer is 64 bits
// wide, the upper half stays zero.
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
    States& states = Current();
    if (index >= 0 && index < States::kDeviceArray)
        states.deviceArray[index] = value;
    else
        states.device[index] = value;
}

std::uint32_t GetDeviceRenderState(int index)
{
    const States& states = Current();
    if (index >= 0 && index < States::kDeviceArray)
        return states.deviceArray[index];
    const auto& device = states.device;
    const auto found = device.find(index);
    return found == device.end() ? 0 : found->second;
}

// Draws on both sets of states: the switch and the distances come from the device states, the
// colour from kStateFogColour; kStateFogEnable plays no part. The colour is a word with red in
// bits 16-23, green in 8-15 and blue in 0-7, so 0xFF8000 gives 1.0, about 0.502 and 0.0.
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

// Takes blending from kStateVertexAlphaEnable; a caller of the three-argument form decides for
// itself, whatever that state says.
bool Internal::ApplyRenderStates(Raster* raster, int textureFilter)
{
    return ApplyRenderStates(raster, textureFilter, VertexAlphaEnabled());
}

namespace
{
// What the kit last set in OpenGL, so that a draw changes only what differs: every change
// makes the driver check its state again before the next draw.
struct AppliedStates
{
    bool valid = false;
    bool colourWrites = true;
    bool blend = false;
    GLenum source = GL_ONE;
    GLenum destination = GL_ZERO;
    bool depthTest = false;
    bool depthWrites = true;
    GLenum cull = 0; // 0: no culling
    bool stencil = false;
    GLenum stencilFunction = GL_ALWAYS;
    GLint stencilReference = 0;
    GLuint stencilMask = 0xFF;
    GLuint stencilWriteMask = 0xFF;
    GLenum stencilOps[3] = {GL_KEEP, GL_KEEP, GL_KEEP};
    GLenum fill = GL_FILL;
    GLuint texture = 0;
};

AppliedStates ourApplied;
GLuint ourProgram = 0;

GLint TextureWrap(std::uintptr_t address)
{
    return address == kAddressClamp    ? GL_CLAMP_TO_EDGE
           : address == kAddressMirror ? GL_MIRRORED_REPEAT
                                       : GL_REPEAT;
}

// In the mip modes the part of the name before Mip is the filter within a level and the part after
// it the one between levels, so kFilterMipLinear becomes GL_NEAREST_MIPMAP_LINEAR. Without mipmaps
// the plain filter is needed, since OpenGL counts a texture lacking the levels its filter asks for
// as incomplete.
void Filters(int filter, bool mipmapped, GLint& minFilter, GLint& magFilter)
{
    minFilter = GL_LINEAR;
    magFilter = GL_LINEAR;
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
}

void Enable(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}
} // namespace

// Needed whenever OpenGL's state may have changed other than through this code. The filter and
// wrap modes recorded on the rasters are not touched.
void Internal::ForgetAppliedStates()
{
    ourApplied.valid = false;
    ourProgram = 0;
}

// Skips the call when the program is already in use, which holds only as long as programs are
// switched through here.
void Internal::UseProgram(GLuint program)
{
    if (program == ourProgram)
        return;
    glUseProgram(program);
    ourProgram = program;
}

bool Internal::ApplyRenderStates(Raster* raster, int textureFilter, bool blend)
{
    const std::uintptr_t* v = Current().values;
    AppliedStates want;
    want.valid = true;
    want.blend = blend;
    // The factors (zero, one) keep everything out of the colour buffer, blended or not: the
    // stencil passes draw that way.
    want.colourWrites = blend || v[kStateSrcBlend] != kBlendZero || v[kStateDestBlend] != kBlendOne;
    want.source = GLBlend(v[kStateSrcBlend]);
    want.destination = GLBlend(v[kStateDestBlend]);
    want.depthTest = v[kStateZTestEnable] != 0;
    want.depthWrites = v[kStateZWriteEnable] != 0;
    // Rows are stored top row first, so OpenGL, counting rows from the bottom, sees every face
    // wound the other way round: the side it calls front is the kit's back.
    want.cull = v[kStateCullMode] == kCullBack ? GL_FRONT : v[kStateCullMode] == kCullFront ? GL_BACK : 0;
    want.stencil = v[kStateStencilEnable] != 0;
    want.stencilFunction = GLStencilFunction(v[kStateStencilFunction]);
    want.stencilReference = static_cast<GLint>(v[kStateStencilReference]);
    want.stencilMask = static_cast<GLuint>(v[kStateStencilMask]);
    want.stencilWriteMask = static_cast<GLuint>(v[kStateStencilWriteMask]);
    want.stencilOps[0] = GLStencilOperation(v[kStateStencilFail]);
    want.stencilOps[1] = GLStencilOperation(v[kStateStencilZFail]);
    want.stencilOps[2] = GLStencilOperation(v[kStateStencilPass]);
    want.fill = GetDeviceRenderState(kDeviceFillMode) == kDeviceFillWireframe ? GL_LINE : GL_FILL;
    want.texture = raster ? TextureOf(raster) : 0;

    AppliedStates& had = ourApplied;
    const bool all = !had.valid;
    if (all)
    {
        // Sent only when nothing is known of OpenGL's state, because no later step here changes
        // them. GL_LEQUAL lets a fragment of equal depth pass, so a surface can be drawn again
        // over itself.
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CCW);
        glActiveTexture(GL_TEXTURE0);
    }
    if (all || want.colourWrites != had.colourWrites)
    {
        const GLboolean on = want.colourWrites ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
    }
    if (all || want.blend != had.blend)
        Enable(GL_BLEND, want.blend);
    // Factors matter only while blending is on, so with it off they are not sent and the old ones
    // stay in the record. The !had.blend test sends them afresh each time blending comes back on.
    if (want.blend && (all || !had.blend || want.source != had.source || want.destination != had.destination))
        glBlendFunc(want.source, want.destination);
    else
    {
        want.source = had.source;
        want.destination = had.destination;
    }
    if (all || want.depthTest != had.depthTest)
        Enable(GL_DEPTH_TEST, want.depthTest);
    if (all || want.depthWrites != had.depthWrites)
        glDepthMask(want.depthWrites ? GL_TRUE : GL_FALSE);
    if (all || want.cull != had.cull)
    {
        Enable(GL_CULL_FACE, want.cull != 0);
        if (want.cull)
            glCullFace(want.cull);
    }
    if (all || want.stencil != had.stencil)
        Enable(GL_STENCIL_TEST, want.stencil);
    if (want.stencil)
    {
        if (all || want.stencilFunction != had.stencilFunction ||
            want.stencilReference != had.stencilReference || want.stencilMask != had.stencilMask)
            glStencilFunc(want.stencilFunction, want.stencilReference, want.stencilMask);
        if (all || want.stencilWriteMask != had.stencilWriteMask)
            glStencilMask(want.stencilWriteMask);
        if (all || !std::equal(want.stencilOps, want.stencilOps + 3, had.stencilOps))
            glStencilOp(want.stencilOps[0], want.stencilOps[1], want.stencilOps[2]);
    }
    else
    {
        // Not applied while stencil testing is off: remembered as they were.
        want.stencilFunction = had.stencilFunction;
        want.stencilReference = had.stencilReference;
        want.stencilMask = had.stencilMask;
        want.stencilWriteMask = had.stencilWriteMask;
        std::copy(had.stencilOps, had.stencilOps + 3, want.stencilOps);
    }
    if (all || want.fill != had.fill)
        glPolygonMode(GL_FRONT_AND_BACK, want.fill);
    // Must come before the glTexParameteri calls below, which act on the bound texture.
    if (all || want.texture != had.texture)
        glBindTexture(GL_TEXTURE_2D, want.texture);
    // Recorded before the early return, so that a draw without a texture counts as applied too.
    had = want;
    // False tells the caller that no texture is bound: raster was null or TextureOf gave 0.
    if (!want.texture)
        return false;

    // A texture's own filter mode, when it has one, beats the render state's.
    Raster* top = Top(raster);
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    // Camera rasters are treated as having no mipmaps, so kFilterLinearMipLinear on one becomes
    // GL_LINEAR for both filters.
    Filters(textureFilter != 0 ? textureFilter : static_cast<int>(v[kStateTextureFilter]),
            top->type != RasterType::Camera, minFilter, magFilter);
    const GLint wrap = TextureWrap(v[kStateTextureAddress]);
    // OpenGL keeps these settings in the texture itself, so the last ones sent are stored on the
    // top raster, whose sub-rasters share it. Two sub-rasters drawn in turn with different filters
    // therefore switch them each time.
    if (minFilter != top->appliedMinFilter || magFilter != top->appliedMagFilter)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        top->appliedMinFilter = minFilter;
        top->appliedMagFilter = magFilter;
    }
    if (wrap != top->appliedWrap)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        top->appliedWrap = wrap;
    }
    return true;
}
} // namespace RenderKit
