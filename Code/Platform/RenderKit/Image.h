// Images in memory (8-bit red, green, blue, alpha, top row first) and the readers that make
// them from files, chosen by the file's extension among the registered formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace RenderKit
{
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes
};

// Sides above this are refused by the readers, so a damaged header cannot ask for more.
inline constexpr int kMaxImageSide = 8192;
inline constexpr std::uint64_t kMaxImagePixels = 32ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxImageFileBytes = 64ull * 1024 * 1024;

// A reader: false with a message (naming the file and what is wrong) in error.
using ImageReader = bool (*)(const std::string& path, Image& out, std::string& error);

bool ReadPngImage(const std::string& path, Image& out, std::string& error);
bool ReadBmpImage(const std::string& path, Image& out, std::string& error);
// The same readers over bytes already in memory; name is used in messages.
bool DecodePngImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                    std::string& error);
bool DecodeBmpImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                    std::string& error);
// A PNG or a BMP file in memory, as its first bytes tell.
bool DecodeImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                 std::string& error);

// Registers the reader for an extension (without the dot, matched without regard to case).
// False when the extension is empty or the reader null.
bool ImageRegisterImageFormat(const std::string& extension, ImageReader reader);
void ImageUnregisterAllFormats();
// Reads with the reader of the file's extension (a name without one is tried with each
// registered extension); false with the reason in GetLastError.
bool ImageRead(const std::string& path, Image& out);

// The folder that texture names are read from (with its trailing "/", or empty).
void ImageSetPath(const std::string& path);
const std::string& ImageGetPath();

// Writes the image as an 8-bit RGBA PNG file; false with the reason in error.
bool WritePngImage(const std::string& path, const Image& image, std::string& error);
} // namespace RenderKit
