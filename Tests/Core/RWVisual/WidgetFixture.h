// The widgets on the desktop fixture, in a content folder of the test's own that is the current
// folder and a readable root: a font whose glyphs are all 10 by 16 pixels (codes 32 to 126, as
// "Fonts/edit.met", the widgets' own font), the UI texture, and three one-colour images for the
// three looks of an image button. A listener counts what the widgets report.
#pragma once

#include "Core/File/FileSystem.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/UICallback.h"
#include "Core/RWVisual/UIInput.h"
#include "DesktopFixture.h"
#include "Platform/RenderKit/Image.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace WidgetTest
{
// These two must agree with the metrics that SetUp writes, where each glyph is 10 wide and runs
// from 0 to 16.
inline constexpr float kGlyphWidth = 10.0f;
inline constexpr float kLineHeight = 16.0f;
// Relative paths, which work because SetUp makes the test's folder the current one.
inline constexpr const char* kUpImage = "Images/Up.png";
inline constexpr const char* kDownImage = "Images/Down.png";
inline constexpr const char* kOffImage = "Images/Off.png";

struct Listener : UICallback
{
    void OnChange(UIObject*) override { myEvents.push_back("change"); }
    void OnResize(UIObject*) override { myEvents.push_back("resize"); }
    void OnMouseLDown(UIObject*) override { myEvents.push_back("ldown"); }
    void OnMouseLUp(UIObject*) override { myEvents.push_back("lup"); }
    // Right buttons and moves are not recorded, so a comparison of the whole list is not disturbed
    // by the motions that the helpers below send.
    void OnMouseRDown(UIObject*) override {}
    void OnMouseRUp(UIObject*) override {}
    void OnMouseMove(UIObject*) override {}
    int Count(const std::string& event) const
    {
        int count = 0;
        for (const std::string& each : myEvents)
            count += each == event;
        return count;
    }
    std::vector<std::string> myEvents;
};

class WidgetSuite : public DesktopSuite
{
protected:
    void SetUp() override
    {
        DesktopSuite::SetUp();
        myPrevious = std::filesystem::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        myFolder = std::filesystem::temp_directory_path() / ("wendax-widgets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(myFolder);
        // Has to precede the writing, as all the files below are given by relative path.
        std::filesystem::current_path(myFolder);
        WritePng("Fonts/Glyphs.png", 1024, 16, {255, 255, 255, 255});
        std::string metrics = "METRICS1\r\nGlyphs.png\r\n0\r\n";
        for (int code = 32; code <= 126; code++)
        {
            // Glyphs lie side by side: code 65 starts at (65 - 32) * 10 = 330 and gives the line
            // "65 330 0 340 16". The last one ends at 950, within the image's 1024.
            const int left = (code - 32) * 10;
            metrics += std::to_string(code) + " " + std::to_string(left) + " 0 " + std::to_string(left + 10) +
                       " 16\r\n";
        }
        // Binary mode keeps the line ends as written. The temporary stream closes at the end of
        // the statement, so the file is complete before anything reads it.
        std::ofstream("Fonts/edit.met", std::ios::binary) << metrics;
        WritePng("UI/UI.png", 64, 64, {200, 200, 200, 255});
        WritePng("UI/white.png", 1, 1, {255, 255, 255, 255});
        WritePng(kUpImage, 1, 1, {255, 0, 0, 255});
        WritePng(kDownImage, 1, 1, {0, 255, 0, 255});
        WritePng(kOffImage, 1, 1, {0, 0, 255, 255});
        // Reset comes first, so that the read path added next is the one in force for the test.
        FileSystem::ResetForTesting();
        FileSystem::AddValidReadPath(myFolder.string());
        RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
    }
    void TearDown() override
    {
        DesktopSuite::TearDown();
        // Cached fonts are dropped before their files go, so the next test loads its own.
        Font::ClearCache();
        FileSystem::ResetForTesting();
        // The process leaves the folder before it is deleted.
        std::filesystem::current_path(myPrevious);
        std::filesystem::remove_all(myFolder);
    }

    static void WritePng(const std::string& relative, int width, int height,
                         const std::vector<std::uint8_t>& rgba)
    {
        RenderKit::Image image;
        image.width = width;
        image.height = height;
        // Repeats the one colour for each pixel, so rgba has to hold exactly four values.
        for (int i = 0; i < width * height; i++)
            image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
        std::filesystem::create_directories(std::filesystem::path(relative).parent_path());
        std::string error;
        ASSERT_TRUE(RenderKit::WritePngImage(relative, image, error)) << error;
    }

    // The pointer to desktop pixels, each step a motion the desktop passes on.
    static void MoveTo(float x, float y)
    {
        // The cast cuts fractions towards zero: 12.7 becomes 12.
        SetUICursor(static_cast<int>(x), static_cast<int>(y));
        ourDesktop->OnMouseMove();
    }
    static void PressAt(float x, float y)
    {
        // The motion comes first, so the hover is up to date when the button goes down.
        MoveTo(x, y);
        ourDesktop->OnMouseLDown();
    }
    static void ReleaseAt(float x, float y)
    {
        MoveTo(x, y);
        ourDesktop->OnMouseLUp();
    }

    Testing::ScopedStore myStore;
    Listener myListener;
    std::filesystem::path myPrevious;
    std::filesystem::path myFolder;
};
} // namespace WidgetTest
