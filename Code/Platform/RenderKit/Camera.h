// Cameras: a frame to look from, a view window and offset at unit distance, clip planes, and
// the colour and z rasters they draw into. The camera looks along its frame's at axis; a
// point on its right axis is seen left of the centre of the picture. Drawing (immediate 2D
// and 3D, worlds) goes to the camera whose update is open.
#pragma once

#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/KitTypes.h"

namespace RenderKit
{
struct Raster;

struct Camera
{
    Frame* frame = nullptr;
    Raster* raster = nullptr;
    Raster* zRaster = nullptr;
    V2d viewWindow{1.0f, 1.0f};
    V2d viewOffset{0.0f, 0.0f};
    float nearPlane = 0.05f;
    float farPlane = 10.0f;
    bool inUpdate = false;
    // Computed when the update begins, from the placement and projection of that moment.
    float viewProjection[16] = {};
    V3d eye;
};

// Frustum plane order.
enum FrustumPlane
{
    kPlaneNear,
    kPlaneFar,
    kPlaneLeft,
    kPlaneRight,
    kPlaneTop,
    kPlaneBottom,
    kFrustumPlaneCount,
};

enum CameraClearFlags : unsigned int
{
    kClearImage = 1,
    kClearZ = 2,
    kClearStencil = 4,
};

Camera* CameraCreate();
// Leaves the frame and the rasters to their owners.
void CameraDestroy(Camera* camera);
void CameraSetFrame(Camera* camera, Frame* frame);
void CameraSetRaster(Camera* camera, Raster* raster);
void CameraSetZRaster(Camera* camera, Raster* raster);
void CameraSetViewWindow(Camera* camera, const V2d& window);
void CameraSetViewOffset(Camera* camera, const V2d& offset);
void CameraSetNearClipPlane(Camera* camera, float distance);
void CameraSetFarClipPlane(Camera* camera, float distance);

// The camera's world placement: its frame's world matrix (identity without a frame).
Matrix CameraGetMatrix(const Camera* camera);

// Opens drawing into the camera's rasters; false without a sizeable colour raster or a
// context, or while another camera's update is open. The view is taken from the camera's
// placement and projection as they are now.
bool CameraBeginUpdate(Camera* camera);
void CameraEndUpdate(Camera* camera);
Camera* CameraGetCurrent();
// Clearing the z buffer clears its stencil values too.
bool CameraClear(Camera* camera, const RGBA& colour, unsigned int flags);

// The ray through a pixel of the colour raster (pixel coordinates from its top-left corner),
// from the near plane to the far plane, in world space.
Line CameraCalcPixelRay(const Camera* camera, const V2d& pixel);
// The six bounding planes in world space, outward normals (inside: Dot(n, p) <= distance).
void CameraGetFrustumPlanes(const Camera* camera, Plane (&planes)[kFrustumPlaneCount]);
// False when the sphere lies wholly outside one of the planes.
bool SphereInFrustum(const Plane (&planes)[kFrustumPlaneCount], const Sphere& sphere);

// OpenGL matrices (column-major) that the 3D drawing uses: world to camera space, and camera
// space to clip space with the kit's top-down rows.
void CameraGetGLView(const Camera* camera, float (&out)[16]);
void CameraGetGLProjection(const Camera* camera, float (&out)[16]);
} // namespace RenderKit
