// The kit's camera: placement, projection, picking, the fly control, overlay lines and the
// picture as text.
#include "Core/Geometry/MathsConstants.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIInput.h"
#include "DesktopFixture.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Raster.h"
#include "RecordingContext.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Stands in for the mouse and keyboard. The keys and deltas stay as a test set them and are not
// used up by reading, so every further update sees the same key held or the same mouse travel
// again.
class FakeInput : public UIInputSource
{
public:
    int GetCursorX() override { return 0; }
    int GetCursorY() override { return 0; }
    bool IsKeyDown(int key) override { return myKeys.count(key) > 0; }
    int GetMouseDeltaX() override { return myDeltaX; }
    int GetMouseDeltaY() override { return myDeltaY; }
    std::set<int> myKeys;
    int myDeltaX = 0;
    int myDeltaY = 0;
};

class CameraTest : public DesktopSuite
{
protected:
    void SetUp() override
    {
        DesktopSuite::SetUp();
        Scene::SetActive(&myScene);
        SetUIInputSource(&myInput);
    }
    void TearDown() override
    {
        // Both globals point at members of this fixture, so they are cleared before the members
        // die and would leave them dangling.
        SetUIInputSource(nullptr);
        Scene::SetActive(nullptr);
        DesktopSuite::TearDown();
    }
    RWUICamera* Make(const UIRect& area) { return new RWUICamera(nullptr, area); }

    Scene myScene;
    FakeInput myInput;
};

// Compares component by component, so a failure shows which axis is off. The default tolerance
// only absorbs float rounding.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST_F(CameraTest, ProjectionAndPickingAgree)
{
    RWUICamera* camera = Make({0, 0, 800, 600});
    // The longer side of the area gets the larger view window: 800 / 600 gives 4/3 across and 1
    // down. The 600 x 800 camera at the end gives 4/3 down instead.
    EXPECT_NEAR(camera->GetKitCamera()->viewWindow.x, 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(camera->GetKitCamera()->viewWindow.y, 1.0f, 1e-5f);
    // With 90 degrees each way the view reaches one unit sideways per unit of depth. The point (1,
    // 0, 2) is therefore half way to the edge: half of 400 pixels from the centre column 400,
    // which is 200.
    camera->SetViewAngles(kPi / 2, kPi / 2);
    float x = 0;
    float y = 0;
    // The right axis shows on the left.
    camera->GetScreenPoint({1, 0, 2}, x, y);
    EXPECT_NEAR(x, 200.0f, 1e-3f);
    EXPECT_NEAR(y, 300.0f, 1e-3f);
    camera->SetViewOffset(0.3f, 0.2f);
    // A point on the axis 5 units ahead must stay in the middle column in spite of the offset. The
    // offset is then set back to zero so that it plays no part in the picking below.
    camera->GetScreenPoint({0, 0, 5}, x, y);
    EXPECT_NEAR(x, 400.0f, 1e-3f);
    camera->SetViewOffset(0, 0);

    // Picking needs the raster sized, as the context does when it renders the camera.
    RenderKit::Raster* frame = RenderKit::RasterCreate(800, 600, 0, RenderKit::RasterType::Camera);
    RenderKit::RasterSubRaster(camera->GetKitCamera()->raster, frame, {0, 0, 800, 600});
    // Moved and turned, so that picking has to undo the camera's placement and cannot pass by
    // working in camera space.
    camera->SetLocation({1, 2, 3}, Quatn().FromAxisAngle({0, 1, 0}, 0.7f));
    for (const auto& pixel : {std::pair{400.0f, 300.0f}, std::pair{10.0f, 590.0f}, std::pair{700.0f, 40.0f}})
    {
        Vector start;
        Vector end;
        camera->GetRay(pixel.first, pixel.second, start, end);
        // Both ends of the ray must project back to the pixel it was made from, which ties GetRay
        // to GetScreenPoint as its inverse at two depths.
        for (const Vector& p : {start, end})
        {
            camera->GetScreenPoint(p, x, y);
            EXPECT_NEAR(x, pixel.first, 0.05f);
            EXPECT_NEAR(y, pixel.second, 0.05f);
        }
    }
    Vector start;
    Vector end;
    camera->GetRay(400, 300, start, end);
    // The ray through the centre pixel, scaled to length 1, is the heading.
    ExpectNear((end - start) * static_cast<float>(1.0 / (end - start).Length()), camera->GetHeading());
    delete camera;
    // The camera's raster was made a part of this one, so the camera is deleted first.
    RenderKit::RasterDestroy(frame);

    RWUICamera* tall = Make({0, 0, 600, 800});
    EXPECT_NEAR(tall->GetKitCamera()->viewWindow.y, 4.0f / 3.0f, 1e-5f);
}

TEST_F(CameraTest, PlacementAndTargets)
{
    RWUICamera* camera = Make({0, 0, 100, 100});
    const Quatn turn = Quatn().FromAxisAngle({0, 1, 0}, 0.5f);
    camera->SetLocation({1, 2, 3}, turn);
    Vector position;
    Quatn orientation;
    camera->GetLocation(position, orientation);
    ExpectNear(position, {1, 2, 3});
    ExpectNear(camera->GetHeading(), {std::sin(0.5f), 0, std::cos(0.5f)});
    // The w of a turn by 0.5 is the cosine of half the angle, 0.25. A quaternion and its negative
    // are the same turn, so the sign is ignored.
    EXPECT_NEAR(std::fabs(orientation.w), std::cos(0.25f), 1e-4f);
    const Matrix m = camera->GetTransform();
    // The position is in row 3 of the matrix, and the corner element must be 1.
    EXPECT_EQ(m.m[3][0], 1.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    camera->SetTransform(m);
    ExpectNear(camera->GetHeading(), {std::sin(0.5f), 0, std::cos(0.5f)});

    camera->SetTarget({1, 2, 13}, {0, 1, 0});
    ExpectNear(camera->GetHeading(), {0, 0, 1});
    ExpectNear(camera->GetPosition(), {1, 2, 3});
    // A target at the camera's own position gives no direction. The three rotation rows become
    // exactly zero rather than NaN.
    camera->SetTarget({1, 2, 3}, {0, 1, 0});
    const Matrix zero = camera->GetTransform();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(zero.m[r][c], 0.0f);
    // Straight up is parallel to the given up vector, so no sideways direction can be derived and
    // m[0][0] is 0. Row 2, the heading, still points up.
    camera->SetTarget({1, 12, 3}, {0, 1, 0});
    EXPECT_EQ(camera->GetTransform().m[0][0], 0.0f);
    EXPECT_EQ(camera->GetTransform().m[2][1], 1.0f);
}

TEST_F(CameraTest, FlyControlStepsAndClampsThePitch)
{
    RWUICamera* camera = Make({0, 0, 100, 100});
    myInput.myKeys = {0xCB};
    camera->UpdateFromInput();
    ExpectNear(camera->GetHeading(), {std::sin(0.1f), 0, std::cos(0.1f)});
    // Back to the origin facing +z, so the whole step shows in z.
    camera->SetLocation({0, 0, 0}, Quatn());
    myInput.myKeys = {0x11};
    camera->UpdateFromInput();
    ExpectNear(camera->GetPosition(), {0, 0, 0.05f});
    // The second key makes the step ten times as long: 0.05 from before plus 0.5 gives 0.55.
    myInput.myKeys = {0x11, 0x2A};
    camera->UpdateFromInput();
    ExpectNear(camera->GetPosition(), {0, 0, 0.55f});
    myInput.myKeys = {0xC8};
    // Enough updates to run into the limit. A pitch that went on past vertical would bring the
    // heading's y down again.
    for (int i = 0; i < 30; i++)
        camera->UpdateFromInput();
    EXPECT_NEAR(camera->GetHeading().y, 1.0f, 1e-3f) << "looking straight up, no further";
    myInput.myKeys.clear();
    // 100 units of mouse travel turn by -0.2, so 0.002 a unit, and against the direction of key
    // 0xCB.
    myInput.myDeltaX = 100;
    camera->SetLocation({0, 0, 0}, Quatn());
    camera->UpdateFromInput();
    ExpectNear(camera->GetHeading(), {std::sin(-0.2f), 0, std::cos(-0.2f)});
}

TEST_F(CameraTest, OverlayLinesAreClippedToTheView)
{
    RWUICamera* camera = Make({100, 50, 800, 600});
    camera->SetViewAngles(kPi / 2, kPi / 2);
    const Colour white{1, 1, 1, 1};
    camera->AddLine({-1, 0, -5}, {1, 0, -2}, white, 1);   // behind the camera
    camera->AddLine({0, 0, -1}, {0, 0, 10}, white, 2);    // crosses the near plane
    camera->AddLine({-100, 0, 5}, {-90, 0, 5}, white, 1); // beside the view
    RecordingContext context;
    camera->Draw(&context);
    EXPECT_EQ(context.myScenes, 1);
    ASSERT_EQ(context.myLines.size(), 1u);
    // From the crossing point, on the axis: the centre of the area, moved into the window.
    EXPECT_NEAR(context.myLines[0].first.x, 500.0f, 1e-3f);
    EXPECT_NEAR(context.myLines[0].first.y, 350.0f, 1e-3f);
    camera->ClearLines();
    camera->AddLine({0, 0, 1}, {0, 1, 1}, white, 1);
    // The context still holds the line from the first draw, so one new line makes two. Had
    // ClearLines kept the old ones, the crossing line would be recorded again and make three.
    camera->Draw(&context);
    EXPECT_EQ(context.myLines.size(), 2u);
}

TEST_F(CameraTest, WithoutASceneNoCameraIsMade)
{
    // Undoes what SetUp did. The constructor must fail with its message and leave no child behind
    // on the desktop.
    Scene::SetActive(nullptr);
    EXPECT_THAT(Testing::MessageOf(
                    [this] {
                        Make({0, 0, 10, 10});
                    }),
                ::testing::HasSubstr("No active scene"));
    EXPECT_TRUE(ourDesktop->GetChildren().empty());
}

TEST(CameraPicture, RastersEncodeAsHexText)
{
    struct Case
    {
        RenderKit::PixelFormat format;
        int depth;
        std::vector<std::uint8_t> bytes; // two pixels
        // Red, green and blue, two digits each, with alpha dropped. Narrow channels are shifted up
        // without filling the low bits: a full 5-bit channel gives F8 and a full 6-bit one FC.
        // C4444 bytes 21 F3 form 0xF321, whose last three nibbles 3, 2, 1 become 30 20 10.
        const char* pixels;
    } cases[] = {
        {RenderKit::PixelFormat::C565, 16, {0xFF, 0xFF, 0x00, 0x00}, "F8FCF8000000"},
        {RenderKit::PixelFormat::C8888, 32, {0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0}, "302010000000"},
        {RenderKit::PixelFormat::C888, 24, {0x10, 0x20, 0x30, 1, 2, 3}, "302010030201"},
        {RenderKit::PixelFormat::LUM8, 8, {0x7F, 0x80}, "7F7F7F808080"},
        {RenderKit::PixelFormat::C1555, 16, {0x00, 0xFC, 0x1F, 0x00}, "F800000000F8"},
        {RenderKit::PixelFormat::C4444, 16, {0x21, 0xF3, 0, 0}, "302010000000"},
    };
    for (const Case& c : cases)
    {
        RenderKit::Raster* raster =
            RenderKit::RasterCreate(2, 1, c.depth, RenderKit::RasterType::Normal, c.format);
        std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockWrite);
        // One copy is enough because the raster has a single row, so its stride does not matter.
        std::copy(c.bytes.begin(), c.bytes.end(), pixels);
        RenderKit::RasterUnlock(raster);
        const std::string text = RWUICamera::EncodeRaster(raster);
        // 16 digits of header, then 2 pixels of 3 channels at 2 digits, 12 more.
        EXPECT_EQ(text.size(), 28u);
        EXPECT_EQ(text, std::string("0808080000020001") + c.pixels) << c.depth;
        // The raster was unlocked again.
        EXPECT_NE(RenderKit::RasterLock(raster, RenderKit::kLockRead), nullptr);
        RenderKit::RasterUnlock(raster);
        RenderKit::RasterDestroy(raster);
    }
}
