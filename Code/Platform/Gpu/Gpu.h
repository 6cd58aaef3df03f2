// The Direct3D 9 renderer's device over OpenGL 3.3 core: one device per process with a back
// buffer of colour, 24-bit depth and 8-bit stencil, render states kept as numbers and
// applied at each draw, textures, render-target surfaces, meshes of 16-bit indices with
// vertex declarations, and effects (our own GLSL programs with techniques, passes and named
// parameters, Effect.h). Matrices are 4x4 floats of row vectors (a point is [p 1] x M) and
// the projection maps depth to 0..1; screen and texture coordinates run from the top left.
// Draws are counted, so that tests and benchmarks can see how many calls a frame takes.
#pragma once

#include "Platform/Window/Window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gpu
{
using Matrix4 = std::array<float, 16>; // row by row
using Float4 = std::array<float, 4>;

Matrix4 Identity();
Matrix4 Multiply(const Matrix4& a, const Matrix4& b); // a then b
Float4 TransformPoint(const Float4& point, const Matrix4& m);
// False, with out unchanged, for a singular matrix.
bool Invert(const Matrix4& m, Matrix4& out);
// Right-handed off-centre perspective projection with depth 0 at near and 1 at far.
Matrix4 PerspectiveOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar);

enum class State : int
{
    ZEnable,
    ZWriteEnable,
    ZFunc,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    CullMode,
    FillMode,
    StencilEnable,
    StencilFunc,
    StencilRef,
    StencilMask,
    StencilWriteMask,
    StencilFail,
    StencilZFail,
    StencilPass,
    TwoSidedStencil,
    CcwStencilFunc,
    CcwStencilFail,
    CcwStencilZFail,
    CcwStencilPass,
    ColorWriteEnable,
    FogEnable,
    FogColor,
    FogStart,
    FogEnd,
    FogDensity,
    FogTableMode,
    FogVertexMode,
    Clipping,
    ClipPlaneEnable,
    VertexBlend,
    IndexedVertexBlendEnable,
    Count
};

enum Compare : std::uint32_t
{
    CmpNever = 1,
    CmpLess,
    CmpEqual,
    CmpLessEqual,
    CmpGreater,
    CmpNotEqual,
    CmpGreaterEqual,
    CmpAlways
};
enum Blend : std::uint32_t
{
    BlendZero = 1,
    BlendOne,
    BlendSrcColor,
    BlendInvSrcColor,
    BlendSrcAlpha,
    BlendInvSrcAlpha
};
// Culling names the winding, as the picture shows it, of the triangles that are dropped.
enum Cull : std::uint32_t
{
    CullNone = 1,
    CullClockwise,
    CullCounterClockwise
};
enum StencilOp : std::uint32_t
{
    StencilKeep = 1,
    StencilZero,
    StencilReplace,
    StencilIncrSat,
    StencilDecrSat,
    StencilInvert,
    StencilIncr,
    StencilDecr
};
enum Fill : std::uint32_t
{
    FillPoint = 1,
    FillWireframe,
    FillSolid
};
enum Fog : std::uint32_t
{
    FogNone = 0,
    FogExp,
    FogExp2,
    FogLinear
};
// Float states (fog start, end, density) hold the float's bits.
std::uint32_t FloatBits(float value);
float BitsFloat(std::uint32_t bits);

enum ClearFlags : std::uint32_t
{
    ClearTarget = 1,
    ClearZBuffer = 2,
    ClearStencil = 4
};

// Flexible vertex formats: the fixed layouts of the device's own drawing.
enum Fvf : std::uint32_t
{
    FvfXyz = 0x002,
    FvfXyzRhw = 0x004,
    FvfNormal = 0x010,
    FvfDiffuse = 0x040,
    FvfTex1 = 0x100
};

enum class DeclType
{
    Float2,
    Float3,
    Float4,
    Colour // four bytes blue, green, red, alpha; read as 0..255 integers for indices
};
enum class DeclUsage
{
    Position,
    Normal,
    TexCoord,
    Tangent,
    BlendIndices,
    Colour,
    PositionT // screen position with reciprocal w
};
struct VertexElement
{
    int offset = 0;
    DeclType type = DeclType::Float3;
    DeclUsage usage = DeclUsage::Position;
};

// A vertex layout made once and kept by its creator; the device never frees one.
class VertexDeclaration
{
public:
    explicit VertexDeclaration(std::vector<VertexElement> elements);
    const std::vector<VertexElement>& GetElements() const { return myElements; }
    int GetStride() const { return myStride; }
    static VertexDeclaration* FromFvf(std::uint32_t fvf); // one per format, kept
    std::uint32_t GetFvf() const { return myFvf; }

private:
    std::vector<VertexElement> myElements;
    int myStride = 0;
    std::uint32_t myFvf = 0;
};

enum class Format
{
    A8R8G8B8,
    X8R8G8B8,
    R8G8B8,
    A8,
    L8,
    D24S8
};
int FormatNumber(Format format); // the number the pixel reader and messages use
int BytesPerTexel(Format format);

class Surface;

// A 2D texture (with its top level as bytes, so that pixel reads need no GPU round trip) or a
// cube texture. Texel bytes are stored in the memory order of the format: blue, green, red,
// alpha for A8R8G8B8 and X8R8G8B8, blue, green, red for R8G8B8.
class BaseTexture
{
public:
    virtual ~BaseTexture();
    unsigned int GetGLName(); // uploads on first use
    bool IsCube() const { return myCube; }
    int GetWidth() const { return myWidth; }
    int GetHeight() const { return myHeight; }
    Format GetFormat() const { return myFormat; }

protected:
    BaseTexture(int width, int height, Format format, bool cube);
    virtual void Upload() = 0;
    unsigned int myName = 0;
    unsigned int myGeneration = 0;
    bool myDirty = true;
    int myWidth;
    int myHeight;
    Format myFormat;
    bool myCube;
};

class Texture : public BaseTexture
{
public:
    // Bytes of the top level, tightly packed rows, top row first; with mipmaps the chain is
    // made when the texture is first drawn.
    Texture(int width, int height, Format format, bool mipmaps);
    ~Texture() override;
    std::vector<std::uint8_t>& LockTop() { return myTexels; } // rewrite, then Unlock
    void Unlock() { myDirty = true; }
    const std::vector<std::uint8_t>& GetTexels() const { return myTexels; }
    int GetPitch() const { return myWidth * BytesPerTexel(myFormat); }
    // A render target or depth target drawn into by the device, not read by the processor.
    static std::unique_ptr<Texture> CreateTarget(int width, int height, Format format);
    Surface* GetSurface() { return mySurface.get(); }
    bool IsTarget() const { return myTarget; }
    // Fills every texel from a function of its centre's texture coordinates.
    void Fill(void (*fill)(float u, float v, float (&rgba)[4]));

private:
    void Upload() override;
    std::vector<std::uint8_t> myTexels;
    bool myMipmaps;
    bool myTarget = false;
    std::unique_ptr<Surface> mySurface;
};

class CubeTexture : public BaseTexture
{
public:
    // Each face filled from a function of the direction through its texel centre.
    CubeTexture(int edge, void (*fill)(float x, float y, float z, float (&rgba)[4]));

private:
    void Upload() override;
    std::array<std::vector<std::uint8_t>, 6> myFaces;
};

// A colour or depth-stencil target: the back buffer's own or a texture's level 0.
class Surface
{
public:
    Surface(Texture* owner, bool depth) : myOwner(owner), myDepth(depth) {}
    Texture* GetTexture() const { return myOwner; } // null for the back buffer's
    bool IsDepth() const { return myDepth; }

private:
    Texture* myOwner;
    bool myDepth;
};

struct Viewport
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

enum class TransformKind
{
    World,
    View,
    Projection
};

class Effect;

struct PresentParameters
{
    int backBufferWidth = 0; // 0: the window's client size
    int backBufferHeight = 0;
    int backBufferCount = 1;
    bool windowed = true;
    bool vsync = false;
};

// The one device of the process. All drawing goes through its current effect pass or, with
// none, through its own fixed drawing: world, view and projection transforms, the material's
// diffuse colour times the stage-0 texture (the vertex colour for screen vertices), with
// the alpha test.
class Device
{
public:
    // Null with the reason in the text when no OpenGL 3.3 context can be made; a null window
    // or no display gives an offscreen device.
    static std::unique_ptr<Device> Create(Window::Handle window, const PresentParameters& parameters,
                                          std::string& error);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Window::Handle GetWindow() const { return myWindow; }
    int GetBackBufferWidth() const { return myWidth; }
    int GetBackBufferHeight() const { return myHeight; }

    void SetRenderState(State state, std::uint32_t value);
    std::uint32_t GetRenderState(State state) const { return myStates[static_cast<int>(state)]; }
    const std::array<std::uint32_t, static_cast<int>(State::Count)>& GetRenderStates() const
    {
        return myStates;
    }
    void SetRenderStates(const std::array<std::uint32_t, static_cast<int>(State::Count)>& states)
    {
        myStates = states;
    }
    void SetTransform(TransformKind kind, const Matrix4& m);
    const Matrix4& GetTransform(TransformKind kind) const;
    void SetMaterialDiffuse(const Float4& colour) { myMaterialDiffuse = colour; }
    void SetTexture(int stage, BaseTexture* texture);
    BaseTexture* GetTexture(int stage) const { return stage == 0 ? myTexture0 : nullptr; }
    void SetLinearFilter(bool linear) { myLinearFilter = linear; }
    bool GetLinearFilter() const { return myLinearFilter; }

    void SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return myViewport; }
    Surface* GetRenderTarget() { return myColourTarget; }
    Surface* GetDepthStencilSurface() { return myDepthTarget; }
    Surface* GetBackBuffer() { return &myBackColour; }
    // False when the surface cannot be drawn into.
    bool SetRenderTarget(Surface* surface);
    bool SetDepthStencilSurface(Surface* surface);

    // Clears the viewport's rectangle of the targets. The clear is kept until the next draw,
    // read, present or change of target, so that a clear of the same buffers over all of its
    // rectangle (the desktop's, then a camera's over the whole of it) does the work once.
    void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil);
    void BeginScene() { myInScene = true; }
    void EndScene() { myInScene = false; }
    bool InScene() const { return myInScene; }
    // Shows the back buffer in the window; offscreen it stays in the back buffer.
    void Present();

    void SetVertexDeclaration(VertexDeclaration* declaration) { myDeclaration = declaration; }
    void SetFvf(std::uint32_t fvf) { myDeclaration = VertexDeclaration::FromFvf(fvf); }
    VertexDeclaration* GetVertexDeclaration() const { return myDeclaration; }

    // Screen-space drawing from memory: vertices of the current declaration.
    void DrawUserPrimitives(bool strip, int primitiveCount, const void* vertices, int stride);
    void DrawScreenLines(const std::vector<float>& xy, std::uint32_t argb, float width);
    // Indexed triangles from GPU buffers (a mesh's), in the current declaration: indexCount
    // indices from the firstIndex-th on.
    void DrawIndexedTriangles(unsigned int vertexArray, unsigned int vertexBuffer, unsigned int indexBuffer,
                              VertexDeclaration* declaration, int indexCount, int firstIndex = 0);

    // The pass whose program draws, set by Effect::BeginPass and cleared by Effect::End.
    void SetActiveEffect(Effect* effect) { myActiveEffect = effect; }
    Effect* GetActiveEffect() const { return myActiveEffect; }

    // Rows top first, four bytes red, green, blue, alpha each.
    std::vector<std::uint8_t> ReadBackBuffer(int& width, int& height);
    // The picture last presented, as ReadBackBuffer gives it.
    std::vector<std::uint8_t> ReadFrontBuffer(int& width, int& height);
    // Texels of a colour target, top row first, red, green, blue, alpha.
    std::vector<std::uint8_t> ReadTarget(Texture* target);

    // Draw calls since the counter was last reset.
    int GetDrawCount() const { return myDrawCount; }
    void ResetDrawCount() { myDrawCount = 0; }

    // Counts the devices made in the process: GPU objects of an earlier one are gone.
    static unsigned int GetGeneration();

private:
    Device() = default;
    bool MakeContext(Window::Handle window, std::string& error);
    void MakeBackBuffer();
    void BindTargets();
    void ApplyStates(bool screenSpace);
    void BindVertexLayout(VertexDeclaration* declaration);
    void FlushClear();
    void UseFixedProgram(VertexDeclaration* declaration);

    Window::Handle myWindow = nullptr;
    void* mySdlContext = nullptr;
    void* myEglDisplay = nullptr;
    void* myEglContext = nullptr;
    bool myVsync = false;
    int myWidth = 0;
    int myHeight = 0;
    unsigned int myFramebuffer = 0;
    unsigned int myTargetFramebuffer = 0;
    unsigned int myColourBuffer = 0;
    unsigned int myFrontFramebuffer = 0;
    unsigned int myFrontBuffer = 0;
    unsigned int myDepthBuffer = 0;
    unsigned int myUserArray = 0;
    unsigned int myUserBuffer = 0;
    unsigned int myFixedProgram = 0;
    Surface myBackColour{nullptr, false};
    Surface myBackDepth{nullptr, true};
    Surface* myColourTarget = &myBackColour;
    Surface* myDepthTarget = &myBackDepth;
    std::array<std::uint32_t, static_cast<int>(State::Count)> myStates{};
    Matrix4 myWorld = Identity();
    Matrix4 myView = Identity();
    Matrix4 myProjection = Identity();
    Float4 myMaterialDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    BaseTexture* myTexture0 = nullptr;
    bool myLinearFilter = false;
    Viewport myViewport;
    VertexDeclaration* myDeclaration = nullptr;
    Effect* myActiveEffect = nullptr;
    bool myInScene = false;
    int myDrawCount = 0;
    struct PendingClear
    {
        std::uint32_t flags = 0; // none pending
        std::uint32_t argb = 0;
        float z = 1.0f;
        std::uint32_t stencil = 0;
        Viewport area;
        Surface* colour = nullptr;
        Surface* depth = nullptr;
    };
    PendingClear myPendingClear;
};

// The device that Device::Create made last, while it lives.
Device* GetDevice();
} // namespace Gpu
