// Whole frames of the desktop, drawn offscreen through a kit camera into a test scene, read
// back from the frame buffer and saved as PNG files under "RenderedFrames/" in the test's
// working folder.
#pragma once

#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "FrameReadback.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/Window/Window.h"
#include "SceneDrawSupport.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
        myFrames.Finish(HasFailure());
    }

    // One frame of the whole desktop, read back and saved under the test's name and the tag.
    void DrawFrame(const std::string& tag = "frame")
    {
        ourDesktop->Render();
        const bool read =
            ReadRaster(static_cast<RWUIContext*>(ourDesktop->GetContext())->GetFrameBuffer(), myFrame);
        ASSERT_TRUE(read) << "the frame buffer cannot be read";
        ourDesktop->Present();
        std::string error;
        ASSERT_TRUE(myFrames.Save(myFrame, tag, error)) << error;
    }

    // A pixel of the last frame, in window coordinates.
    Pixel At(int x, int y) const { return myFrame.At(x, y); }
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
        return AddBox(*myScene, position, size, red, green, blue);
    }

    void LookAt(const Vector& position, const Vector& target) { ::LookAt(*myCamera, position, target); }

    std::string Where() const { return myFrames.Where(); }

    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    RWUICamera* myCamera = nullptr;
    FramePicture myFrame;
    SavedFrames myFrames;

    static inline UIDesktop* ourDesktop = nullptr;
    static inline Window::Handle ourWindow = nullptr;
};
