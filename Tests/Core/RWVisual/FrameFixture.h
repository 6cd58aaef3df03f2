// Whole frames of the desktop, drawn offscreen through a kit camera into a test scene, read
// back from the frame buffer and saved as PNG files under "RenderedFrames/" in the test's
// working folder. A test that fails keeps its pictures there for a person to look at (with
// WENDAX_KEEP_FRAMES set, every test does).
#pragma once

#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/Window/Window.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct Pixel
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Pixel&) const = default;
    int Brightness() const { return red + green + blue; }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// Near in every channel.
inline bool Near(const Pixel& a, const Pixel& b, int tolerance = 3)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

class FrameSuite : public testing::Test
{
protected:
    static constexpr float kViewX = 80.0f;
    static constexpr float kViewY = 60.0f;
    static constexpr float kViewWidth = 320.0f;
    static constexpr float kViewHeight = 240.0f;

    // With WENDAX_FRAME_WINDOW set (the run under Xvfb), the desktop is made on a real window
    // and draws through that window's OpenGL context; otherwise it draws offscreen.
    static void SetUpTestSuite()
    {
        ourFrameFolder = std::filesystem::absolute("RenderedFrames").string();
        if (std::getenv("WENDAX_FRAME_WINDOW"))
        {
            Window::CreateOptions options;
            options.title = "Frames";
            options.width = 800;
            options.height = 600;
            ourWindow = Window::Create(options);
        }
        ourDesktop = new UIDesktop(ourWindow);
        ourDesktop->SetArea({0.0f, 0.0f, 800.0f, 600.0f});
    }
    static void TearDownTestSuite()
    {
        UIDesktop::SetActive(nullptr);
        delete ourDesktop;
        ourDesktop = nullptr;
        if (ourWindow)
            Window::Destroy(ourWindow);
        ourWindow = nullptr;
    }

    void SetUp() override
    {
        if (std::getenv("WENDAX_FRAME_WINDOW"))
        {
            ASSERT_NE(ourWindow, nullptr) << "no window for the frames";
            ASSERT_FALSE(Window::IsOffscreen()) << "the frames are to be drawn in a real window";
            ASSERT_EQ(RenderKit::Backend::GetContextWindow(), ourWindow) << "the context is not the window's";
        }
        UIDesktop::SetActive(ourDesktop);
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        myCamera = new RWUICamera(ourDesktop, {kViewX, kViewY, kViewWidth, kViewHeight});
        myCamera->SetBackground({0.2f, 0.3f, 0.4f, 1.0f});
    }

    void TearDown() override
    {
        ourDesktop->DeleteChildren();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        UIDesktop::SetActive(nullptr);
        // WENDAX_KEEP_FRAMES set keeps the pictures of passing tests too.
        if (!HasFailure() && !std::getenv("WENDAX_KEEP_FRAMES"))
        {
            for (const std::string& path : mySaved)
                std::filesystem::remove(path);
        }
    }

    // One frame of the whole desktop, read back and saved under the test's name and the tag.
    void DrawFrame(const std::string& tag = "frame")
    {
        ourDesktop->Render();
        auto* context = static_cast<RWUIContext*>(ourDesktop->GetContext());
        RenderKit::Raster* frame = context->GetFrameBuffer();
        myWidth = RenderKit::RasterGetWidth(frame);
        myHeight = RenderKit::RasterGetHeight(frame);
        const int stride = RenderKit::RasterGetStride(frame);
        const std::uint8_t* pixels = RenderKit::RasterLock(frame, RenderKit::kLockRead);
        ASSERT_NE(pixels, nullptr);
        RenderKit::Image image;
        image.width = myWidth;
        image.height = myHeight;
        image.pixels.resize(static_cast<std::size_t>(myWidth) * myHeight * 4);
        for (int y = 0; y < myHeight; y++)
            for (int x = 0; x < myWidth; x++)
            {
                const std::uint8_t* p = pixels + y * stride + x * 4;
                std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * myWidth + x) * 4];
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
            }
        RenderKit::RasterUnlock(frame);
        ourDesktop->Present();
        myImage = std::move(image);
        std::filesystem::create_directories(ourFrameFolder);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string path =
            ourFrameFolder + "/" + info->test_suite_name() + "." + info->name() + "." + tag + ".png";
        std::string error;
        ASSERT_TRUE(RenderKit::WritePngImage(path, myImage, error)) << error;
        mySaved.push_back(path);
        myLastPath = path;
    }

    // A pixel of the last frame, in window coordinates.
    Pixel At(int x, int y) const
    {
        const std::uint8_t* p = &myImage.pixels[(static_cast<std::size_t>(y) * myWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // A pixel of the last frame, relative to the camera's area.
    Pixel InView(float x, float y) const
    {
        return At(static_cast<int>(kViewX + x), static_cast<int>(kViewY + y));
    }
    // The pixel where a world point shows.
    Pixel OfPoint(const Vector& point)
    {
        float x = 0.0f;
        float y = 0.0f;
        myCamera->GetScreenPoint(point, x, y);
        return InView(x, y);
    }
    Pixel Background() const { return {51, 76, 102}; }

    GCPtr<Visual> Box(const Vector& position, const Vector& size, float red, float green, float blue)
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(position);
        b.SetDimensions(size);
        b.myColour[0] = red;
        b.myColour[1] = green;
        b.myColour[2] = blue;
        return myScene->CreateVisual(b);
    }

    // The camera at the position, looking at the target with y up.
    void LookAt(const Vector& position, const Vector& target)
    {
        myCamera->SetPosition(position);
        myCamera->SetTarget(target, Vector(0.0f, 1.0f, 0.0f));
    }

    std::string Where() const { return "frame saved as " + myLastPath; }

    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    RWUICamera* myCamera = nullptr;
    RenderKit::Image myImage;
    int myWidth = 0;
    int myHeight = 0;
    std::vector<std::string> mySaved;
    std::string myLastPath;

    static inline UIDesktop* ourDesktop = nullptr;
    static inline Window::Handle ourWindow = nullptr;
    static inline std::string ourFrameFolder;
};
