// Frames drawn offscreen through the kit and read back as pixels.
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace RenderKit;

namespace
{
// The tests' pixel positions depend on this size: 8 and 24 are a quarter and three quarters of it.
constexpr int kOffscreenSize = 32;

// Gives each test its own camera, colour raster and depth raster, while the engine and its render
// states live on through the suite. SetUp therefore sets every state that the drawing depends on
// again, since a test may leave one changed.
class OffscreenDraw : public testing::Test
{
protected:
    // One context for the suite: making one costs far more than a test.
    static void SetUpTestSuite() { ourStarted = EngineInit() && EngineOpen(nullptr) && EngineStart(); }
    // Runs after the suite's last test and before the next suite, so KitRestart can open an engine
    // of its own.
    static void TearDownTestSuite() { EngineTerm(); }

    void SetUp() override
    {
        ASSERT_TRUE(ourStarted) << GetLastError();
        myRaster = RasterCreate(kOffscreenSize, kOffscreenSize, 0, RasterType::Camera);
        myZ = RasterCreate(kOffscreenSize, kOffscreenSize, 0, RasterType::ZBuffer);
        myCamera = CameraCreate();
        CameraSetRaster(myCamera, myRaster);
        CameraSetZRaster(myCamera, myZ);
        // The rasters must be attached by now, as the clear goes through the camera. Blue is the
        // background the tests look for wherever nothing was drawn.
        ASSERT_TRUE(CameraClear(myCamera, {0, 0, 255, 255}, kClearImage | kClearZ));
        // With the depth test off, later drawing covers earlier drawing, and with culling off the
        // winding of a strip's triangles does not matter.
        RenderStateSet(kStateZTestEnable, 0);
        RenderStateSet(kStateVertexAlphaEnable, 1);
        RenderStateSet(kStateCullMode, kCullNone);
        SetTextureRaster(nullptr);
    }

    void TearDown() override
    {
        // The camera refers to both rasters, so it goes first.
        CameraDestroy(myCamera);
        RasterDestroy(myRaster);
        RasterDestroy(myZ);
    }

    // Bytes blue, green, red, alpha of one pixel.
    RGBA PixelAt(int x, int y)
    {
        const std::uint8_t* pixels = RasterLock(myRaster, kLockRead);
        // Rows are a stride apart and pixels 4 bytes: (10, 10) starts 10 strides and 40 bytes in.
        // The bytes are copied into the colour before the unlock, after which the pointer is no
        // longer used.
        const std::uint8_t* p = pixels + y * RasterGetStride(myRaster) + x * 4;
        const RGBA colour{p[2], p[1], p[0], p[3]};
        RasterUnlock(myRaster);
        return colour;
    }

    void DrawRectangle(float left, float top, float right, float bottom, std::uint32_t colour,
                       float u1 = 1.0f, float v1 = 1.0f)
    {
        // Strip order: the first three corners make one triangle and the last three the other,
        // sharing the edge from bottom left to top right. Texture coordinates run from 0 at the
        // top left to u1, v1 at the bottom right.
        const Im2DVertex strip[4] = {{left, top, 0, 1, colour, 0, 0},
                                     {left, bottom, 0, 1, colour, 0, v1},
                                     {right, top, 0, 1, colour, u1, 0},
                                     {right, bottom, 0, 1, colour, u1, v1}};
        ASSERT_TRUE(CameraBeginUpdate(myCamera));
        EXPECT_TRUE(Im2DRenderPrimitive(kPrimitiveTriStrip, strip, 4));
        CameraEndUpdate(myCamera);
    }

    // Made in SetUp and destroyed in TearDown, so no pixels carry over from one test to the next.
    Raster* myRaster = nullptr;
    Raster* myZ = nullptr;
    Camera* myCamera = nullptr;
    // Set once by SetUpTestSuite; when the engine did not start, SetUp fails each test before it
    // touches a raster.
    static inline bool ourStarted = false;
};

bool Same(const RGBA& a, const RGBA& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
} // namespace

TEST_F(OffscreenDraw, QuadCoversExactlyItsPixels)
{
    // Corners half a pixel before whole coordinates cover the pixels 10..19, as the 2D
    // contexts place them.
    DrawRectangle(9.5f, 9.5f, 19.5f, 19.5f, PackColour(1, 0, 0, 1));
    const RGBA red{255, 0, 0, 255};
    const RGBA blue{0, 0, 255, 255};
    struct Case
    {
        // The points sit on both sides of each edge: 10 and 19 are the first and last pixels
        // inside, 9 and 20 the nearest outside, so a shift of one pixel shows.
        int x, y;
        RGBA expected;
    } cases[] = {{10, 10, red},  {19, 19, red}, {15, 12, red},  {9, 10, blue},
                 {20, 15, blue}, {15, 9, blue}, {15, 20, blue}, {0, 0, blue}};
    for (const Case& c : cases)
        EXPECT_TRUE(Same(PixelAt(c.x, c.y), c.expected)) << c.x << ", " << c.y;
}

TEST_F(OffscreenDraw, BlendingFollowsTheStates)
{
    DrawRectangle(-0.5f, -0.5f, 15.5f, 31.5f, PackColour(1, 1, 1, 0.5f));
    // With vertex alpha off, the alpha of 0.5 is ignored and the right half comes out plain white.
    RenderStateSet(kStateVertexAlphaEnable, 0);
    DrawRectangle(15.5f, -0.5f, 31.5f, 31.5f, PackColour(1, 1, 1, 0.5f));
    const RGBA blended = PixelAt(4, 4);
    // Half white over blue: red is 0.5 * 255 + 0.5 * 0, about 127, while blue is 255 from both
    // sides. The tolerance leaves room for rounding.
    EXPECT_NEAR(blended.red, 127, 2);
    EXPECT_NEAR(blended.blue, 255, 1);
    EXPECT_EQ(PixelAt(20, 4).red, 255);
}

TEST_F(OffscreenDraw, TexturedQuadSamplesTheTexture)
{
    // A 2 x 1 texture: left texel green, right texel red.
    Raster* texels = RasterCreate(2, 1, 32, RasterType::Texture);
    std::uint8_t* p = RasterLock(texels, kLockWrite);
    // In blue, green, red, alpha order: the first four bytes are opaque green, the next four
    // opaque red.
    const std::uint8_t bytes[8] = {0, 255, 0, 255, 0, 0, 255, 255};
    std::copy(bytes, bytes + 8, p);
    RasterUnlock(texels);
    Texture* texture = TextureCreate(texels);
    SetTextureRaster(texels);
    // Nearest filtering gives each pixel one pure texel, where a blend of the two would fail the
    // exact comparison. Pixel 3 samples at 3.5 / 32, about 0.11, in the left texel, and pixel 28
    // at 28.5 / 32, about 0.89, in the right one.
    RenderStateSet(kStateTextureFilter, kFilterNearest);
    DrawRectangle(-0.5f, -0.5f, 31.5f, 31.5f, PackColour(1, 1, 1, 1));
    // Unbound before the texture is destroyed, so that no later drawing refers to its raster.
    SetTextureRaster(nullptr);
    EXPECT_TRUE(Same(PixelAt(3, 3), RGBA{0, 255, 0, 255}));
    EXPECT_TRUE(Same(PixelAt(28, 3), RGBA{255, 0, 0, 255}));
    TextureDestroy(texture);
}

TEST_F(OffscreenDraw, SubRasterCameraDrawsOnlyInItsRectangle)
{
    // Made without a size; RasterSubRaster gives it one along with its place in the parent.
    Raster* part = RasterCreate(0, 0, 0, RasterType::Camera);
    // Position (16, 8) and size 8 by 8: columns 16..23 and rows 8..15 of the parent.
    ASSERT_TRUE(RasterSubRaster(part, myRaster, {16, 8, 8, 8}));
    Camera* inner = CameraCreate();
    CameraSetRaster(inner, part);
    ASSERT_TRUE(CameraClear(inner, {255, 255, 0, 255}, kClearImage));
    ASSERT_TRUE(CameraBeginUpdate(inner));
    // Pixel coordinates are the sub-raster's own.
    const Im2DVertex strip[4] = {{-0.5f, -0.5f, 0, 1, PackColour(0, 1, 0, 1), 0, 0},
                                 {-0.5f, 1.5f, 0, 1, PackColour(0, 1, 0, 1), 0, 0},
                                 {1.5f, -0.5f, 0, 1, PackColour(0, 1, 0, 1), 0, 0},
                                 {1.5f, 1.5f, 0, 1, PackColour(0, 1, 0, 1), 0, 0}};
    EXPECT_TRUE(Im2DRenderPrimitive(kPrimitiveTriStrip, strip, 4));
    CameraEndUpdate(inner);
    // The quad covers the part's pixels 0..1, which are columns 16..17 of the parent. So (18, 8)
    // is the first yellow pixel beside it, (23, 15) the part's last pixel, and (24, 15) and (15,
    // 8) lie just outside and keep the blue from SetUp.
    EXPECT_TRUE(Same(PixelAt(16, 8), RGBA{0, 255, 0, 255}));
    EXPECT_TRUE(Same(PixelAt(18, 8), RGBA{255, 255, 0, 255}));
    EXPECT_TRUE(Same(PixelAt(23, 15), RGBA{255, 255, 0, 255}));
    EXPECT_TRUE(Same(PixelAt(24, 15), RGBA{0, 0, 255, 255}));
    EXPECT_TRUE(Same(PixelAt(15, 8), RGBA{0, 0, 255, 255}));
    // Locking the part reads its own rectangle.
    const std::uint8_t* pixels = RasterLock(part, kLockRead);
    EXPECT_EQ(pixels[1], 255);         // green of (16, 8)
    // Yellow has red where the green quad has none, so this byte also shows that the quad ended
    // after two pixels.
    EXPECT_EQ(pixels[2 * 4 + 2], 255); // red of (18, 8)
    RasterUnlock(part);
    // The inner camera goes before its raster, and both go before TearDown destroys the parent
    // raster.
    CameraDestroy(inner);
    RasterDestroy(part);
}

TEST_F(OffscreenDraw, WorldPointsSeenThroughTheCamera)
{
    // A camera at the origin looking along +z with view window (1, 1): the world point
    // (0.5, 0.5, 1) is seen at a quarter of the width (its +x side is on the left) and a
    // quarter of the height.
    Frame* frame = FrameCreate();
    CameraSetFrame(myCamera, frame);
    // The clip planes have to enclose z = 1, where the triangle lies.
    CameraSetNearClipPlane(myCamera, 0.1f);
    CameraSetFarClipPlane(myCamera, 100.0f);
    const std::uint32_t white = PackColour(1, 1, 1, 1);
    // A small triangle around the point: x from 0.45 to 0.55 lands between (1 - 0.55) / 2 * 32 =
    // 7.2 and (1 - 0.45) / 2 * 32 = 8.8, so it reaches pixel 8 and stays far from 24.
    const Im3DVertex triangle[3] = {
        {{0.45f, 0.45f, 1.0f}, white}, {{0.55f, 0.45f, 1.0f}, white}, {{0.5f, 0.55f, 1.0f}, white}};
    ASSERT_TRUE(CameraBeginUpdate(myCamera));
    EXPECT_TRUE(Im3DRenderPrimitive(kPrimitiveTriList, triangle, 3));
    CameraEndUpdate(myCamera);
    EXPECT_EQ(PixelAt(8, 8).red, 255);
    // The mirrored places: white here would mean that x was flipped, and on the next line y. The
    // blue background has no red.
    EXPECT_EQ(PixelAt(24, 8).red, 0);
    EXPECT_EQ(PixelAt(8, 24).red, 0);
    // Detached first, so that the camera does not keep a frame that is about to be destroyed.
    CameraSetFrame(myCamera, nullptr);
    FrameDestroy(frame);
}

TEST_F(OffscreenDraw, FrameWritesAsPng)
{
    DrawRectangle(9.5f, 9.5f, 19.5f, 19.5f, PackColour(1, 0, 0, 1));
    Image frame;
    frame.width = kOffscreenSize;
    frame.height = kOffscreenSize;
    const std::uint8_t* pixels = RasterLock(myRaster, kLockRead);
    // Reads the raster as one run of pixels, which needs a stride of exactly 32 * 4 = 128 bytes,
    // and swaps blue and red because the image holds red first.
    for (int i = 0; i < kOffscreenSize * kOffscreenSize; i++)
        frame.pixels.insert(frame.pixels.end(),
                            {pixels[i * 4 + 2], pixels[i * 4 + 1], pixels[i * 4], pixels[i * 4 + 3]});
    RasterUnlock(myRaster);
    // The process id keeps test runs that go on at the same time from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wendax-kit-frame-" + std::to_string(::getpid()) + ".png"))
            .string();
    std::string error;
    ASSERT_TRUE(WritePngImage(path, frame, error)) << error;
    Image back;
    ASSERT_TRUE(ReadPngImage(path, back, error)) << error;
    // PNG is lossless, so the pixels must come back exactly.
    EXPECT_EQ(back.pixels, frame.pixels);
    std::filesystem::remove(path);
}

// A texture outlives the engine it was first drawn with: after the engine is closed and opened
// again (a new window) it is drawn from its pixels, not from the GPU objects of the old one.
TEST(KitRestart, TexturesAreUploadedAgainForANewContext)
{
    // Made and filled before any engine is open, and kept through both rounds.
    Raster* texels = RasterCreate(1, 1, 32, RasterType::Texture);
    const std::uint8_t green[4] = {0, 255, 0, 255};
    std::copy(green, green + 4, RasterLock(texels, kLockWrite));
    RasterUnlock(texels);
    Texture* texture = TextureCreate(texels);
    for (int round = 0; round < 2; round++)
    {
        // Each round goes through the whole start, so the second one draws in a new context with a
        // raster that was already drawn in the first.
        ASSERT_TRUE(EngineInit() && EngineOpen(nullptr) && EngineStart()) << GetLastError();
        Raster* target = RasterCreate(8, 8, 0, RasterType::Camera);
        Camera* camera = CameraCreate();
        CameraSetRaster(camera, target);
        ASSERT_TRUE(CameraClear(camera, {0, 0, 255, 255}, kClearImage));
        RenderStateSet(kStateZTestEnable, 0);
        RenderStateSet(kStateCullMode, kCullNone);
        SetTextureRaster(texels);
        const std::uint32_t white = PackColour(1, 1, 1, 1);
        const Im2DVertex strip[4] = {{-0.5f, -0.5f, 0, 1, white, 0, 0},
                                     {-0.5f, 7.5f, 0, 1, white, 0, 1},
                                     {7.5f, -0.5f, 0, 1, white, 1, 0},
                                     {7.5f, 7.5f, 0, 1, white, 1, 1}};
        ASSERT_TRUE(CameraBeginUpdate(camera));
        EXPECT_TRUE(Im2DRenderPrimitive(kPrimitiveTriStrip, strip, 4));
        CameraEndUpdate(camera);
        SetTextureRaster(nullptr);
        // Pixel (4, 4), near the middle of the 8 by 8 target: four rows down and four pixels of 4
        // bytes along. A blue byte of 0 shows that the quad replaced the blue clear colour.
        const std::uint8_t* p = RasterLock(target, kLockRead) + 4 * RasterGetStride(target) + 4 * 4;
        EXPECT_TRUE(p[0] == 0 && p[1] == 255 && p[2] == 0) << "round " << round;
        RasterUnlock(target);
        CameraDestroy(camera);
        RasterDestroy(target);
        // The target and camera are gone by now; only the texture and its raster outlive the
        // engine.
        EngineTerm();
    }
    TextureDestroy(texture);
}
