// Whole frames of a desktop drawn through the Direct3D 9 renderer (the desktop made with
// "use_dx9"), read back from the device's back buffer and saved as PNG files under
// "RenderedFrames/" like the kit's frames. The content folder is the working folder, so that
// the effects and their images are found as the program finds them.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/Window/Window.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct DxPixel
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int Brightness() const { return red + green + blue; }
    bool operator==(const DxPixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DxPixel& p)
{
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// A picture read back, top row first, four bytes a pixel.
struct DxFrame
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    DxPixel At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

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
        myFrameFolder = std::filesystem::absolute("RenderedFrames").string();
        std::filesystem::current_path(WENDAX_CONTENT_DIR);
        SetConfigBool("use_dx9", true);
    }

    void TearDown() override
    {
        CloseDesktop();
        std::filesystem::current_path(myPrevious);
        if (!HasFailure() && !std::getenv("WENDAX_KEEP_FRAMES"))
            for (const std::string& path : mySaved)
                std::filesystem::remove(path);
    }

    // Settings that the context reads as it is made ("stencil_shadows") go in before. With
    // kit set the desktop draws through the kit's renderer instead, with a kit camera.
    void OpenDesktop(bool kit = false)
    {
        SetConfigBool("use_dx9", !kit);
        if (std::getenv("WENDAX_FRAME_WINDOW"))
        {
            Window::CreateOptions options;
            options.title = "Direct3D 9 frames";
            options.width = 800;
            options.height = 600;
            myWindow = Window::Create(options);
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
    DxFrame DrawFrame(const std::string& tag = "frame")
    {
        myDesktop->Render();
        DxFrame frame;
        if (DxRenderer::GetDevice())
            frame.rgba = DxRenderer::GetDevice()->ReadBackBuffer(frame.width, frame.height);
        else
            frame = ReadKitFrame();
        myDesktop->Present();
        Save(frame, tag);
        return frame;
    }

    DxFrame ReadKitFrame() const
    {
        RenderKit::Raster* raster = static_cast<RWUIContext*>(myDesktop->GetContext())->GetFrameBuffer();
        DxFrame frame;
        frame.width = RenderKit::RasterGetWidth(raster);
        frame.height = RenderKit::RasterGetHeight(raster);
        const int stride = RenderKit::RasterGetStride(raster);
        const std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockRead);
        frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        for (int y = 0; y < frame.height && pixels; y++)
            for (int x = 0; x < frame.width; x++)
            {
                const std::uint8_t* p = pixels + y * stride + x * 4;
                std::uint8_t* out = &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4];
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
            }
        RenderKit::RasterUnlock(raster);
        return frame;
    }

    void Save(const DxFrame& frame, const std::string& tag)
    {
        RenderKit::Image image;
        image.width = frame.width;
        image.height = frame.height;
        image.pixels = frame.rgba;
        for (std::size_t p = 3; p < image.pixels.size(); p += 4)
            image.pixels[p] = 255;
        std::filesystem::create_directories(myFrameFolder);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + tag;
        std::replace(name.begin(), name.end(), '/', '_');
        myLastPath = myFrameFolder + "/" + name + ".png";
        std::string error;
        ASSERT_TRUE(RenderKit::WritePngImage(myLastPath, image, error)) << error;
        mySaved.push_back(myLastPath);
    }

    // The pixel where a world point shows.
    DxPixel OfPoint(const DxFrame& frame, const Vector& point)
    {
        float x = 0.0f;
        float y = 0.0f;
        myCamera->GetScreenPoint(point, x, y);
        return frame.At(static_cast<int>(x), static_cast<int>(y));
    }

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

    void LookAt(const Vector& position, const Vector& target)
    {
        myCamera->SetPosition(position);
        myCamera->SetTarget(target, Vector(0.0f, 1.0f, 0.0f));
    }

    std::string Where() const { return "frame saved as " + myLastPath; }

    Testing::ScopedStore myStore;
    std::filesystem::path myPrevious;
    std::string myFrameFolder;
    std::vector<std::string> mySaved;
    std::string myLastPath;
    Window::Handle myWindow = nullptr;
    UIDesktop* myDesktop = nullptr;
    GCPtr<Scene> myScene;
    UICamera* myCamera = nullptr;
};
