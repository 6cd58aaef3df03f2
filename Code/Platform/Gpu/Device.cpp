/*
 * Runs a state-based drawing device on top of an OpenGL context. Setters store values in the
 * device, and a draw call turns them into OpenGL state, picks a program (the active effect's or
 * the built-in one), binds the vertex layout and draws. Clears are held back until a draw, a
 * target change, a read-back or another clear needs them done. Drawing goes to an offscreen back
 * buffer or, through a second framebuffer, to textures; presenting blits the back buffer to the
 * window and trades it with the front buffer. Callers count y downwards, so viewports, scissors
 * and read-backs are flipped.
 */
#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Gpu.h"
#include "Platform/Gpu/GpuInternal.h"
#include "Platform/OpenGL/GLContext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>

namespace Gpu
{
namespace
{
// Set as the last step of a successful Create and cleared by the destructor of that same device.
// It does not own the device: the caller of Create does, through the unique_ptr.
Device* ourDevice = nullptr;
unsigned int ourGeneration = 0;

// Both stages live in one text, split by the stage macros. The screen branch by example: with a
// viewport at 0,0 of 800 by 600, position (400, 150) gives p = (0.5, 0.25) and clip position (0,
// 0.5), halfway up the upper part of the picture. A z from 0 to 1 becomes -1 to 1. An alpha equal
// to uAlphaRef passes, since just the smaller ones are discarded.
const char* const kFixedSource = R"(
#ifdef VERTEX_SHADER
in vec4 in_Position;
in vec2 in_TexCoord;
in vec4 in_Colour;
uniform mat4 uWorldViewProjection;
uniform vec4 uViewport;
uniform int uScreen;
uniform int uVertexColour;
uniform vec4 uDiffuse;
out vec2 vTexCoord;
out vec4 vColour;
void main()
{
    if (uScreen != 0)
    {
        // Screen pixels of the render target, y down, into clip space.
        vec2 p = (in_Position.xy - uViewport.xy) / uViewport.zw;
        gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, in_Position.z * 2.0 - 1.0, 1.0);
    }
    else
        gl_Position = gpu_ClipPosition(uWorldViewProjection * vec4(in_Position.xyz, 1.0));
    vTexCoord = in_TexCoord;
    vColour = uVertexColour != 0 ? in_Colour : uDiffuse;
}
#endif
#ifdef FRAGMENT_SHADER
in vec2 vTexCoord;
in vec4 vColour;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform float uAlphaRef;
out vec4 outColour;
void main()
{
    vec4 colour = vColour;
    if (uHasTexture != 0)
        colour *= texture(uTexture, vTexCoord);
    if (colour.a < uAlphaRef)
        discard;
    outColour = colour;
}
#endif
)";

// The stored number is the position in the table, so 4 gives GL_LEQUAL. Zero and numbers above 8
// give GL_ALWAYS, so an unset or unknown comparison lets everything pass.
GLenum CompareOf(std::uint32_t value)
{
    static const GLenum kCompare[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value <= 8 ? kCompare[value] : GL_ALWAYS;
}

// Works by table position like CompareOf: 5 gives GL_SRC_ALPHA and 6 its inverse. Numbers above 6
// fall back to GL_ONE, so a new factor needs both a table entry and a higher bound.
GLenum BlendOf(std::uint32_t value)
{
    static const GLenum kBlend[] = {
        GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    return value <= 6 ? kBlend[value] : GL_ONE;
}

// Positions 4 and 5 count up and down but stop at the ends of the stencil range, while 7 and 8
// wrap round. Zero and unknown numbers leave the stencil value alone.
GLenum StencilOpOf(std::uint32_t value)
{
    static const GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value <= 8 ? kOps[value] : GL_KEEP;
}
} // namespace

Device* GetDevice()
{
    return ourDevice;
}

// Starts at 0 and goes up by one as soon as Create has a context. A Create that fails later still
// uses up a number, so successive devices need not have successive values.
unsigned int Device::GetGeneration()
{
    return ourGeneration;
}

// The order matters: the GL calls need the context, the buffers need the size, and the built-in
// program is compiled last. The global pointer is set after the last step that can fail, so a
// failed Create leaves GetDevice answering as before.
std::unique_ptr<Device> Device::Create(Window::Handle window, const PresentParameters& parameters,
                                       std::string& error)
{
    std::unique_ptr<Device> device(new Device);
    if (!device->MakeContext(window, error))
        return nullptr;
    ourGeneration++;
    device->myVsync = parameters.vsync;
    int width = parameters.backBufferWidth;
    int height = parameters.backBufferHeight;
    // One missing dimension discards both: 1024 by 0 becomes 800 by 600, or the client size when
    // there is a window to ask.
    if (width <= 0 || height <= 0)
    {
        width = 800;
        height = 600;
        if (window)
            Window::GetClientSize(window, width, height);
    }
    // A client area can be empty, and the buffers and viewport made from these values need at
    // least one pixel each way.
    device->myWidth = std::max(width, 1);
    device->myHeight = std::max(height, 1);
    device->MakeBackBuffer();
    auto& s = device->myStates;
    s[static_cast<int>(State::ZEnable)] = 1;
    s[static_cast<int>(State::ZWriteEnable)] = 1;
    s[static_cast<int>(State::ZFunc)] = CmpLessEqual;
    s[static_cast<int>(State::SrcBlend)] = BlendOne;
    s[static_cast<int>(State::DestBlend)] = BlendZero;
    s[static_cast<int>(State::AlphaFunc)] = CmpAlways;
    s[static_cast<int>(State::CullMode)] = CullCounterClockwise;
    s[static_cast<int>(State::FillMode)] = FillSolid;
    s[static_cast<int>(State::StencilFunc)] = CmpAlways;
    s[static_cast<int>(State::CcwStencilFunc)] = CmpAlways;
    for (State op : {State::StencilFail, State::StencilZFail, State::StencilPass, State::CcwStencilFail,
                     State::CcwStencilZFail, State::CcwStencilPass})
        s[static_cast<int>(op)] = StencilKeep;
    s[static_cast<int>(State::StencilMask)] = 0xFFFFFFFF;
    s[static_cast<int>(State::StencilWriteMask)] = 0xFFFFFFFF;
    s[static_cast<int>(State::ColorWriteEnable)] = 0xF;
    device->myViewport = {0, 0, device->myWidth, device->myHeight, 0.0f, 1.0f};
    device->myFixedProgram = Internal::BuildProgram(kFixedSource, "", "the device's own drawing", error);
    if (!device->myFixedProgram)
        return nullptr;
    ourDevice = device.get();
    return device;
}

// The GL names belong to the context, so they are deleted first and the context goes last. The
// pointer is cleared just when it is this device's, because a newer device may already have taken
// its place. Effects destroyed after that find no device and leave their programs to the context.
Device::~Device()
{
    if (ourDevice == this)
        ourDevice = nullptr;
    glDeleteProgram(myFixedProgram);
    glDeleteFramebuffers(1, &myFramebuffer);
    glDeleteFramebuffers(1, &myTargetFramebuffer);
    glDeleteRenderbuffers(1, &myColourBuffer);
    glDeleteFramebuffers(1, &myFrontFramebuffer);
    glDeleteRenderbuffers(1, &myFrontBuffer);
    glDeleteRenderbuffers(1, &myDepthBuffer);
    glDeleteVertexArrays(1, &myUserArray);
    glDeleteBuffers(1, &myUserBuffer);
    GLContext::Context context{myWindow, mySdlContext, myEglDisplay, myEglContext};
    GLContext::DestroyContext(context);
}

// Tries the window first and falls back to an offscreen context. Just the second attempt is given
// the error string, so a message describes why the offscreen way failed. The context's parts are
// copied into members because the destructor and Present rebuild a Context from them.
bool Device::MakeContext(Window::Handle window, std::string& error)
{
    GLContext::Context context;
    // Offscreen: a surfaceless context draws into the back buffer's frame buffer only.
    if (!GLContext::MakeWindowContext(window, context) &&
        !GLContext::MakeOffscreenContext(GLContext::OffscreenConfig::None, context, error))
        return false;
    myWindow = context.window;
    mySdlContext = context.sdlContext;
    myEglDisplay = context.eglDisplay;
    myEglContext = context.eglContext;
    return true;
}

// Needs the current context and the final myWidth and myHeight. The colour and front buffers must
// keep the same format and size, since Present swaps them. The front one has no depth buffer
// because drawing does not go there. The target framebuffer gets no attachments yet: BindTargets
// and ReadTarget attach what they need just before use.
void Device::MakeBackBuffer()
{
    glGenRenderbuffers(1, &myColourBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, myColourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, myWidth, myHeight);
    glGenRenderbuffers(1, &myDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, myDepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, myWidth, myHeight);
    glGenFramebuffers(1, &myFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, myColourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, myDepthBuffer);
    glGenRenderbuffers(1, &myFrontBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, myFrontBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, myWidth, myHeight);
    glGenFramebuffers(1, &myFrontFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, myFrontFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, myFrontBuffer);
    glGenFramebuffers(1, &myTargetFramebuffer);
    glGenVertexArrays(1, &myUserArray);
    glGenBuffers(1, &myUserBuffer);
}

// A null or depth surface is refused and the old target stays, so the target cannot be unset this
// way. The waiting clear runs before the switch, while the surface it was asked for is still the
// one in use.
bool Device::SetRenderTarget(Surface* surface)
{
    if (!surface || surface->IsDepth())
        return false;
    FlushClear();
    myColourTarget = surface;
    return true;
}

bool Device::SetDepthStencilSurface(Surface* surface)
{
    if (!surface || !surface->IsDepth())
        return false;
    FlushClear();
    myDepthTarget = surface;
    return true;
}

// The back buffer pair has its own framebuffer with fixed attachments. Any other pair shares one
// framebuffer whose two attachments are replaced on each call, so nothing from an earlier pair is
// left. A surface without a texture stands for the back buffer's half, which allows a colour
// texture with the back buffer's depth. The buffer names are read afresh because Present swaps the
// colour one.
void Device::BindTargets()
{
    if (myColourTarget == &myBackColour && myDepthTarget == &myBackDepth)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, myTargetFramebuffer);
    Texture* colour = myColourTarget->GetTexture();
    Texture* depth = myDepthTarget->GetTexture();
    if (colour)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->GetGLName(), 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, myColourBuffer);
    if (depth)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth->GetGLName(),
                               0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  myDepthBuffer);
}

// Stores the number without touching OpenGL; the next ApplyStates translates it. The state serves
// directly as the array index, so it must be a valid State.
void Device::SetRenderState(State state, std::uint32_t value)
{
    myStates[static_cast<int>(state)] = value;
}

void Device::SetTransform(TransformKind kind, const Matrix4& m)
{
    (kind == TransformKind::World ? myWorld : kind == TransformKind::View ? myView : myProjection) = m;
}

const Matrix4& Device::GetTransform(TransformKind kind) const
{
    return kind == TransformKind::World ? myWorld : kind == TransformKind::View ? myView : myProjection;
}

// The built-in program samples one texture, so stages other than 0 are ignored. Effects get their
// textures through Effect::SetTexture instead.
void Device::SetTexture(int stage, BaseTexture* texture)
{
    if (stage == 0)
        myTexture0 = texture;
}

void Device::SetViewport(const Viewport& viewport)
{
    myViewport = viewport;
}

// Records the clear with the viewport and targets of this moment, so later changes to those do not
// alter it. At most one clear waits at a time: an older one is run first, less whatever the new
// one would overwrite.
void Device::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil)
{
    PendingClear& pending = myPendingClear;
    const Viewport& a = pending.area;
    const Viewport& b = myViewport;
    // The old clear loses flags just when the targets match and the new area covers the old one
    // fully. Say colour and depth are waiting for 800 by 600: a colour clear of the same area
    // leaves depth alone to be flushed, while one of 400 by 600 leaves both, as half the old
    // colour stays visible.
    if (pending.flags && pending.colour == myColourTarget && pending.depth == myDepthTarget && b.x <= a.x &&
        b.y <= a.y && b.x + b.width >= a.x + a.width && b.y + b.height >= a.y + a.height)
        pending.flags &= ~flags;
    FlushClear();
    pending = {flags, argb, z, stencil, myViewport, myColourTarget, myDepthTarget};
}

// Does nothing when no clear waits, so callers can use it freely. The record is copied and its
// flags zeroed, then its targets and viewport are put in place for BindTargets and restored at the
// end. The framebuffer binding and write masks are not restored, so code that depends on them must
// set them after this call.
void Device::FlushClear()
{
    if (!myPendingClear.flags)
        return;
    const PendingClear pending = myPendingClear;
    myPendingClear.flags = 0;
    Surface* colourTarget = myColourTarget;
    Surface* depthTarget = myDepthTarget;
    const Viewport viewport = myViewport;
    myColourTarget = pending.colour;
    myDepthTarget = pending.depth;
    myViewport = pending.area;
    const std::uint32_t flags = pending.flags;
    const std::uint32_t argb = pending.argb;
    const float z = pending.z;
    const std::uint32_t stencil = pending.stencil;
    BindTargets();
    const int targetHeight =
        myColourTarget->GetTexture() ? myColourTarget->GetTexture()->GetHeight() : myHeight;
    // glClear ignores the viewport, so the scissor box limits it to the recorded area. OpenGL
    // counts y from the bottom: on a target 600 high, an area at y 100 with height 200 starts at
    // 600 - 100 - 200 = 300.
    glEnable(GL_SCISSOR_TEST);
    glScissor(myViewport.x, targetHeight - myViewport.y - myViewport.height, myViewport.width,
              myViewport.height);
    GLbitfield mask = 0;
    if (flags & ClearTarget)
    {
        // glClear obeys the write masks, and the last draw may have left some channels off. The
        // depth and stencil branches open their masks for the same reason.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF800000
        // clears to red 128/255 with full alpha.
        glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                     ((argb >> 24) & 255) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearZBuffer)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & ClearStencil)
    {
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    myColourTarget = colourTarget;
    myDepthTarget = depthTarget;
    myViewport = viewport;
}

// Brings OpenGL in line with the stored states before each draw. The flush has to come first
// because it changes the framebuffer and the write masks, which the lines below then set for the
// draw. All states are sent anew, so no record of what OpenGL already holds is needed.
void Device::ApplyStates(bool)
{
    FlushClear();
    BindTargets();
    const int targetHeight =
        myColourTarget->GetTexture() ? myColourTarget->GetTexture()->GetHeight() : myHeight;
    glViewport(myViewport.x, targetHeight - myViewport.y - myViewport.height, myViewport.width,
               myViewport.height);
    glDepthRange(myViewport.minZ, myViewport.maxZ);
    auto get = [this](State s) { return myStates[static_cast<int>(s)]; };
    if (get(State::ZEnable))
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(get(State::ZFunc)));
    }
    else
        glDisable(GL_DEPTH_TEST);
    // With the depth test disabled OpenGL writes no depth either, whatever this mask says.
    glDepthMask(get(State::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    if (get(State::AlphaBlendEnable))
    {
        glEnable(GL_BLEND);
        glBlendFunc(BlendOf(get(State::SrcBlend)), BlendOf(get(State::DestBlend)));
    }
    else
        glDisable(GL_BLEND);
    // Windings are those of the picture as shown (read back top row first): OpenGL's
    // counter-clockwise front faces are the device's counter-clockwise ones.
    glFrontFace(GL_CCW);
    // The state names the winding to drop. Counter-clockwise faces are OpenGL's front faces here,
    // so CullCounterClockwise culls GL_FRONT. Other values turn culling off.
    const std::uint32_t cull = get(State::CullMode);
    if (cull == CullClockwise || cull == CullCounterClockwise)
    {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == CullClockwise ? GL_BACK : GL_FRONT);
    }
    else
        glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, get(State::FillMode) == FillWireframe ? GL_LINE : GL_FILL);
    const std::uint32_t write = get(State::ColorWriteEnable);
    // The bits are red 1, green 2, blue 4 and alpha 8, so 0xF writes everything and 7 keeps the
    // target's alpha.
    glColorMask((write & 1) != 0, (write & 2) != 0, (write & 4) != 0, (write & 8) != 0);
    if (get(State::StencilEnable))
    {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = static_cast<GLint>(get(State::StencilRef) & 0xFF);
        const GLuint mask = get(State::StencilMask) & 0xFF;
        glStencilMask(get(State::StencilWriteMask) & 0xFF);
        // Clockwise faces are OpenGL's back faces.
        glStencilFuncSeparate(GL_BACK, CompareOf(get(State::StencilFunc)), ref, mask);
        glStencilOpSeparate(GL_BACK, StencilOpOf(get(State::StencilFail)),
                            StencilOpOf(get(State::StencilZFail)), StencilOpOf(get(State::StencilPass)));
        // Without two-sided stencil the front faces repeat the settings of the back faces, so that
        // winding makes no difference. The reference and masks are shared in both cases.
        const bool two = get(State::TwoSidedStencil) != 0;
        glStencilFuncSeparate(GL_FRONT, CompareOf(get(two ? State::CcwStencilFunc : State::StencilFunc)), ref,
                              mask);
        glStencilOpSeparate(GL_FRONT, StencilOpOf(get(two ? State::CcwStencilFail : State::StencilFail)),
                            StencilOpOf(get(two ? State::CcwStencilZFail : State::StencilZFail)),
                            StencilOpOf(get(two ? State::CcwStencilPass : State::StencilPass)));
    }
    else
        glDisable(GL_STENCIL_TEST);
}

// Needs the right vertex array and GL_ARRAY_BUFFER bound beforehand, because the pointer calls
// record whichever buffer is bound. Attributes are switched off first, since an earlier layout on
// the same vertex array may have enabled ones that this declaration lacks.
void Device::BindVertexLayout(VertexDeclaration* declaration)
{
    for (GLuint location = 0; location < Internal::kAttributeCount; location++)
        glDisableVertexAttribArray(location);
    const GLsizei stride = declaration->GetStride();
    for (const VertexElement& element : declaration->GetElements())
    {
        const GLuint location = Internal::AttributeLocation(element.usage);
        // Offsets into the bound buffer, as OpenGL takes them.
        const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(element.offset));
        glEnableVertexAttribArray(location);
        switch (element.type)
        {
        case DeclType::Float2:
            glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, pointer);
            break;
        case DeclType::Float3:
            glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride, pointer);
            break;
        case DeclType::Float4:
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride, pointer);
            break;
        case DeclType::Colour:
            // Blend indices must reach the shader as whole numbers from 0 to 255, hence the
            // integer call. Other colours are scaled to 0 to 1, and GL_BGRA matches a packed
            // 0xAARRGGBB value, whose bytes lie in memory as blue, green, red, alpha on a
            // little-endian machine.
            if (element.usage == DeclUsage::BlendIndices)
                glVertexAttribIPointer(location, 4, GL_UNSIGNED_BYTE, stride, pointer);
            else
                glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer);
            break;
        }
    }
}

// Takes its choices from the declaration: a PositionT element selects the screen branch, and a
// Colour element replaces the material's diffuse. The uniforms are sent again on every call, so
// state changed between draws needs no tracking.
void Device::UseFixedProgram(VertexDeclaration* declaration)
{
    bool screen = false;
    bool colour = false;
    for (const VertexElement& element : declaration->GetElements())
    {
        screen = screen || element.usage == DeclUsage::PositionT;
        colour = colour || element.usage == DeclUsage::Colour;
    }
    glUseProgram(myFixedProgram);
    auto at = [this](const char* name) { return glGetUniformLocation(myFixedProgram, name); };
    const Matrix4 wvp = Multiply(Multiply(myWorld, myView), myProjection);
    glUniformMatrix4fv(at("uWorldViewProjection"), 1, GL_FALSE, wvp.data());
    // The shader divides by the width and height, so an empty viewport is sent as at least 1 by 1.
    glUniform4f(at("uViewport"), static_cast<float>(myViewport.x), static_cast<float>(myViewport.y),
                static_cast<float>(std::max(myViewport.width, 1)),
                static_cast<float>(std::max(myViewport.height, 1)));
    glUniform1i(at("uScreen"), screen ? 1 : 0);
    glUniform1i(at("uVertexColour"), colour ? 1 : 0);
    glUniform4fv(at("uDiffuse"), 1, myMaterialDiffuse.data());
    const bool alphaTest = myStates[static_cast<int>(State::AlphaTestEnable)] != 0;
    // With the test off the reference is -1, which no alpha falls below, so nothing is discarded.
    // With it on, a reference of 128 becomes about 0.502.
    glUniform1f(at("uAlphaRef"),
                alphaTest ? (myStates[static_cast<int>(State::AlphaRef)] & 255) / 255.0f : -1.0f);
    glActiveTexture(GL_TEXTURE0);
    // The program samples a 2D texture, so a cube texture counts as having none and the colour is
    // used alone.
    const bool textured = myTexture0 && !myTexture0->IsCube();
    glBindTexture(GL_TEXTURE_2D, textured ? myTexture0->GetGLName() : 0);
    if (textured)
    {
        const GLint filter = myLinearFilter ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    glUniform1i(at("uTexture"), 0);
    glUniform1i(at("uHasTexture"), textured ? 1 : 0);
}

// A strip of 4 triangles takes 6 vertices, a list of 4 takes 12. The caller's stride sizes the
// upload while the layout uses the declaration's, so the two must agree.
void Device::DrawUserPrimitives(bool strip, int primitiveCount, const void* vertices, int stride)
{
    if (!myDeclaration || primitiveCount <= 0)
        return;
    const int vertexCount = strip ? primitiveCount + 2 : primitiveCount * 3;
    ApplyStates(true);
    if (myActiveEffect)
        myActiveEffect->Apply();
    else
        UseFixedProgram(myDeclaration);
    glBindVertexArray(myUserArray);
    glBindBuffer(GL_ARRAY_BUFFER, myUserBuffer);
    // OpenGL copies the vertices here, so the caller's memory need not outlive the call.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices, GL_STREAM_DRAW);
    BindVertexLayout(myDeclaration);
    glDrawArrays(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, vertexCount);
    myDrawCount++;
}

// Takes x and y in turn, in screen pixels, and joins the points into one open line. Fewer than two
// points draw nothing, and an odd value at the end is dropped: five values give two points. The
// built-in program is used even while an effect is active, and the caller's declaration and effect
// are put back at the end.
void Device::DrawScreenLines(const std::vector<float>& xy, std::uint32_t argb, float width)
{
    if (xy.size() < 4)
        return;
    // The field order must match the declaration made below: four floats and a packed colour, 20
    // bytes.
    struct LineVertex
    {
        float x, y, z, rhw;
        std::uint32_t colour;
    };
    std::vector<LineVertex> vertices;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        vertices.push_back({xy[i], xy[i + 1], 0.0f, 1.0f, argb});
    FlushClear();
    VertexDeclaration* saved = myDeclaration;
    Effect* savedEffect = myActiveEffect;
    myDeclaration = VertexDeclaration::FromFvf(FvfXyzRhw | FvfDiffuse);
    myActiveEffect = nullptr;
    ApplyStates(true);
    UseFixedProgram(myDeclaration);
    glBindVertexArray(myUserArray);
    glBindBuffer(GL_ARRAY_BUFFER, myUserBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(LineVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    BindVertexLayout(myDeclaration);
    // Core contexts draw wider lines only where the driver allows; one pixel is always there.
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    glLineWidth(std::clamp(width, 1.0f, range[1]));
    glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(vertices.size()));
    // ApplyStates does not set the line width, so a wide one left here would also thicken later
    // wireframe drawing.
    glLineWidth(1.0f);
    myDrawCount++;
    myDeclaration = saved;
    myActiveEffect = savedEffect;
}

void Device::DrawIndexedTriangles(unsigned int vertexArray, unsigned int vertexBuffer,
                                  unsigned int indexBuffer, VertexDeclaration* declaration, int indexCount,
                                  int firstIndex)
{
    if (indexCount <= 0 || firstIndex < 0)
        return;
    ApplyStates(false);
    if (myActiveEffect)
        myActiveEffect->Apply();
    else
        UseFixedProgram(declaration);
    // The index buffer binding is part of the vertex array's state, so the vertex array has to be
    // bound before it.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    BindVertexLayout(declaration);
    // OpenGL wants a byte offset: with 16-bit indices, firstIndex 300 starts at byte 600.
    glDrawElements(
        GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(firstIndex) * sizeof(std::uint16_t)));
    myDrawCount++;
}

// The waiting clear must run first, or the window would miss it. The blit comes before the swap,
// while the new picture is still attached to myFramebuffer.
void Device::Present()
{
    FlushClear();
    bool shown = false;
    if (mySdlContext)
    {
        GLContext::Context context{myWindow, mySdlContext, myEglDisplay, myEglContext};
        shown = GLContext::BlitToWindow(context, myFramebuffer, myWidth, myHeight, false, myVsync);
    }
    // The presented picture is kept for reading back, as a front buffer holds it: the two
    // colour buffers change places, and the back buffer holds an older picture (a discarding
    // swap, which every frame clears anyway).
    std::swap(myColourBuffer, myFrontBuffer);
    // Framebuffers refer to renderbuffers by name, so swapping the members is not enough: both
    // attachments have to be renewed.
    glBindFramebuffer(GL_FRAMEBUFFER, myFrontFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, myFrontBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, myColourBuffer);
    // Without a window blit nothing else pushes the queued commands to the driver.
    if (!shown)
        glFlush();
}

namespace
{
// Reads from whatever framebuffer is bound for reading and returns four bytes per pixel, RGBA.
// OpenGL delivers the bottom row first, so for a height of 3 the first row out is row 2 as read.
std::vector<std::uint8_t> ReadFlipped(int width, int height)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<std::uint8_t> out(rows.size());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; y++)
        std::copy_n(&rows[(height - 1 - y) * stride], stride, &out[y * stride]);
    return out;
}
} // namespace

// Binding comes after the flush, since the flush may bind another framebuffer. The size returned
// is the device's, even while a texture is the render target.
std::vector<std::uint8_t> Device::ReadBackBuffer(int& width, int& height)
{
    FlushClear();
    width = myWidth;
    height = myHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, myFramebuffer);
    return ReadFlipped(myWidth, myHeight);
}

// Gives the picture of the last Present, which later drawing does not touch.
std::vector<std::uint8_t> Device::ReadFrontBuffer(int& width, int& height)
{
    FlushClear();
    width = myWidth;
    height = myHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, myFrontFramebuffer);
    return ReadFlipped(myWidth, myHeight);
}

// Needs a target that is not null. It borrows the shared target framebuffer, which is fine because
// BindTargets attaches both halves again before the next draw or clear.
std::vector<std::uint8_t> Device::ReadTarget(Texture* target)
{
    FlushClear();
    glBindFramebuffer(GL_FRAMEBUFFER, myTargetFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->GetGLName(), 0);
    // Removes the depth attachment of an earlier pair, so the read depends on the colour texture
    // alone.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    return ReadFlipped(target->GetWidth(), target->GetHeight());
}
} // namespace Gpu
