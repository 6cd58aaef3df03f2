// Frames read back for a test to look at: the colour of a pixel, the picture of a whole frame
// read from a kit raster, and the saving of pictures as PNG files named after the test. A test
// that fails keeps its pictures for a person to look at (with WENDAX_KEEP_FRAMES set, every
// test does).
#pragma once

#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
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

// A picture read back, top row first, four bytes a pixel: red, green, blue, alpha.
struct FramePicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // (-1, -1, -1) outside the picture.
    Pixel At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// The raster's pixels (blue, green, red in memory) as an opaque picture. False, and a black
// picture of the raster's size, when the raster cannot be read.
inline bool ReadRaster(RenderKit::Raster* raster, FramePicture& picture)
{
    picture.width = RenderKit::RasterGetWidth(raster);
    picture.height = RenderKit::RasterGetHeight(raster);
    picture.rgba.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
    const int stride = RenderKit::RasterGetStride(raster);
    const std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockRead);
    for (int y = 0; y < picture.height && pixels; y++)
        for (int x = 0; x < picture.width; x++)
        {
            const std::uint8_t* p = pixels + y * stride + x * 4;
            std::uint8_t* out = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = 255;
        }
    RenderKit::RasterUnlock(raster);
    return pixels != nullptr;
}

// The pictures one test saves, as "<folder>/<suite>.<test>.<tag>.png" (a parameterised test's
// "/" made "_").
class SavedFrames
{
public:
    // The folder is made absolute now, so that a test may change its working folder after.
    explicit SavedFrames(const std::string& folder = "RenderedFrames")
        : myFolder(std::filesystem::absolute(folder).string())
    {
    }

    // Saved opaque, whatever the picture's alpha; false with the reason.
    bool Save(const FramePicture& picture, const std::string& tag, std::string& error)
    {
        RenderKit::Image image;
        image.width = picture.width;
        image.height = picture.height;
        image.pixels = picture.rgba;
        for (std::size_t p = 3; p < image.pixels.size(); p += 4)
            image.pixels[p] = 255;
        std::filesystem::create_directories(myFolder);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + tag;
        std::replace(name.begin(), name.end(), '/', '_');
        myLastPath = myFolder + "/" + name + ".png";
        if (!RenderKit::WritePngImage(myLastPath, image, error))
            return false;
        mySaved.push_back(myLastPath);
        return true;
    }

    // At the test's end: a passing test's pictures go, unless WENDAX_KEEP_FRAMES is set.
    void Finish(bool failed)
    {
        if (!failed && !std::getenv("WENDAX_KEEP_FRAMES"))
            for (const std::string& path : mySaved)
                std::filesystem::remove(path);
        mySaved.clear();
    }

    std::string Where() const { return "frame saved as " + myLastPath; }

private:
    std::string myFolder;
    std::vector<std::string> mySaved;
    std::string myLastPath;
};
