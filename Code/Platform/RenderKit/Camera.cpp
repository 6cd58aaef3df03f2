/*
 * Turns a camera's placement, view window and clip planes into OpenGL matrices, picking rays and
 * culling planes, and opens and closes drawing into its rasters. A file-wide pointer holds the
 * camera whose update is open, so updates cannot nest: CameraBeginUpdate binds the rasters, takes
 * a snapshot of the matrices and sets it, and CameraEndUpdate clears it. Rays, planes and
 * projection share one convention (+x is the picture's left, +y its top, the window a half-extent
 * at distance one), so a sign changed in one must change in the others.
 */
#include "Platform/RenderKit/Camera.h"

#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"

#include <cmath>

namespace RenderKit
{
namespace
{
Camera* ourCurrent = nullptr;

// Carries a camera-space plane to world space. The second normalisation takes out any scale in the
// world matrix, so that SphereInFrustum can compare the result with a radius.
Plane WorldPlane(const Matrix& world, const V3d& cameraNormal, const V3d& cameraPoint)
{
    const V3d normal = Normalised(TransformVector(Normalised(cameraNormal), world));
    return {normal, Dot(normal, TransformPoint(cameraPoint, world))};
}
} // namespace

// Computes a times b for column-major arrays (row r of column c sits at c * 4 + r), so b acts on a
// point first. out must not be a or b, since it is written while both are still being read.
void Internal::MultiplyGL(const float (&a)[16], const float (&b)[16], float (&out)[16])
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

Camera* CameraCreate()
{
    return new Camera;
}

void CameraDestroy(Camera* camera)
{
    if (!camera)
        return;
    // Closing the update first keeps ourCurrent from pointing at freed memory.
    if (ourCurrent == camera)
        CameraEndUpdate(camera);
    delete camera;
}

void CameraSetFrame(Camera* camera, Frame* frame)
{
    camera->frame = frame;
}

void CameraSetRaster(Camera* camera, Raster* raster)
{
    camera->raster = raster;
}

void CameraSetZRaster(Camera* camera, Raster* raster)
{
    camera->zRaster = raster;
}

void CameraSetViewWindow(Camera* camera, const V2d& window)
{
    camera->viewWindow = window;
}

void CameraSetViewOffset(Camera* camera, const V2d& offset)
{
    camera->viewOffset = offset;
}

void CameraSetNearClipPlane(Camera* camera, float distance)
{
    camera->nearPlane = distance;
}

void CameraSetFarClipPlane(Camera* camera, float distance)
{
    camera->farPlane = distance;
}

Matrix CameraGetMatrix(const Camera* camera)
{
    return camera->frame ? FrameGetLTM(camera->frame) : Matrix{};
}

bool CameraBeginUpdate(Camera* camera)
{
    if (!camera || ourCurrent || !camera->raster || !Backend::HasContext())
        return false;
    if (RasterGetWidth(camera->raster) <= 0 || RasterGetHeight(camera->raster) <= 0)
        return false;
    if (!Internal::BindTarget(camera->raster, camera->zRaster))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    camera->inUpdate = true;
    ourCurrent = camera;
    float view[16];
    float projection[16];
    CameraGetGLView(camera, view);
    CameraGetGLProjection(camera, projection);
    Internal::MultiplyGL(projection, view, camera->viewProjection);
    camera->eye = CameraGetMatrix(camera).pos;
    // Whatever drew since, the kit or not, may have changed the states.
    Internal::ForgetAppliedStates();
    return true;
}

void CameraEndUpdate(Camera* camera)
{
    if (!camera || ourCurrent != camera)
        return;
    glFlush();
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    camera->inUpdate = false;
    ourCurrent = nullptr;
}

Camera* CameraGetCurrent()
{
    return ourCurrent;
}

bool CameraClear(Camera* camera, const RGBA& colour, unsigned int flags)
{
    if (!camera || !camera->raster || !Backend::HasContext())
        return false;
    if (RasterGetWidth(camera->raster) <= 0 || RasterGetHeight(camera->raster) <= 0)
        return false;
    if (!Internal::BindTarget(camera->raster, camera->zRaster))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    GLbitfield mask = 0;
    if (flags & kClearImage)
    {
        glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f);
        // glClear obeys the write masks, so a mask left closed by earlier drawing would keep the
        // old pixels.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearZ) && camera->zRaster)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    // The stencil lives in the z buffer and is cleared with it.
    if ((flags & (kClearStencil | kClearZ)) && camera->zRaster)
    {
        glStencilMask(0xFF);
        glClearStencil(0);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    Internal::ForgetAppliedStates();
    // The clear may have bound another camera's rasters, so an open update gets its own target
    // back.
    if (ourCurrent)
        Internal::BindTarget(ourCurrent->raster, ourCurrent->zRaster);
    else
    {
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return true;
}

Line CameraCalcPixelRay(const Camera* camera, const V2d& pixel)
{
    const float width = camera->raster ? static_cast<float>(RasterGetWidth(camera->raster)) : 0.0f;
    const float height = camera->raster ? static_cast<float>(RasterGetHeight(camera->raster)) : 0.0f;
    // A sizeless raster has no pixels; the ray then runs along the view axis.
    const float u = width > 0.0f ? 1.0f - 2.0f * pixel.x / width : 0.0f;
    // With a height of 480, y = 0 gives 1 (the top edge), 240 gives 0 and 480 gives -1. A pixel's
    // centre lies half a unit past its whole coordinate.
    const float v = height > 0.0f ? 1.0f - 2.0f * pixel.y / height : 0.0f;
    const float sx = camera->viewOffset.x + u * camera->viewWindow.x;
    const float sy = camera->viewOffset.y + v * camera->viewWindow.y;
    const Matrix world = CameraGetMatrix(camera);
    const float n = camera->nearPlane;
    const float f = camera->farPlane;
    // The window is measured at distance one, so it grows with depth: with sx = 0.5 and planes at
    // 0.05 and 10, x is 0.025 and 5.
    return {TransformPoint({sx * n, sy * n, n}, world), TransformPoint({sx * f, sy * f, f}, world)};
}

void CameraGetFrustumPlanes(const Camera* camera, Plane (&planes)[kFrustumPlaneCount])
{
    const Matrix world = CameraGetMatrix(camera);
    const V2d w = camera->viewWindow;
    const V2d o = camera->viewOffset;
    planes[kPlaneNear] = WorldPlane(world, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, camera->nearPlane});
    planes[kPlaneFar] = WorldPlane(world, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, camera->farPlane});
    // The picture's left edge is the camera's +x side.
    planes[kPlaneLeft] = WorldPlane(world, {1.0f, 0.0f, -(o.x + w.x)}, {});
    // The side planes pass through the camera's origin, hence the empty point. With offset 0 and
    // window 1 the normal is (-1, 0, -1) before normalising: at z = 2, x = -3 gives 1, outside,
    // and x = -1 gives -1, inside.
    planes[kPlaneRight] = WorldPlane(world, {-1.0f, 0.0f, o.x - w.x}, {});
    planes[kPlaneTop] = WorldPlane(world, {0.0f, 1.0f, -(o.y + w.y)}, {});
    planes[kPlaneBottom] = WorldPlane(world, {0.0f, -1.0f, o.y - w.y}, {});
}

// A sphere outside the frustum near an edge or corner can still pass, because no single plane
// excludes it.
bool SphereInFrustum(const Plane (&planes)[kFrustumPlaneCount], const Sphere& sphere)
{
    for (const Plane& plane : planes)
    {
        if (Dot(plane.normal, sphere.centre) - plane.distance > sphere.radius)
            return false;
    }
    return true;
}

void CameraGetGLView(const Camera* camera, float (&out)[16])
{
    Matrix inverse;
    Invert(CameraGetMatrix(camera), inverse);
    // The matrix's four vectors become the columns. The added fourth component is 0 for the axes
    // and 1 for pos, so only pos translates.
    const V3d* rows[4] = {&inverse.right, &inverse.up, &inverse.at, &inverse.pos};
    for (int column = 0; column < 4; column++)
    {
        out[column * 4 + 0] = rows[column]->x;
        out[column * 4 + 1] = rows[column]->y;
        out[column * 4 + 2] = rows[column]->z;
        out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

void CameraGetGLProjection(const Camera* camera, float (&out)[16])
{
    const float n = camera->nearPlane;
    const float f = camera->farPlane;
    const float vx = camera->viewWindow.x;
    const float vy = camera->viewWindow.y;
    for (float& value : out)
        value = 0.0f;
    // Clip x is negated (the right axis shows on the left) and clip y too (rows are stored
    // top row first, and OpenGL counts rows from the bottom).
    out[0] = -1.0f / vx;
    out[5] = -1.0f / vy;
    out[8] = camera->viewOffset.x / vx;
    out[9] = camera->viewOffset.y / vy;
    // With out[11] putting camera z into clip w, these terms send the near plane to -1 and the far
    // plane to 1. For n = 1 and f = 3, out[10] is 2 and out[14] is -3: z = 1 gives -1 / 1 and z =
    // 3 gives 3 / 3.
    out[10] = (f + n) / (f - n);
    out[11] = 1.0f;
    out[14] = -2.0f * f * n / (f - n);
}
} // namespace RenderKit
