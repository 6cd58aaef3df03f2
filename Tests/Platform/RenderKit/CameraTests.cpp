#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace RenderKit;

namespace
{
// Screen pixel of a clip-space point made with the camera's GL matrices (rows top-down).
V2d Project(const Camera* camera, const V3d& p, float width, float height)
{
    float view[16];
    float projection[16];
    CameraGetGLView(camera, view);
    CameraGetGLProjection(camera, projection);
    float eye[4];
    for (int r = 0; r < 4; r++)
        eye[r] = view[r] * p.x + view[4 + r] * p.y + view[8 + r] * p.z + view[12 + r];
    float clip[4];
    for (int r = 0; r < 4; r++)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                  projection[12 + r] * eye[3];
    return {(clip[0] / clip[3] * 0.5f + 0.5f) * width, (clip[1] / clip[3] * 0.5f + 0.5f) * height};
}
} // namespace

TEST(Camera, PixelRaysAndProjectionAgree)
{
    Camera* camera = CameraCreate();
    Frame* frame = FrameCreate();
    CameraSetFrame(camera, frame);
    // Turned a quarter about +y (looking along +x) and moved.
    frame->modelling.right = {0, 0, -1};
    frame->modelling.at = {1, 0, 0};
    frame->modelling.pos = {5, 1, 2};
    CameraSetViewWindow(camera, {1.0f, 0.75f});
    CameraSetViewOffset(camera, {0.25f, -0.1f});
    CameraSetNearClipPlane(camera, 0.5f);
    CameraSetFarClipPlane(camera, 50.0f);

    // A camera raster needs no GPU to know its size.
    Raster* raster = RasterCreate(80, 60, 0, RasterType::Camera);
    CameraSetRaster(camera, raster);
    for (const V2d pixel : {V2d{40, 30}, V2d{0, 0}, V2d{79, 10}, V2d{12.5f, 59}})
    {
        const Line ray = CameraCalcPixelRay(camera, pixel);
        for (const V3d& end : {ray.start, ray.end})
        {
            const V2d back = Project(camera, end, 80.0f, 60.0f);
            EXPECT_NEAR(back.x, pixel.x, 1e-2f);
            EXPECT_NEAR(back.y, pixel.y, 1e-2f);
        }
        // The ends lie on the near and far planes.
        EXPECT_NEAR(Dot(ray.start - frame->modelling.pos, frame->modelling.at), 0.5f, 1e-4f);
        EXPECT_NEAR(Dot(ray.end - frame->modelling.pos, frame->modelling.at), 50.0f, 1e-3f);
    }
    // Through the centre pixel the ray runs through the view offset: +x of the camera is the
    // world's -z here.
    const Line centre = CameraCalcPixelRay(camera, {40, 30});
    EXPECT_NEAR(centre.end.z, 2.0f - 0.25f * 50.0f, 1e-3f);
    EXPECT_NEAR(centre.end.y, 1.0f - 0.1f * 50.0f, 1e-3f);
    CameraSetRaster(camera, nullptr);
    RasterDestroy(raster);
    CameraDestroy(camera);
    FrameDestroy(frame);
}

TEST(Camera, FrustumPlanesBoundWhatIsSeen)
{
    Camera* camera = CameraCreate();
    CameraSetViewWindow(camera, {1.0f, 0.5f});
    CameraSetNearClipPlane(camera, 1.0f);
    CameraSetFarClipPlane(camera, 10.0f);
    Plane planes[kFrustumPlaneCount];
    CameraGetFrustumPlanes(camera, planes);
    auto inside = [&](const V3d& p)
    {
        for (const Plane& plane : planes)
            if (Dot(plane.normal, p) > plane.distance + 1e-5f)
                return false;
        return true;
    };
    struct Case
    {
        V3d point;
        bool inside;
    } cases[] = {{{0, 0, 5}, true},      {{0, 0, 0.5f}, false},  {{0, 0, 11}, false},  {{4.9f, 0, 5}, true},
                 {{5.1f, 0, 5}, false},  {{-5.1f, 0, 5}, false}, {{0, 2.4f, 5}, true}, {{0, 2.6f, 5}, false},
                 {{0, -2.6f, 5}, false}, {{0, 0, -5}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(inside(c.point), c.inside) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    CameraDestroy(camera);
}

TEST(Camera, MatrixInverseUndoesTheTransform)
{
    Matrix m;
    m.right = {0, 2, 0};
    m.up = {-1, 0, 0};
    m.at = {0, 0, 3};
    m.pos = {1, 2, 3};
    Matrix inverse;
    ASSERT_TRUE(Invert(m, inverse));
    const V3d p{0.5f, -2, 7};
    const V3d back = TransformPoint(TransformPoint(p, m), inverse);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    Matrix singular;
    singular.at = {0, 0, 0};
    EXPECT_FALSE(Invert(singular, inverse));
}

// The drawing takes the identity for the normals of a placement that only moves, without
// inverting it: inverting gives that identity bit for bit (no zero of another sign), wherever
// the placement moves to.
TEST(Camera, APlacementThatOnlyMovesInvertsToTheIdentityTurningBitForBit)
{
    const float huge = 1e30f;
    const float infinite = std::numeric_limits<float>::infinity();
    const float none = std::numeric_limits<float>::quiet_NaN();
    const V3d moves[] = {{0, 0, 0}, {1, 2, 3}, {-0.0f, -5, 1e-30f}, {huge, -huge, 7}, {infinite, none, -2}};
    const Matrix identity;
    for (const V3d& move : moves)
    {
        Matrix m;
        m.pos = move;
        Matrix inverse;
        inverse.right = {9, 9, 9};
        Invert(m, inverse);
        EXPECT_EQ(std::memcmp(&inverse, &identity, offsetof(Matrix, pos)), 0)
            << move.x << ", " << move.y << ", " << move.z;
    }
}
