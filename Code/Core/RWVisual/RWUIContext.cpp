/*
 * Draws quads, lines and 3D scenes into a window-sized frame buffer and shows it. The first quad
 * or line opens an update on the context's own camera and swaps in the 2D render states; later
 * ones reuse it while myDrawing2D is set. Rendering a scene closes that update and draws through
 * the scene's camera into a part of the same buffers, and the next quad opens a new one.
 * Presenting closes what is open before the buffer is shown. BeginFrame marks a clear as pending,
 * and later steps carry it out when they need it.
 */
#include "Core/RWVisual/RWUIContext.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/RaisedAt.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"

#include <cmath>
#include <cstdint>

namespace
{
using namespace RenderKit;

// The states the 2D drawing sets, in the order they are saved and restored.
struct SavedState
{
    int state;
    std::uintptr_t value2D;
};
// The row index ties this table to myPreviousStates, so the rows and kSavedStateCount must change
// together: with a larger count the extra rows would be zero-filled, and state 0 would be saved
// and set as well.
constexpr SavedState kSavedStates[RWUIContext::kSavedStateCount] = {
    {kStateTextureAddress, kAddressWrap},
    {kStateZTestEnable, 0},
    {kStateZWriteEnable, 0},
    {kStateTexturePerspective, 0},
    {kStateTextureFilter, kFilterLinear},
    {kStateShadeMode, 1},
    {kStateSrcBlend, kBlendSrcAlpha},
    {kStateDestBlend, kBlendInvSrcAlpha},
    {kStateVertexAlphaEnable, 1},
    {kStateFogEnable, 0},
    {kStateCullMode, kCullNone},
    {kStateStencilEnable, 0},
};

constexpr int kFogTableLinear = 3;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Offsets of quads and lines, fixed at the first use of each from "pixel_offset".
float PixelOffset()
{
    // Without a config value the result is 0.5 - 1 = -0.5, half a pixel up and left of the whole
    // coordinate.
    double offset = 0.5;
    if (Config::ourCurrentInterface)
        if (const VariantMap::Variant* variant = Config::ourCurrentInterface->GetVariable("pixel_offset"))
            variant->GetValue(offset);
    return static_cast<float>(offset) - 1.0f;
}

float QuadOffset()
{
    static const float ourOffset = PixelOffset();
    return ourOffset;
}

float LineOffset()
{
    static const float ourOffset = PixelOffset();
    return ourOffset;
}

float Snap(float c, float add, float offset)
{
    // Adding 0.5 before the truncation rounds a non-negative coordinate to the nearest pixel: with
    // an offset of -0.5, 10.3 becomes 10 and then 9.5, while 10.6 becomes 11 and then 10.5.
    return std::trunc(c + add) + offset;
}

std::uint32_t FloatWord(float value)
{
    return static_cast<std::uint32_t>(FloatBits(value));
}
} // namespace

RWUIContext::RWUIContext(Window::Handle window) : myWindow(window)
{
    int width = 0;
    int height = 0;
    ClientSize(width, height);
    CreateBuffers();
    myCamera = CameraCreate();
    if (!myCamera)
        ThrowRaisedAt(__FILE__, __LINE__, "Failed to create camera");
    CameraSetFrame(myCamera, FrameCreate());
    CameraSetRaster(myCamera, myFrameBuffer);
    CameraSetZRaster(myCamera, myZBuffer);
    UIClipStack::PushOffset(this, 0.0f, 0.0f);
    UIClipStack::PushArea(this, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    SetDeviceRenderState(kDeviceFillMode, kDeviceFillSolid);
}

RWUIContext::~RWUIContext()
{
    // An update left open by the last quad or line is ended while its camera still exists.
    if (myDrawing2D)
        CameraEndUpdate(myCamera);
    if (myCamera)
    {
        FrameDestroy(myCamera->frame);
        CameraDestroy(myCamera);
    }
    RasterDestroy(myFrameBuffer);
    RasterDestroy(myZBuffer);
}

void RWUIContext::ClientSize(int& width, int& height) const
{
    width = kDefaultWidth;
    height = kDefaultHeight;
    if (myWindow)
        Window::GetClientSize(myWindow, width, height);
}

// Overwrites both pointers without freeing what they held, so a caller must have destroyed the old
// rasters first, as Resize does.
void RWUIContext::CreateBuffers()
{
    int width = 0;
    int height = 0;
    ClientSize(width, height);
    myFrameBuffer = RasterCreate(width, height, 0, RasterType::Camera);
    if (!myFrameBuffer)
        ThrowRaisedAt(__FILE__, __LINE__, "Failed to frame buffer");
    myZBuffer = RasterCreate(width, height, 0, RasterType::ZBuffer);
    if (!myZBuffer)
        ThrowRaisedAt(__FILE__, __LINE__, "Failed to create z buffer");
}

void RWUIContext::SaveRenderStates()
{
    for (int i = 0; i < kSavedStateCount; i++)
        RenderStateGet(kSavedStates[i].state, myPreviousStates[i]);
}

void RWUIContext::RestoreRenderStates()
{
    for (int i = 0; i < kSavedStateCount; i++)
        RenderStateSet(kSavedStates[i].state, myPreviousStates[i]);
}

// Returns at once when the update is already open, so each quad and line can call it. The states
// are saved before the 2D values are written, or RestoreRenderStates would give back the 2D
// values. If the camera refuses the update, BadCamera leaves with myDrawing2D still false and no
// 2D state written.
void RWUIContext::Begin2D()
{
    if (myDrawing2D)
        return;
    ClearFrameIfPending();
    SaveRenderStates();
    if (!CameraBeginUpdate(myCamera))
        throw BadCamera();
    for (const SavedState& saved : kSavedStates)
        RenderStateSet(saved.state, saved.value2D);
    myDrawing2D = true;
}

void RWUIContext::DrawQuad(const UIQuad& quad)
{
    Begin2D();
    RenderKit::Texture* texture = quad.myTexture.PeekRenderWareTexture();
    SetTextureRaster(texture ? TextureGetRaster(texture) : nullptr);
    VisibleQuad visible;
    if (!ClipQuad(*this, quad, visible))
        return;
    const float offset = QuadOffset();
    const float l = Snap(visible.left, 0.5f, offset);
    const float t = Snap(visible.top, 0.5f, offset);
    const float r = Snap(visible.right, 0.5f, offset);
    const float b = Snap(visible.bottom, 0.5f, offset);
    Im2DVertex strip[4];
    // Strip order is left top, left bottom, right top, right bottom. Depth, rhw and colour come
    // from myVertices by the same index, so the quad must hold its corners in this order;
    // positions and texture coordinates come from the clipped rectangle.
    const float corners[4][4] = {{l, t, visible.u0, visible.v0},
                                 {l, b, visible.u0, visible.v1},
                                 {r, t, visible.u1, visible.v0},
                                 {r, b, visible.u1, visible.v1}};
    for (int i = 0; i < 4; i++)
        strip[i] = {corners[i][0],
                    corners[i][1],
                    quad.myVertices[i].z,
                    quad.myVertices[i].rhw,
                    quad.myVertices[i].colour,
                    corners[i][2],
                    corners[i][3]};
    float colour[4];
    quad.GetColour(colour);
    // A negative alpha inverts what lies behind the quad.
    const bool invert = colour[3] < 0.0f;
    if (invert)
    {
        // With these factors the result is (source + behind) * (1 - behind), so a white quad turns
        // black into white and white into black.
        RenderStateSet(kStateSrcBlend, kBlendInvDestColour);
        RenderStateSet(kStateDestBlend, kBlendInvDestColour);
    }
    Im2DRenderPrimitive(kPrimitiveTriStrip, strip, 4);
    if (invert)
    {
        // Begin2D does not set the states again while the update is open, so the usual blend must
        // be put back here for the next quad.
        RenderStateSet(kStateSrcBlend, kBlendSrcAlpha);
        RenderStateSet(kStateDestBlend, kBlendInvSrcAlpha);
    }
}

void RWUIContext::DrawLine(const UIPoint& from, const UIPoint& to, const float (&colour)[4], float width)
{
    Begin2D();
    SetTextureRaster(nullptr);
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line without direction has no side to widen it to; it draws nothing.
    if (length <= 0.0f)
        return;
    // (px, py) is the line's direction turned by a quarter and scaled to half the width. From (0,
    // 0) to (10, 0) with width 2, k is 0.1 and the side vector is (0, 1), so the strip spans y
    // from -1 to 1 before snapping.
    const float k = width * 0.5f / length;
    const float px = -dy * k;
    const float py = dx * k;
    const std::uint32_t packed = PackColour(colour[0], colour[1], colour[2], colour[3]);
    const float offset = LineOffset();
    const float points[4][2] = {{to.x + px, to.y + py},
                                {from.x + px, from.y + py},
                                {to.x - px, to.y - py},
                                {from.x - px, from.y - py}};
    Im2DVertex strip[4];
    for (int i = 0; i < 4; i++)
        strip[i] = {
            Snap(points[i][0], 0.5f, offset), Snap(points[i][1], 1.0f, offset), 0.0f, 1.0f, packed, 0, 0};
    Im2DRenderPrimitive(kPrimitiveTriStrip, strip, 4);
}

void RWUIContext::RenderScene(UICamera* uiCamera)
{
    auto* camera = dynamic_cast<RWUICamera*>(uiCamera);
    // The 2D update ends before the scene camera's begins. myDrawing2D stays set for now, because
    // the code below uses it to tell whether saved states have to be put back.
    if (myDrawing2D)
        CameraEndUpdate(myCamera);
    if (camera)
    {
        RenderKit::Camera* kitCamera = camera->GetKitCamera();
        const UIRect& area = camera->GetArea();
        // A script may give a camera any area, infinite or NaN among them; the raster takes
        // whole pixels.
        const Rect rectangle{
            TruncateClamped(area.x, INT32_MIN, INT32_MAX), TruncateClamped(area.y, INT32_MIN, INT32_MAX),
            TruncateClamped(area.width, 0, INT32_MAX), TruncateClamped(area.height, 0, INT32_MAX)};
        RasterSubRaster(kitCamera->raster, myFrameBuffer, rectangle);
        RasterSubRaster(kitCamera->zRaster, myZBuffer, rectangle);
        const Colour& background = camera->GetBackground();
        const RGBA clear{
            static_cast<std::uint8_t>(TruncateClamped(background.r * 255.0f, INT32_MIN, INT32_MAX)),
            static_cast<std::uint8_t>(TruncateClamped(background.g * 255.0f, INT32_MIN, INT32_MAX)),
            static_cast<std::uint8_t>(TruncateClamped(background.b * 255.0f, INT32_MIN, INT32_MAX)), 1};
        // A background alpha of 0 keeps the image already drawn under this camera and clears depth
        // alone.
        const bool clearsImage = background.a != 0.0f;
        // True when the camera's own clear overwrites the whole frame, as an area of 0, 0, 800,
        // 600 does in an 800 x 600 buffer; the frame's clear is then not needed.
        const bool coversFrame = clearsImage && rectangle.x <= 0 && rectangle.y <= 0 &&
                                 std::int64_t{rectangle.x} + rectangle.w >= RasterGetWidth(myFrameBuffer) &&
                                 std::int64_t{rectangle.y} + rectangle.h >= RasterGetHeight(myFrameBuffer);
        // A camera that covers part of the frame needs the frame's clear first; done later, it
        // would wipe what the camera drew.
        if (!coversFrame)
            ClearFrameIfPending();
        if (CameraClear(kitCamera, clear, clearsImage ? (kClearImage | kClearZ) : kClearZ) && coversFrame)
            myFrameClearPending = false;
        // A clear that failed leaves the frame's to be done, as before the camera's.
        ClearFrameIfPending();
        // The camera joins its scene's main world (made on first need) while it draws.
        camera->GetScene()->GetWorld();
        if (CameraBeginUpdate(kitCamera))
        {
            const bool wireframe = GetConfigBool("wireframe", false);
            // The scene starts from the states in force before the first quad, not from the 2D
            // ones with the depth test off.
            if (myDrawing2D)
                RestoreRenderStates();
            if (wireframe)
                SetDeviceRenderState(kDeviceFillMode, kDeviceFillWireframe);
            if (GetConfigBool("vertex_colours_disable", false))
                SetDeviceRenderState(kDeviceColourVertex, 0);
            if (camera->GetFogMode() == 0)
                SetDeviceRenderState(kDeviceFogEnable, 0);
            else
            {
                const Colour& fog = camera->GetFogColour();
                SetDeviceRenderState(kDeviceFogEnable, 1);
                SetDeviceRenderState(kDeviceRangeFog, 1);
                // Packed as opaque ARGB: a fog of 1.0, 0.5, 0.0 gives 0xFFFF7F00, since 127.5
                // truncates to 127.
                RenderStateSet(kStateFogColour, 0xFF000000u |
                                                    (static_cast<std::uint32_t>(fog.r * 255.0f) << 16) |
                                                    (static_cast<std::uint32_t>(fog.g * 255.0f) << 8) |
                                                    static_cast<std::uint32_t>(fog.b * 255.0f));
                RenderStateSet(kStateFogDensity, FloatBits(camera->GetFogDensity()));
                SetDeviceRenderState(kDeviceFogTableMode, kFogTableLinear);
                SetDeviceRenderState(kDeviceFogStart, FloatWord(camera->GetFogStart()));
                SetDeviceRenderState(kDeviceFogEnd, FloatWord(camera->GetFogEnd()));
            }
            Scene* scene = camera->GetScene();
            try
            {
                scene->Render(camera, GetConfigBool("show_invisible", false),
                              GetConfigBool("show_shadows", true));
            }
            catch (...)
            {
                // The next frame must find no camera update left open.
                CameraEndUpdate(kitCamera);
                SetDeviceRenderState(kDeviceFillMode, kDeviceFillSolid);
                SetDeviceRenderState(kDeviceFogEnable, 0);
                myDrawing2D = false;
                throw;
            }
            if (wireframe)
                SetDeviceRenderState(kDeviceFillMode, kDeviceFillSolid);
            CameraEndUpdate(kitCamera);
            // This pass opens its own update on the same camera, so the scene's update has to be
            // closed first. Neither image nor depth is cleared in between.
            RenderSecondWorld(kitCamera, *scene, wireframe);
        }
    }
    SetDeviceRenderState(kDeviceFogEnable, 0);
    // With the flag down, the next quad or line opens a new update and saves the states afresh.
    myDrawing2D = false;
}

void RWUIContext::RenderSecondWorld(RenderKit::Camera* kitCamera, Scene& scene, bool wireframe)
{
    RenderKit::World* world = scene.GetSecondWorld();
    if (!world || !CameraBeginUpdate(kitCamera))
        return;
    RenderStateSet(kStateZWriteEnable, 0);
    if (wireframe)
        SetDeviceRenderState(kDeviceFillMode, kDeviceFillWireframe);
    world->Render();
    SetDeviceRenderState(kDeviceFillMode, kDeviceFillSolid);
    RenderStateSet(kStateZWriteEnable, 1);
    CameraEndUpdate(kitCamera);
}

void RWUIContext::BeginFrame()
{
    // Nothing is cleared yet; that waits for Begin2D, RenderScene, GetFrameBuffer or Present,
    // whichever comes first.
    myFrameClearPending = true;
}

void RWUIContext::ClearFrameIfPending()
{
    if (!myFrameClearPending)
        return;
    myFrameClearPending = false;
    Raster* previous = RasterSetCurrent(myFrameBuffer);
    RasterClear(RasterColourToPixel(myFrameBuffer, {0, 0, 255, 255}));
    RasterSetCurrent(previous);
}

RenderKit::Raster* RWUIContext::GetFrameBuffer()
{
    ClearFrameIfPending();
    return myFrameBuffer;
}

void RWUIContext::Present()
{
    // A frame in which nothing was drawn still gets its clear, so the last frame's image is not
    // shown again.
    ClearFrameIfPending();
    if (myDrawing2D)
    {
        RestoreRenderStates();
        CameraEndUpdate(myCamera);
        myDrawing2D = false;
    }
    const bool vsync = GetConfigBool("v_sync", true);
    RasterShowRaster(myFrameBuffer, myWindow, vsync ? 1 : 0);
    if (ourSyncInterface)
        ourSyncInterface->Sync();
}

void RWUIContext::Resize()
{
    RasterDestroy(myFrameBuffer);
    RasterDestroy(myZBuffer);
    // CreateBuffers can throw, and these members must not be left pointing at destroyed rasters,
    // which the destructor would destroy again.
    myFrameBuffer = nullptr;
    myZBuffer = nullptr;
    CreateBuffers();
    CameraSetRaster(myCamera, myFrameBuffer);
    CameraSetZRaster(myCamera, myZBuffer);
    int width = 0;
    int height = 0;
    ClientSize(width, height);
    UIClipStack::SetScreenArea(this, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
}
