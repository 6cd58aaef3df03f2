// Frames drawn offscreen by the desktop through the kit's context and read back as pixels.
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIWidgets.h"
#include "DesktopFixture.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Raster.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Draws widgets, lines and cameras on the offscreen desktop that the whole suite shares, then
// compares single pixels of its frame buffer with exact or near colours. The fixture builds a
// temporary folder holding two small textures and makes it the working folder, so that a picture
// can name them as "Pair" or "White". A test hangs objects on the desktop by giving them a null
// parent, calls Render, and reads the result through At; Present then ends the frame, and the next
// one starts blue. Since the desktop outlives each test, whatever a test pushes or installs has to
// be undone before the next one runs.
struct Pixel
{
    int red, green, blue;
    bool operator==(const Pixel&) const = default;
};

// Must stay in the namespace of Pixel: gtest finds the operator by argument-dependent lookup, and
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << p.red << "," << p.green << "," << p.blue;
}

class CountingSync : public UIContext::SyncInterface
{
public:
    std::string Sync() override
    {
        myCount++;
        return "ignored";
    }
    int myCount = 0;
};

// Stands for an object whose drawing fails: the exception leaves Draw in the middle of the
// desktop's Render.
class Throwing : public UIObject
{
public:
    Throwing() : UIObject(nullptr, {0, 0, 10, 10}, 0) {}
    void Draw(UIContext*) override { throw UIContext::BadCamera(); }
};

class DesktopDraw : public DesktopSuite
{
protected:
    void SetUp() override
    {
        DesktopSuite::SetUp();
        // Saved before the working folder changes, as TearDown has to go back there.
        myPrevious = fs::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        myFolder = fs::temp_directory_path() / ("wendax-draw-" + std::to_string(::getpid()));
        fs::create_directories(myFolder / "Textures");
        // Has to come before the images are written, because their paths below are relative.
        fs::current_path(myFolder);
        Config::SetValue<std::string>("texture_path", "Textures");
        // 8 x 1: four red texels, then four green ones (so that the linear filter of the 2D
        // drawing mixes them only near the edges), and one white texel.
        RenderKit::Image image;
        image.width = 8;
        image.height = 1;
        for (int i = 0; i < 8; i++)
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(i < 4 ? 255 : 0),
                                                     static_cast<std::uint8_t>(i < 4 ? 0 : 255), 0, 255});
        std::string error;
        ASSERT_TRUE(RenderKit::WritePngImage("Textures/Pair.png", image, error)) << error;
        RenderKit::Image white;
        white.width = 1;
        white.height = 1;
        white.pixels = {255, 255, 255, 255};
        ASSERT_TRUE(RenderKit::WritePngImage("Textures/White.png", white, error)) << error;
        // Starts the test on a fresh blue frame. LinesIgnoreTheStacks depends on it, since it
        // draws without calling Render.
        ourDesktop->Present();
    }
    void TearDown() override
    {
        // The working folder is left before it is deleted; the other way round, the process would
        // stand in a folder that no longer exists.
        fs::current_path(myPrevious);
        fs::remove_all(myFolder);
        DesktopSuite::TearDown();
    }

    // Reads one pixel of the frame drawn so far, with y counted from the top row. There is no
    // bounds check, so x and y must lie inside the frame.
    Pixel At(int x, int y)
    {
        auto* context = static_cast<RWUIContext*>(ourDesktop->GetContext());
        RenderKit::Raster* frame = context->GetFrameBuffer();
        const std::uint8_t* pixels = RenderKit::RasterLock(frame, RenderKit::kLockRead);
        // Rows are a stride apart, which need not equal width times 4: At(5, 10) reads 10 strides
        // plus 20 bytes in.
        const std::uint8_t* p = pixels + y * RenderKit::RasterGetStride(frame) + x * 4;
        // The raster stores blue first, unlike the red-first images written in SetUp. The bytes
        // are copied out while the lock is still held.
        const Pixel pixel{p[2], p[1], p[0]};
        RenderKit::RasterUnlock(frame);
        return pixel;
    }

    Testing::ScopedStore myStore;
    fs::path myPrevious;
    fs::path myFolder;
};

const Pixel kBlue{0, 0, 255};
const Pixel kRed{255, 0, 0};
const Pixel kGreen{0, 255, 0};
} // namespace

TEST_F(DesktopDraw, PicturesAreDrawnIntoTheirArea)
{
    // Eight texels over 40 pixels make 5 pixels each, so red turns to green at x = 120. The filter
    // blends between the texel centres at 117.5 and 122.5, which is why the cases sample 116 and
    // 123 but nothing nearer. The blue cases lie just outside each of the four edges, and one far
    // away.
    new UIPicture(nullptr, {100, 50, 40, 20}, "Pair", {0, 0, 1, 1}, 0);
    ourDesktop->Render();
    struct Case
    {
        int x, y;
        Pixel expected;
    } cases[] = {{103, 50, kRed},  {116, 69, kRed},  {123, 60, kGreen}, {136, 69, kGreen}, {99, 50, kBlue},
                 {140, 60, kBlue}, {120, 70, kBlue}, {120, 49, kBlue},  {5, 5, kBlue}};
    for (const Case& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.expected) << c.x << ", " << c.y;
    // The next frame starts blue again.
    ourDesktop->DeleteChildren();
    ourDesktop->Present();
    EXPECT_EQ(At(110, 60), kBlue);
}

TEST_F(DesktopDraw, ClippedPicturesKeepTheirTextureAndNegativeAlphaInverts)
{
    // Only the right half shows inside its parent: green, not a squeezed pair.
    auto* holder = new UIObject(nullptr, {200, 0, 20, 20}, 0);
    // The picture spans x 180 to 219 and its parent cuts it at 200. Pixel 205 is 25 pixels in, on
    // texel 5, which is green; had the whole texture been squeezed into the visible 20 pixels, it
    // would fall on texel 2, red.
    new UIPicture(holder, {-20, 0, 40, 20}, "Pair", {0, 0, 1, 1}, 0);
    auto* inverter = new UIPicture(nullptr, {300, 0, 10, 10}, "White", {0, 0, 1, 1}, 0);
    inverter->SetColour(1, 1, 1, -1);
    ourDesktop->Render();
    EXPECT_EQ(At(205, 5), kGreen);
    EXPECT_EQ(At(199, 5), kBlue);
    EXPECT_EQ(At(305, 5), (Pixel{255, 255, 0})) << "blue inverted";
}

TEST_F(DesktopDraw, LinesIgnoreTheStacks)
{
    auto* context = ourDesktop->GetContext();
    // The clip area covers 100 to 109 both ways and misses the line altogether, so the line shows
    // only if clipping is not applied to it.
    UIClipStack::PushArea(context, {100, 100, 10, 10});
    const float red[4] = {1, 0, 0, 1};
    context->DrawLine({0, 10}, {20, 10}, red, 2);
    UIClipStack::PopArea(context);
    // Two rows wide, placed by the lines' pixel offsets on rows 10 and 11.
    EXPECT_EQ(At(5, 10), kRed);
    EXPECT_EQ(At(5, 11), kRed);
    EXPECT_EQ(At(5, 9), kBlue);
    EXPECT_EQ(At(5, 12), kBlue);
    EXPECT_EQ(At(25, 10), kBlue);
}

TEST_F(DesktopDraw, CamerasClearTheirAreaToTheirBackground)
{
    Scene scene;
    Scene::SetActive(&scene);
    auto* camera = new RWUICamera(nullptr, {10, 10, 20, 20});
    camera->SetBackground({1, 0, 0, 1});
    auto* keeper = new RWUICamera(nullptr, {50, 10, 20, 20});
    // Green with alpha 0: had the colour been cleared too, pixel (60, 20) would be green.
    keeper->SetBackground({0, 1, 0, 0});
    ourDesktop->Render();
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(29, 29), kRed);
    EXPECT_EQ(At(30, 30), kBlue);
    EXPECT_EQ(At(60, 20), kBlue) << "alpha 0 clears only the depth";
    // The camera's own raster is its area.
    EXPECT_EQ(RenderKit::RasterGetWidth(camera->GetKitCamera()->raster), 20);
    const std::string picture = camera->GetImageAsString();
    // Six hex digits for each pixel after a header of 16.
    ASSERT_EQ(picture.size(), 20u * 20u * 6u + 16u);
    // The header ends in 0014 twice, 20 in hex for the width and the height, and the first pixel
    // follows as FF0000, red.
    EXPECT_EQ(picture.substr(0, 22), "0808080000140014FF0000");
    Scene::SetActive(nullptr);
}

TEST_F(DesktopDraw, PresentsSyncOnceAndBadCamerasCostTheirFrameOnly)
{
    CountingSync sync;
    UIContext::ourSyncInterface = &sync;
    // Made before the picture, so that it is drawn first and its exception keeps the picture from
    // being drawn.
    new Throwing;
    new UIPicture(nullptr, {0, 100, 10, 10}, "Pair", {0, 0, 1, 1}, 0);
    EXPECT_NO_THROW(ourDesktop->Render());
    EXPECT_EQ(At(5, 105), kBlue) << "the rest of the frame is dropped";
    ourDesktop->Present();
    EXPECT_EQ(sync.myCount, 1);
    ourDesktop->ShowImage("Pair");
    // ShowImage syncs twice, taking the count from 1 to 3.
    EXPECT_EQ(sync.myCount, 3);
    // The two left are the throwing object and the picture made above.
    EXPECT_EQ(ourDesktop->GetChildren().size(), 2u) << "the splash picture is gone";
    // The sync object is local to this test, so the static pointer must not outlive it.
    UIContext::ourSyncInterface = nullptr;
    // Only the bottom entry remains: the exception left no pushed area behind for later tests.
    EXPECT_EQ(ourDesktop->GetContext()->GetClipStack().size(), 1u);
}

// A border's slices: corners as large as the halves of its texture rectangle, edges stretched
// between them, the centre only when filled; a frame smaller than its rectangle meets in its
// middle.
TEST_F(DesktopDraw, BorderSlicesFollowTheTextureRectangleAndTheFill)
{
    using Areas = std::vector<UIRect>;
    struct Case
    {
        UIRect area;
        UIRect textureRect;
        bool fill;
        // Listed row by row from the top left, with the centre fifth when filled. A 16 x 16
        // rectangle gives corners of 8, leaving edges 64 - 16 = 48 wide and 48 - 16 = 32 high. In
        // the 2 x 2 frame the corners shrink from 1.5 to 1, and the edges and centre stay in the
        // list with no width or height.
        Areas expected;
    } cases[] = {
        {{0, 0, 64, 48},
         {0, 16, 16, 16},
         false,
         Areas{{0, 0, 8, 8},
               {8, 0, 48, 8},
               {56, 0, 8, 8},
               {0, 8, 8, 32},
               {56, 8, 8, 32},
               {0, 40, 8, 8},
               {8, 40, 48, 8},
               {56, 40, 8, 8}}},
        {{0, 0, 64, 48},
         {0, 32, 3, 3},
         true,
         Areas{{0, 0, 1.5f, 1.5f},
               {1.5f, 0, 61, 1.5f},
               {62.5f, 0, 1.5f, 1.5f},
               {0, 1.5f, 1.5f, 45},
               {1.5f, 1.5f, 61, 45},
               {62.5f, 1.5f, 1.5f, 45},
               {0, 46.5f, 1.5f, 1.5f},
               {1.5f, 46.5f, 61, 1.5f},
               {62.5f, 46.5f, 1.5f, 1.5f}}},
        {{0, 0, 2, 2},
         {0, 32, 3, 3},
         true,
         Areas{{0, 0, 1, 1},
               {1, 0, 0, 1},
               {1, 0, 1, 1},
               {0, 1, 1, 0},
               {1, 1, 0, 0},
               {1, 1, 1, 0},
               {0, 1, 1, 1},
               {1, 1, 0, 1},
               {1, 1, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        auto* border = new UIBorder(nullptr, c.area, c.textureRect, c.fill);
        Areas areas;
        for (const UIQuad& quad : border->GetFrame().GetQuads())
            areas.push_back(quad.GetArea());
        // Exact comparison works because the halves and whole numbers used here have no rounding
        // error in a float.
        EXPECT_EQ(areas, c.expected) << c.area.width << " x " << c.area.height << (c.fill ? " filled" : "");
    }
}

// A border draws its frame in its colour and, unfilled, leaves its inside to what lies below; it
// never takes the mouse, and a new area moves it but keeps the frame's size.
TEST_F(DesktopDraw, BordersFrameTheirAreaInTheirColour)
{
    auto* open = new UIBorder(nullptr, {100, 100, 64, 48}, {0, 16, 16, 16}, false);
    auto* filled = new UIBorder(nullptr, {300, 100, 64, 48}, {0, 16, 16, 16}, true);
    open->SetColour(1, 0, 0, 1);
    filled->SetColour(0, 1, 0, 1);
    EXPECT_EQ(open->GetColour(), (UIColour{1, 0, 0, 1}));
    for (const UIQuad& quad : open->GetFrame().GetQuads())
        EXPECT_EQ(quad.myVertices[0].colour, open->GetFrame().GetQuads().front().myVertices[0].colour);
    ourDesktop->Render();
    // Thresholds rather than equality, so that shading within the border's texture is allowed.
    auto reddish = [](const Pixel& p) { return p.red > 150 && p.green < 50 && p.blue < 50; };
    auto greenish = [](const Pixel& p) { return p.green > 150 && p.red < 50 && p.blue < 50; };
    for (auto [x, y] : {std::pair{101, 101}, {130, 102}, {162, 124}, {130, 146}, {101, 140}})
        EXPECT_TRUE(reddish(At(x, y))) << x << ", " << y << ": " << At(x, y);
    EXPECT_EQ(At(132, 124), kBlue) << "an unfilled inside";
    EXPECT_EQ(At(164, 124), kBlue) << "past the right edge";
    EXPECT_TRUE(greenish(At(332, 124))) << "a filled inside: " << At(332, 124);
    // The point lies on the open border's top left corner, yet the desktop itself answers.
    EXPECT_EQ(ourDesktop->HitTest(101, 101, 1, 1), ourDesktop);

    open->SetArea({500, 300, 200, 200});
    ourDesktop->Present();
    ourDesktop->Render();
    EXPECT_TRUE(reddish(At(501, 301)));
    // 62 and 46 pixels in from the new corner, inside the last slice of a frame still 64 x 48.
    EXPECT_TRUE(reddish(At(562, 346))) << "the old bottom-right corner";
    EXPECT_EQ(At(600, 400), kBlue);
    EXPECT_EQ(At(698, 498), kBlue) << "the frame keeps its size";
}
