/*
 * Drives a kit camera for the UI: places it, renders its scene, draws 3D lines over the picture
 * and turns that picture into text. The matrix of the camera's frame is the one store of position
 * and orientation; the setters write its rows and then call FrameUpdateObjects, and the getters
 * read it back. Draw lets the context render the scene, then clips each stored line to the view
 * frustum and projects it with GetScreenPoint. UpdateFromInput reads the placement, changes it by
 * keys and mouse and writes it back. GetImageAsString draws afresh before EncodeRaster reads the
 * pixels.
 */
#include "Core/RWVisual/RWUICamera.h"

#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/Raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using RenderKit::V3d;

constexpr float kNearClip = 0.1f;
constexpr float kFarClip = 1000.0f;
const float kHalfPi = std::numbers::pi_v<float> * 0.5f;

// Fly-control key codes of the key-state table.
constexpr int kKeyLeftShift = 0x2A;
constexpr int kKeyW = 0x11;
constexpr int kKeyS = 0x1F;
constexpr int kKeyA = 0x1E;
constexpr int kKeyD = 0x20;
constexpr int kKeyLeft = 0xCB;
constexpr int kKeyRight = 0xCD;
constexpr int kKeyUp = 0xC8;
constexpr int kKeyDown = 0xD0;
// Radians for each unit of mouse movement: 100 units turn the view by 0.2.
constexpr float kMouseTurn = 0.002f;

V3d ToKit(const Vector& v)
{
    return {v.x, v.y, v.z};
}

Vector FromKit(const V3d& v)
{
    return {v.x, v.y, v.z};
}

// The caller passes its line, as __LINE__ written in here would give this helper's own.
[[noreturn]] void Fail(int line, const char* what)
{
    ThrowException("Exception raised in file '%s', line %d: %s", "Code/Core/RWVisual/RWUICamera", line, what);
}

bool Negative(float value)
{
    // Tests the sign bit, so negative zero counts as negative too, unlike in a comparison with
    // zero.
    return std::signbit(value);
}

void HexByte(std::string& out, unsigned int value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Only the low eight bits are written, high digit first: 0x1F and 0x11F both give "1F".
    out.push_back(kDigits[(value >> 4) & 15]);
    out.push_back(kDigits[value & 15]);
}
} // namespace

RWUICamera::RWUICamera(UIObject* parent, const UIRect& area) : UICamera(parent, area)
{
    // A constructor that throws gets no destructor call, so what was made so far is released in
    // the handler.
    try
    {
        myCamera = RenderKit::CameraCreate();
        if (!myCamera)
            Fail(__LINE__, "Failed to create camera");
        RenderKit::CameraSetFrame(myCamera, RenderKit::FrameCreate());
        myScene = Scene::GetActive();
        // Each raster goes to the camera as soon as it is made, so that Destroy can find it if a
        // later step throws.
        RenderKit::Raster* raster = RenderKit::RasterCreate(0, 0, 0, RenderKit::RasterType::Camera);
        if (!raster)
            Fail(__LINE__, "Failed to create frame buffer");
        RenderKit::CameraSetRaster(myCamera, raster);
        RenderKit::Raster* zRaster = RenderKit::RasterCreate(0, 0, 0, RenderKit::RasterType::ZBuffer);
        if (!zRaster)
            Fail(__LINE__, "Failed to create z buffer");
        RenderKit::CameraSetZRaster(myCamera, zRaster);
        RenderKit::CameraSetNearClipPlane(myCamera, kNearClip);
        RenderKit::CameraSetFarClipPlane(myCamera, kFarClip);
        myScene->AddCamera(myCamera);
        SetFocalLength(1.0f);
    }
    catch (...)
    {
        Destroy();
        throw;
    }
}

RWUICamera::~RWUICamera()
{
    Destroy();
}

void RWUICamera::Destroy()
{
    // There is nothing to release when the camera itself could not be made or an earlier call has
    // already run.
    if (!myCamera)
        return;
    // The frame and rasters are reached through the camera, so the camera goes last.
    RenderKit::FrameDestroy(myCamera->frame);
    RenderKit::RasterDestroy(myCamera->raster);
    RenderKit::RasterDestroy(myCamera->zRaster);
    RenderKit::CameraDestroy(myCamera);
    myCamera = nullptr;
}

void RWUICamera::Draw(UIContext* context)
{
    // The scene is rendered first so that the lines land on top of it.
    context->RenderScene(this);
    RenderKit::Plane planes[RenderKit::kFrustumPlaneCount];
    RenderKit::CameraGetFrustumPlanes(myCamera, planes);
    for (const CameraLine& line : myLines)
    {
        V3d start = ToKit(line.myStart);
        V3d end = ToKit(line.myEnd);
        bool dropped = false;
        for (const RenderKit::Plane& plane : planes)
        {
            // How far each end lies inside the plane; negative means outside.
            const float a = plane.distance - RenderKit::Dot(plane.normal, start);
            const float b = plane.distance - RenderKit::Dot(plane.normal, end);
            // With both ends outside one plane no part of the line can be in view.
            if (Negative(a) && Negative(b))
            {
                dropped = true;
                break;
            }
            // The outside end moves along the line onto the plane, and the next plane works on the
            // shortened line. With a = -1 and b = 3 the factor is -0.25, so the start moves a
            // quarter of the way to the end.
            if (Negative(a))
                start = start - (end - start) * (a / (b - a));
            else if (Negative(b))
                end = end - (end - start) * (b / (b - a));
        }
        if (dropped)
            continue;
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        // Projecting has to wait for the clipping: an end behind the camera has a negative depth
        // and would come out mirrored.
        GetScreenPoint(FromKit(start), x0, y0);
        GetScreenPoint(FromKit(end), x1, y1);
        const float colour[4] = {line.myColour.r, line.myColour.g, line.myColour.b, line.myColour.a};
        // Screen points count from the corner of the camera's area, so that corner is added for
        // the context.
        context->DrawLine({x0 + myArea.x, y0 + myArea.y}, {x1 + myArea.x, y1 + myArea.y}, colour,
                          line.myWidth);
    }
}

void RWUICamera::SetLocation(const Vector& position, const Quatn& orientation)
{
    Matrix rotation;
    rotation.SetRotation(orientation);
    RenderKit::Matrix* m = RenderKit::FrameGetMatrix(myCamera->frame);
    // The rotation's rows are the camera's axes in the world: right, up and viewing direction.
    m->right = {rotation.m[0][0], rotation.m[0][1], rotation.m[0][2]};
    m->up = {rotation.m[1][0], rotation.m[1][1], rotation.m[1][2]};
    m->at = {rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]};
    m->pos = ToKit(position);
    RenderKit::FrameUpdateObjects(myCamera->frame);
}

void RWUICamera::GetLocation(Vector& position, Quatn& orientation)
{
    position = GetPosition();
    orientation = GetOrientation();
}

Vector RWUICamera::GetPosition()
{
    return FromKit(RenderKit::FrameGetMatrix(myCamera->frame)->pos);
}

void RWUICamera::SetPosition(const Vector& position)
{
    RenderKit::FrameGetMatrix(myCamera->frame)->pos = ToKit(position);
    RenderKit::FrameUpdateObjects(myCamera->frame);
}

Quatn RWUICamera::GetOrientation()
{
    return Quatn(GetTransform());
}

void RWUICamera::SetOrientation(const Quatn& orientation)
{
    // SetLocation writes both parts, so the present position is passed back in to keep it.
    SetLocation(GetPosition(), orientation);
}

void RWUICamera::SetTransform(const Matrix& transform)
{
    RenderKit::Matrix* m = RenderKit::FrameGetMatrix(myCamera->frame);
    V3d* rows[4] = {&m->right, &m->up, &m->at, &m->pos};
    // The fourth column is dropped, and scale or skew in the rows goes into the frame unchanged.
    for (int r = 0; r < 4; r++)
        *rows[r] = {transform.m[r][0], transform.m[r][1], transform.m[r][2]};
    RenderKit::FrameUpdateObjects(myCamera->frame);
}

Matrix RWUICamera::GetTransform()
{
    const RenderKit::Matrix* m = RenderKit::FrameGetMatrix(myCamera->frame);
    const V3d* rows[4] = {&m->right, &m->up, &m->at, &m->pos};
    Matrix result;
    for (int r = 0; r < 4; r++)
    {
        result.m[r][0] = rows[r]->x;
        result.m[r][1] = rows[r]->y;
        result.m[r][2] = rows[r]->z;
        // The frame's rows have three values each, so the fourth column is filled in as 0, 0, 0,
        // 1.
        result.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return result;
}

void RWUICamera::SetFocalLength(float f)
{
    const float w = myArea.width;
    const float h = myArea.height;
    // The shorter side gets f and the longer one is stretched by the area's shape, so pictures are
    // not distorted: f = 1 in a 640 by 480 area gives a window of 1.333 by 1. A larger f makes the
    // window, and so the view, wider.
    const RenderKit::V2d window = h >= w ? RenderKit::V2d{f, f * h / w} : RenderKit::V2d{f * w / h, f};
    RenderKit::CameraSetViewWindow(myCamera, window);
}

void RWUICamera::SetViewAngles(float horizontal, float vertical)
{
    // Takes full angles in radians, while the window holds half extents at depth 1: an angle of pi
    // / 2 gives tan(pi / 4) = 1. The area's shape plays no part, so the caller has to match the
    // angles to it.
    RenderKit::CameraSetViewWindow(myCamera, {std::tan(horizontal / 2.0f), std::tan(vertical / 2.0f)});
}

void RWUICamera::SetViewOffset(float x, float y)
{
    RenderKit::CameraSetViewOffset(myCamera, {x, y});
}

void RWUICamera::GetRay(float x, float y, Vector& start, Vector& end)
{
    const RenderKit::Line line = RenderKit::CameraCalcPixelRay(myCamera, {x, y});
    start = FromKit(line.start);
    end = FromKit(line.end);
}

void RWUICamera::GetScreenPoint(const Vector& point, float& x, float& y)
{
    RenderKit::Matrix inverse;
    // The inverse of the frame's matrix takes the world point into camera space, where z is the
    // depth.
    RenderKit::Invert(*RenderKit::FrameGetMatrix(myCamera->frame), inverse);
    const V3d p = RenderKit::TransformPoint(ToKit(point), inverse);
    // A point at depth zero has no projection; skipping the division keeps the result finite.
    const float sx = p.z != 0.0f ? p.x / p.z : p.x;
    const float sy = p.z != 0.0f ? p.y / p.z : p.y;
    const RenderKit::V2d window = myCamera->viewWindow;
    // The camera's right axis points to the left of the screen, hence the minus. In a 640 by 480
    // area with a window of 1.333 by 1, the camera-space point (1, 0, 2) gives sx = 0.5 and lands
    // at x = 200, y = 240.
    x = (0.5f - 0.5f * sx / window.x) * myArea.width;
    y = (0.5f - 0.5f * sy / window.y) * myArea.height;
}

void RWUICamera::SetClipPlanes(float nearPlane, float farPlane)
{
    RenderKit::CameraSetNearClipPlane(myCamera, nearPlane);
    RenderKit::CameraSetFarClipPlane(myCamera, farPlane);
}

void RWUICamera::SetFog(int mode, float start, float end, float density, const Colour& colour)
{
    // The values are only kept here, to be read through the getters; the kit camera is not
    // touched.
    myFogMode = mode;
    myFogStart = start;
    myFogEnd = end;
    myFogDensity = density;
    myFogColour = colour;
}

void RWUICamera::SetTarget(const Vector& target, const Vector& up)
{
    RenderKit::Matrix* m = RenderKit::FrameGetMatrix(myCamera->frame);
    // Aims from the present position, so the camera has to be placed before this call, and
    // somewhere other than the target.
    const V3d d = RenderKit::Normalised(ToKit(target) - m->pos);
    // The up vector must not be parallel to the viewing direction, as their cross product would
    // then have no length to normalise. It need not be at right angles: the true up is worked out
    // from the other two axes.
    const V3d r = RenderKit::Normalised(RenderKit::Cross(ToKit(up), d));
    const V3d u = RenderKit::Normalised(RenderKit::Cross(d, r));
    m->right = r;
    m->up = u;
    m->at = d;
    RenderKit::FrameUpdateObjects(myCamera->frame);
}

Vector RWUICamera::GetHeading()
{
    Vector at(0.0f, 0.0f, 1.0f);
    at.Rotate(GetOrientation());
    return at;
}

void RWUICamera::UpdateFromInput()
{
    const Quatn q = GetOrientation();
    Vector right(1.0f, 0.0f, 0.0f);
    right.Rotate(q);
    Vector forward(0.0f, 0.0f, 1.0f);
    forward.Rotate(q);
    // Yaw is taken from the right axis because that stays level when the camera looks straight up
    // or down, where the forward axis has no horizontal part left. Only yaw and pitch are read, so
    // any roll is lost.
    float yaw = std::atan2(-right.z, right.x);
    // Looking up is a negative pitch: a forward y of 0.5 gives about -0.52. Rounding can push y
    // just past 1, where asin has no answer, so those cases are set to a quarter turn.
    float pitch = forward.y > 1.0f ? -kHalfPi : forward.y < -1.0f ? kHalfPi : -std::asin(forward.y);
    Vector position = GetPosition();
    const bool fast = IsUIKeyDown(kKeyLeftShift);
    // Steps are per call and not per second, so the speed follows how often this is called.
    const float move = fast ? 0.5f : 0.05f;
    const float turn = fast ? 0.4f : 0.1f;
    if (IsUIKeyDown(kKeyW))
        position = position + forward * move;
    if (IsUIKeyDown(kKeyS))
        position = position - forward * move;
    // Adding the right axis moves left on the screen, as GetScreenPoint mirrors x.
    if (IsUIKeyDown(kKeyA))
        position = position + right * move;
    if (IsUIKeyDown(kKeyD))
        position = position - right * move;
    if (IsUIKeyDown(kKeyLeft))
        yaw += turn;
    if (IsUIKeyDown(kKeyRight))
        yaw -= turn;
    if (IsUIKeyDown(kKeyUp))
        pitch -= turn;
    if (IsUIKeyDown(kKeyDown))
        pitch += turn;
    yaw -= static_cast<float>(GetUIMouseDeltaX()) * kMouseTurn;
    pitch += static_cast<float>(GetUIMouseDeltaY()) * kMouseTurn;
    // Stopping at straight up and straight down keeps the view from tipping over backwards.
    pitch = std::clamp(pitch, -kHalfPi, kHalfPi);
    Quatn yawTurn;
    yawTurn.FromAxisAngle(Vector(0.0f, 1.0f, 0.0f), yaw);
    Quatn pitchTurn;
    pitchTurn.FromAxisAngle(Vector(1.0f, 0.0f, 0.0f), pitch);
    // The pitch turn first, then the yaw turn about the world's up axis.
    SetOrientation(pitchTurn * yawTurn);
    // SetOrientation wrote back the old position, so the moved one is stored separately.
    SetPosition(position);
}

void RWUICamera::AddLine(const Vector& start, const Vector& end, const Colour& colour, float width)
{
    // Lines are drawn by every Draw until ClearLines removes them.
    myLines.push_back({start, end, colour, width});
}

std::string RWUICamera::GetImageAsString()
{
    // Needs an active desktop, as the pointer is used unchecked.
    UIDesktop* desktop = UIDesktop::GetActive();
    desktop->Render();
    // This camera is drawn again after the whole desktop, so that its view goes over what the
    // desktop drew there.
    Draw(desktop->GetContext());
    desktop->GetContext()->Present();
    return EncodeRaster(myCamera->raster);
}

std::string RWUICamera::EncodeRaster(RenderKit::Raster* raster)
{
    std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockRead);
    if (!pixels)
        return std::string();
    const int depth = RenderKit::RasterGetDepth(raster);
    // Only whole-byte pixels of one to four bytes can be read; the raster is unlocked on this way
    // out too.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
    {
        RenderKit::RasterUnlock(raster);
        return std::string();
    }
    const int bytes = depth / 8;
    const int width = RenderKit::RasterGetWidth(raster);
    const int height = RenderKit::RasterGetHeight(raster);
    const int stride = RenderKit::RasterGetStride(raster);
    const RenderKit::PixelFormat format = RenderKit::RasterGetFormat(raster);
    std::string text;
    // Six digits for each pixel and 16 for the header of eight bytes.
    text.reserve(static_cast<std::size_t>(width) * height * 6 + 16);
    for (unsigned int value : {8u, 8u, 8u, 0u})
        HexByte(text, value);
    // Sizes are written high byte first: a width of 640 is 2 * 256 + 128 and gives "0280".
    HexByte(text, static_cast<unsigned int>(width / 256));
    HexByte(text, static_cast<unsigned int>(width % 256));
    HexByte(text, static_cast<unsigned int>(height / 256));
    HexByte(text, static_cast<unsigned int>(height % 256));
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++)
        {
            // Rows are stepped by the stride, which can be longer than the pixels of a row.
            const std::uint8_t* p = pixels + row * stride + column * bytes;
            std::uint32_t v = 0;
            // The first byte in memory ends up lowest, so the bytes 00 F8 make 0xF800.
            for (int i = bytes - 1; i >= 0; i--)
                v = (v << 8) | p[i];
            // Each channel's fraction of its range, times 256.
            auto channel = [v](int shift, int bits)
            { return ((v >> shift) & ((1u << bits) - 1)) << (8 - bits); };
            unsigned int r = 0;
            unsigned int g = 0;
            unsigned int b = 0;
            // The depth gave the pixel's size, the format gives the place of its channels; alpha
            // bits are left out. For C565 the value 0xF800 has red 31, which is shifted up to 248
            // and written as "F8".
            switch (format)
            {
            case RenderKit::PixelFormat::C8888:
            case RenderKit::PixelFormat::C888:
                r = channel(16, 8);
                g = channel(8, 8);
                b = channel(0, 8);
                break;
            case RenderKit::PixelFormat::LUM8:
                r = g = b = channel(0, 8);
                break;
            case RenderKit::PixelFormat::C565:
                r = channel(11, 5);
                g = channel(5, 6);
                b = channel(0, 5);
                break;
            case RenderKit::PixelFormat::C555:
            case RenderKit::PixelFormat::C1555:
                r = channel(10, 5);
                g = channel(5, 5);
                b = channel(0, 5);
                break;
            case RenderKit::PixelFormat::C4444:
                r = channel(8, 4);
                g = channel(4, 4);
                b = channel(0, 4);
                break;
            // Any other format leaves the pixel black, so the text keeps its full length.
            default:
                break;
            }
            HexByte(text, r);
            HexByte(text, g);
            HexByte(text, b);
        }
    RenderKit::RasterUnlock(raster);
    return text;
}
