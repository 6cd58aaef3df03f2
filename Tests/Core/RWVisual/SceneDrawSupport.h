// What the tests and benchmarks that draw scenes build them with: a coloured box in the scene, a
// kit camera drawing into rasters of its own, and a camera pointed at a target.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UICamera.h"
#include "Core/RWVisual/VisualBlueprint.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Raster.h"

inline GCPtr<Visual> AddBox(Scene& scene, const Vector& position, const Vector& size, float red, float green,
                            float blue)
{
    VisualBlueprint b;
    b.SetShape(kShapeBox);
    b.SetPosition(position);
    b.SetDimensions(size);
    b.myColour[0] = red;
    b.myColour[1] = green;
    b.myColour[2] = blue;
    return scene.CreateVisual(b);
}

inline GCPtr<Visual> AddBall(Scene& scene, const Vector& position, float radius, float red, float green,
                             float blue)
{
    VisualBlueprint b;
    b.SetShape(kShapeSphere);
    b.SetRadius(radius);
    b.SetPosition(position);
    b.myColour[0] = red;
    b.myColour[1] = green;
    b.myColour[2] = blue;
    return scene.CreateVisual(b);
}

// The camera at the position, looking at the target with y up.
inline void LookAt(UICamera& camera, const Vector& position, const Vector& target)
{
    camera.SetPosition(position);
    camera.SetTarget(target, Vector(0.0f, 1.0f, 0.0f));
}

// A kit camera with a camera raster and a Z raster of the size; the clip planes and view
// window are left to the user.
class KitCameraTarget
{
public:
    KitCameraTarget(int width, int height)
        : myRaster(RenderKit::RasterCreate(width, height, 0, RenderKit::RasterType::Camera)),
          myZ(RenderKit::RasterCreate(width, height, 0, RenderKit::RasterType::ZBuffer)),
          myFrame(RenderKit::FrameCreate()), myCamera(RenderKit::CameraCreate())
    {
        RenderKit::CameraSetFrame(myCamera, myFrame);
        RenderKit::CameraSetRaster(myCamera, myRaster);
        RenderKit::CameraSetZRaster(myCamera, myZ);
    }
    ~KitCameraTarget()
    {
        RenderKit::CameraDestroy(myCamera);
        RenderKit::FrameDestroy(myFrame);
        RenderKit::RasterDestroy(myRaster);
        RenderKit::RasterDestroy(myZ);
    }
    KitCameraTarget(const KitCameraTarget&) = delete;
    KitCameraTarget& operator=(const KitCameraTarget&) = delete;

    RenderKit::Camera* GetCamera() const { return myCamera; }
    RenderKit::Raster* GetRaster() const { return myRaster; }

private:
    RenderKit::Raster* myRaster;
    RenderKit::Raster* myZ;
    RenderKit::Frame* myFrame;
    RenderKit::Camera* myCamera;
};
