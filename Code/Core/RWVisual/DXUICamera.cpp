/*
 * Keeps a camera's placement matrix and projection numbers, and turns them into view and
 * projection matrices, culling planes, screen points and pick rays. The setters only store values;
 * everything derived is worked out again at each call, so a change takes effect at the next draw
 * without an update step. Draw sets the viewport, clears it, hands the scene to the context and
 * then projects the stored lines onto the screen. The view matrix and the culling planes read the
 * matrix rows as unit axes at right angles, so a scaled transform would upset both.
 */
#include "Core/RWVisual/DXUICamera.h"

#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/RenderKit/Image.h"

#include <cmath>
#include <numbers>

namespace
{
float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b)
{
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Multiplies a row vector by the matrix, so row 3 is the translation. The fourth column is ignored
// and there is no divide by w, which suits placements but not projections.
Vector Transformed(const Vector& local, const Matrix& m)
{
    return Vector(local.x * m.m[0][0] + local.y * m.m[1][0] + local.z * m.m[2][0] + m.m[3][0],
                  local.x * m.m[0][1] + local.y * m.m[1][1] + local.z * m.m[2][1] + m.m[3][1],
                  local.x * m.m[0][2] + local.y * m.m[1][2] + local.z * m.m[2][2] + m.m[3][2]);
}
} // namespace

DXUICamera::DXUICamera(UIObject* parent, const UIRect& area) : UICamera(parent, area)
{
    myScene = Scene::GetActive();
    // Needs the area that the base constructor has stored, because the view window follows its
    // proportions.
    SetFocalLength(1.0f);
}

DXUICamera::~DXUICamera() = default;

void DXUICamera::SetLocation(const Vector& position, const Quatn& orientation)
{
    myTransform.SetRotation(orientation);
    // Resets the fourth column to 0, 0, 0, 1, so the matrix is a plain placement whatever it held
    // before.
    for (int row = 0; row < 3; row++)
        myTransform.m[row][3] = 0.0f;
    myTransform.m[3][3] = 1.0f;
    myTransform.SetRow(3, position);
}

void DXUICamera::GetLocation(Vector& position, Quatn& orientation)
{
    position = GetPosition();
    orientation = GetOrientation();
}

Vector DXUICamera::GetPosition()
{
    return myTransform.GetRow(3);
}

void DXUICamera::SetPosition(const Vector& position)
{
    myTransform.SetRow(3, position);
}

Quatn DXUICamera::GetOrientation()
{
    return Quatn(myTransform);
}

void DXUICamera::SetOrientation(const Quatn& orientation)
{
    // The position is read first because SetLocation writes the position row as well as the
    // rotation.
    const Vector position = GetPosition();
    SetLocation(position, orientation);
}

// Gives the shorter side of the area the half-extent f and stretches the other in proportion, so
// pixels stay square. With f = 1, an area of 800 by 600 gives a window of 1.333 by 1, and one of
// 600 by 800 gives 1 by 1.333. A width of zero or less gives f on both axes instead of dividing by
// it. The proportions are those at the time of the call.
void DXUICamera::SetFocalLength(float f)
{
    const float w = myArea.width;
    const float h = myArea.height;
    if (h >= w || h <= 0.0f)
    {
        myViewWindowX = f;
        myViewWindowY = w > 0.0f ? f * h / w : f;
    }
    else
    {
        myViewWindowX = f * w / h;
        myViewWindowY = f;
    }
}

// Takes full opening angles in radians and stores the tangent of each half: a right angle gives
// tan(pi/4) = 1. It writes the same two fields as SetFocalLength, so the later call wins.
void DXUICamera::SetViewAngles(float horizontal, float vertical)
{
    myViewWindowX = std::tan(horizontal / 2.0f);
    myViewWindowY = std::tan(vertical / 2.0f);
}

void DXUICamera::SetFog(int mode, float start, float end, float density, const Colour& colour)
{
    myFogMode = mode;
    myFogStart = start;
    myFogEnd = end;
    myFogDensity = density;
    myFogColour = colour;
}

// Turns a copy and takes back only its three axis rows, so the camera's position stays as it was
// whatever LookAt does to the copy.
void DXUICamera::SetTarget(const Vector& target, const Vector& up)
{
    Matrix turned = myTransform;
    turned.LookAt(target, up);
    for (int row = 0; row < 3; row++)
        myTransform.SetRow(row, turned.GetRow(row));
}

Vector DXUICamera::GetHeading()
{
    return myTransform.GetRow(2);
}

// Lines are kept in world space and drawn at every Draw until ClearLines empties the list.
void DXUICamera::AddLine(const Vector& start, const Vector& end, const Colour& colour, float width)
{
    myLines.push_back({start, end, colour, width});
}

// The inverse is built by transposing the axes and projecting the negated position on them, which
// holds only for unit axes at right angles. For an unrotated camera at (0, 0, -5), the world
// origin gets view z = -5, which is five units in front of it.
Gpu::Matrix4 DXUICamera::GetViewMatrix() const
{
    // Half a turn about the camera's up axis, then the inverse of that rigid placement: the
    // view looks down -z with +x to the screen's right.
    const float c = std::cos(std::numbers::pi_v<float>);
    const Vector right = myTransform.GetRow(0) * c;
    const Vector up = myTransform.GetRow(1);
    const Vector at = myTransform.GetRow(2) * c;
    const Vector p = myTransform.GetRow(3);
    return {right.x, up.x, at.x, 0.0f, right.y,        up.y,        at.y,        0.0f,
            right.z, up.z, at.z, 0.0f, -Dot(p, right), -Dot(p, up), -Dot(p, at), 1.0f};
}

// The window is given at distance 1, so it is scaled by the near distance to get the near-plane
// edges. The offset is added unscaled and is therefore measured on the near plane itself: window
// 1, near 0.1 and offset 0.02 give edges at -0.08 and 0.12.
Gpu::Matrix4 DXUICamera::GetProjectionMatrix() const
{
    const float n = myNearClip;
    return Gpu::PerspectiveOffCenterRH(myViewOffsetX - myViewWindowX * n, myViewOffsetX + myViewWindowX * n,
                                       myViewOffsetY - myViewWindowY * n, myViewOffsetY + myViewWindowY * n,
                                       n, myFarClip);
}

void DXUICamera::GetFrustumPlanes(std::vector<FrustumPlane>& planes) const
{
    planes.resize(6);
    const float n = myNearClip;
    const float vx = myViewWindowX;
    const float vy = myViewWindowY;
    const float ox = myViewOffsetX;
    const float oy = myViewOffsetY;
    const Vector p = myTransform.GetRow(3);
    const Vector at = myTransform.GetRow(2);
    // The near-plane corners in the camera's own axes, going round the rectangle. View x is the
    // negated local x, so the horizontal offset is subtracted here though the projection adds it.
    const Vector corners[4] = {Transformed(Vector(-vx * n - ox, vy * n + oy, n), myTransform),
                               Transformed(Vector(-vx * n - ox, oy - vy * n, n), myTransform),
                               Transformed(Vector(vx * n - ox, oy - vy * n, n), myTransform),
                               Transformed(Vector(vx * n - ox, vy * n + oy, n), myTransform)};
    for (int i = 0; i < 4; i++)
    {
        // Each side plane runs through the eye and two neighbouring corners. The corner order and
        // the sign make the normal point outwards: corners (-1, 1, 1) and (-1, -1, 1) give (-2, 0,
        // -2) before scaling, so inside means x >= -z.
        Vector normal = Cross(corners[i] - p, corners[(i + 1) % 4] - p) * -1.0f;
        const float length = std::sqrt(Dot(normal, normal));
        // If two corners coincide the normal stays zero, and that plane then lets every point
        // through (0 <= 0).
        if (length != 0.0f)
            normal = normal * (1.0f / length);
        planes[i] = {normal, Dot(normal, p)};
    }
    // Far and near planes, facing away from each other. With the eye at the origin looking along z
    // and clips of 0.1 and 100, they read z <= 100 and -z <= -0.1.
    planes[4] = {at, Dot(at, p + at * myFarClip)};
    planes[5] = {at * -1.0f, -Dot(at, p + at * n)};
}

Gpu::Viewport DXUICamera::GetViewport() const
{
    const UIRect area = GetScreenArea();
    return {static_cast<int>(area.x),
            static_cast<int>(area.y),
            static_cast<int>(area.width),
            static_cast<int>(area.height),
            0.0f,
            1.0f};
}

void DXUICamera::Draw(UIContext* context)
{
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!device)
        return;
    // Must come before the clear, which Direct3D 9 limits to the current viewport; the rest of the
    // window keeps its picture.
    device->SetViewport(GetViewport());
    const float colour[4] = {myBackground.r, myBackground.g, myBackground.b, myBackground.a};
    // A background with alpha of 0.5 or less leaves the colours already in the target, so the
    // scene is drawn over them. Depth and stencil are reset in both cases.
    if (myBackground.a > 0.5f)
        device->Clear(Gpu::ClearTarget | Gpu::ClearZBuffer | Gpu::ClearStencil,
                      DXUIContext::PackColour(colour), 1.0f, 0);
    else
        device->Clear(Gpu::ClearZBuffer | Gpu::ClearStencil, 0, 1.0f, 0);
    context->RenderScene(this);
    for (const CameraLine& line : myLines)
    {
        UIPoint from;
        UIPoint to;
        GetScreenPoint(line.myStart, from.x, from.y);
        GetScreenPoint(line.myEnd, to.x, to.y);
        const float lineColour[4] = {line.myColour.r, line.myColour.g, line.myColour.b, line.myColour.a};
        context->DrawLine(from, to, lineColour, line.myWidth);
    }
}

// Maps -1..1 after the divide by w onto the viewport, with y turned over because screen y grows
// downwards. In an 800 by 600 viewport at the origin, (0.5, 0.5) lands on (600, 150). A w of zero
// is replaced by 1 to avoid the division.
void DXUICamera::GetScreenPoint(const Vector& point, float& x, float& y)
{
    const Gpu::Viewport viewport = GetViewport();
    const Gpu::Float4 clip = Gpu::TransformPoint({point.x, point.y, point.z, 1.0f},
                                                 Gpu::Multiply(GetViewMatrix(), GetProjectionMatrix()));
    const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
    x = viewport.x + (clip[0] / w + 1.0f) * 0.5f * viewport.width;
    y = viewport.y + (1.0f - clip[1] / w) * 0.5f * viewport.height;
}

// The reverse of GetScreenPoint: start lies on the near plane and end on the far plane, both in
// world space. With an empty viewport or a matrix that has no inverse, both keep the values the
// caller put in.
void DXUICamera::GetRay(float x, float y, Vector& start, Vector& end)
{
    const Gpu::Viewport viewport = GetViewport();
    Gpu::Matrix4 inverse;
    if (!Gpu::Invert(Gpu::Multiply(GetViewMatrix(), GetProjectionMatrix()), inverse) || viewport.width <= 0 ||
        viewport.height <= 0)
        return;
    const float nx = (x - viewport.x) / viewport.width * 2.0f - 1.0f;
    const float ny = 1.0f - (y - viewport.y) / viewport.height * 2.0f;
    auto unproject = [&](float depth)
    {
        const Gpu::Float4 p = Gpu::TransformPoint({nx, ny, depth, 1.0f}, inverse);
        return Vector(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
    };
    start = unproject(0.0f);
    end = unproject(1.0f);
}

// Cuts the camera's area out of the front buffer and writes it as a PNG. True means that no write
// failed, not that a file exists: without a device or with no visible area it returns true and
// writes nothing.
bool DXUICamera::SaveToFile(const std::string& fileName, std::string& error)
{
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!device)
        return true;
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> front = device->ReadFrontBuffer(width, height);
    const Gpu::Viewport area = GetViewport();
    const int left = std::clamp(area.x, 0, width);
    const int top = std::clamp(area.y, 0, height);
    // The lower bound is left, so the width cannot become negative. An area at x = -20 that is 100
    // wide keeps columns 0 to 80.
    const int right = std::clamp(area.x + area.width, left, width);
    const int bottom = std::clamp(area.y + area.height, top, height);
    RenderKit::Image image;
    image.width = right - left;
    image.height = bottom - top;
    if (image.width <= 0 || image.height <= 0)
        return true;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // Copied row by row, since the front buffer's rows are longer than the image's whenever the
    // area is narrower. Both hold four bytes per pixel with no padding between rows.
    for (int y = 0; y < image.height; y++)
        std::copy_n(&front[((static_cast<std::size_t>(top + y) * width) + left) * 4],
                    static_cast<std::size_t>(image.width) * 4,
                    &image.pixels[static_cast<std::size_t>(y) * image.width * 4]);
    return RenderKit::WritePngImage(fileName, image, error);
}
