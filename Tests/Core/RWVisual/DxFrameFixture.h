// Whole frames of a desktop drawn through the Direct3D 9 renderer (the desktop made with
// "use_dx9"), read back from the device's back buffer and saved as PNG files under
// "RenderedFrames/" like the kit's frames. The content folder is the working folder, so that
// the effects and their images are found as the program finds them.
#pragma once

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "FrameReadback.h"
#include "Platform/Window/Window.h"
#include "SceneDrawSupport.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A window of the client size, shown (null where none can be made).
inline Window::Handle MakeWindow(const std::string& title, int width, int height)
{
    Window::CreateOptions options;
    options.title = title;
    options.width = width;
    options.height = height;
    return Window::Create(options);
}

class DxFrameSuite : public testing::Test
{
protected:
    static constexpr float kViewX = 80.0f;
    static constexpr float kViewY = 60.0f;
    static constexpr float kViewWidth = 320.0f;
    static constexpr float kViewHeight = 240.0f;

    void SetUp() override
    {
        myPrevious = std::filesystem::current_path();
        std::filesystem::current_path(WENDAX_CONTENT_DIR);
        // Model files are read as a script's files are: from where scripts may read.
        FileSystem::AddValidReadPath(WENDAX_CONTENT_DIR);
        SetConfigBool("use_dx9", true);
    }

    void TearDown() override
    {
        CloseDesktop();
        FileSystem::RemoveValidReadPath(WENDAX_CONTENT_DIR);
        std::filesystem::current_path(myPrevious);
        myFrames.Finish(HasFailure());
    }

    // Settings that the context reads as it is made ("stencil_shadows") go in before. With
    // kit set the desktop draws through the kit's renderer instead, with a kit camera.
    void OpenDesktop(bool kit = false)
    {
        SetConfigBool("use_dx9", !kit);
        if (std::getenv("WENDAX_FRAME_WINDOW"))
        {
            myWindow = MakeWindow("Direct3D 9 frames", 800, 600);
            ASSERT_NE(myWindow, nullptr);
        }
        myDesktop = new UIDesktop(myWindow);
        myDesktop->SetArea({0.0f, 0.0f, 800.0f, 600.0f});
        UIDesktop::SetActive(myDesktop);
        if (std::getenv("WENDAX_FRAME_WINDOW") && !kit)
        {
            ASSERT_EQ(DxRenderer::GetDevice()->GetWindow(), myWindow) << "the device is not the window's";
        }
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        const UIRect area{kViewX, kViewY, kViewWidth, kViewHeight};
        myCamera =
            kit ? static_cast<UICamera*>(new RWUICamera(myDesktop, area)) : new DXUICamera(myDesktop, area);
        myCamera->SetBackground({0.2f, 0.3f, 0.4f, 1.0f});
    }

    void CloseDesktop()
    {
        if (!myDesktop)
            return;
        myDesktop->DeleteChildren();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        UIDesktop::SetActive(nullptr);
        delete myDesktop;
        myDesktop = nullptr;
        if (myWindow)
            Window::Destroy(myWindow);
        myWindow = nullptr;
    }

    DXUIContext* Context() const { return static_cast<DXUIContext*>(myDesktop->GetContext()); }

    // One frame of the whole desktop, read back and saved under the test's name and the tag.
    FramePicture DrawFrame(const std::string& tag = "frame")
    {
        myDesktop->Render();
        FramePicture frame;
        if (DxRenderer::GetDevice())
            frame.rgba = DxRenderer::GetDevice()->ReadBackBuffer(frame.width, frame.height);
        else
            ReadRaster(static_cast<RWUIContext*>(myDesktop->GetContext())->GetFrameBuffer(), frame);
        myDesktop->Present();
        Save(frame, tag);
        return frame;
    }

    void Save(const FramePicture& frame, const std::string& tag)
    {
        std::string error;
        ASSERT_TRUE(myFrames.Save(frame, tag, error)) << error;
    }

    // The pixel where a world point shows: the Direct3D 9 camera answers window points, the
    // kit's camera points in its view.
    Pixel OfPoint(const FramePicture& frame, const Vector& point)
    {
        float x = 0.0f;
        float y = 0.0f;
        myCamera->GetScreenPoint(point, x, y);
        if (dynamic_cast<RWUICamera*>(myCamera))
        {
            x += kViewX;
            y += kViewY;
        }
        return frame.At(static_cast<int>(x), static_cast<int>(y));
    }

    GCPtr<Visual> Box(const Vector& position, const Vector& size, float red, float green, float blue)
    {
        return AddBox(*myScene, position, size, red, green, blue);
    }

    GCPtr<Visual> Ball(const Vector& position, float radius, float red, float green, float blue)
    {
        return AddBall(*myScene, position, radius, red, green, blue);
    }

    void LookAt(const Vector& position, const Vector& target) { ::LookAt(*myCamera, position, target); }

    std::string Where() const { return myFrames.Where(); }

    // The background that OpenDesktop gives the camera, as a frame shows it.
    static bool IsBackground(const Pixel& p) { return Near(p, {51, 76, 102}, 2); }

    // The view's pixels that show an object.
    static std::vector<bool> Mask(const FramePicture& frame)
    {
        std::vector<bool> mask;
        for (int y = 0; y < static_cast<int>(kViewHeight); y++)
            for (int x = 0; x < static_cast<int>(kViewWidth); x++)
                mask.push_back(
                    !IsBackground(frame.At(static_cast<int>(kViewX) + x, static_cast<int>(kViewY) + y)));
        return mask;
    }

    // Where two pictures of the view differ by more than rounding: what a part of a scene
    // adds to the picture.
    static std::vector<bool> Footprint(const FramePicture& with, const FramePicture& without)
    {
        std::vector<bool> mask;
        for (int y = 0; y < static_cast<int>(kViewHeight); y++)
            for (int x = 0; x < static_cast<int>(kViewWidth); x++)
            {
                const int px = static_cast<int>(kViewX) + x;
                const int py = static_cast<int>(kViewY) + y;
                mask.push_back(!Near(with.At(px, py), without.At(px, py), 2));
            }
        return mask;
    }

    // Pixels of two masks of the view: in either, in both.
    static std::pair<int, int> Overlap(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        int either = 0;
        int both = 0;
        for (std::size_t i = 0; i < a.size(); i++)
        {
            either += a[i] || b[i];
            both += a[i] && b[i];
        }
        return {either, both};
    }

    // The same, where a pixel of one mask counts as met when the other has one within a
    // pixel of it: the two rasterisers round the edges of small shapes apart.
    static std::pair<int, int> OverlapWithinAPixel(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        const int width = static_cast<int>(kViewWidth);
        const int height = static_cast<int>(a.size()) / width;
        auto near = [&](const std::vector<bool>& mask, int x, int y)
        {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height &&
                        mask[static_cast<std::size_t>((y + dy) * width + x + dx)])
                        return true;
            return false;
        };
        int either = 0;
        int met = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                const std::size_t i = static_cast<std::size_t>(y * width + x);
                if (!a[i] && !b[i])
                    continue;
                either++;
                met += a[i] ? near(b, x, y) : near(a, x, y);
            }
        return {either, met};
    }

    Testing::ScopedStore myStore;
    std::filesystem::path myPrevious;
    SavedFrames myFrames;
    Window::Handle myWindow = nullptr;
    UIDesktop* myDesktop = nullptr;
    GCPtr<Scene> myScene;
    UICamera* myCamera = nullptr;
};
