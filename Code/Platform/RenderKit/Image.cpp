/*
 * Decodes PNG and BMP data into top-down RGBA pixels of four bytes each, and writes such images as
 * PNG. ImageRead picks a reader by the path's extension from a process-wide registry that starts
 * empty, so a format has to be registered before its files can be read that way. The path readers
 * load the whole file and pass it to the decoders, which also work on bytes in memory. These
 * report failure through an error string, which ImageRead hands on to SetLastError.
 */
#include "Platform/RenderKit/Image.h"

#include "Platform/RenderKit/Engine.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>

namespace RenderKit
{
namespace
{
// Built on the first call, so a format can be registered even while other static objects are still
// being constructed.
std::map<std::string, ImageReader>& Readers()
{
    static std::map<std::string, ImageReader> ourReaders;
    return ourReaders;
}

std::string& ImagePath()
{
    static std::string ourPath;
    return ourPath;
}

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "Cannot open image file '" + path + "'";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg answers -1 on failure. The limit is applied before the resize, so an oversized file
    // costs no memory.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxImageFileBytes)
    {
        error = "Image file '" + path + "' is too large or unreadable";
        return false;
    }
    file.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(out.data()), size))
    {
        error = "Cannot read image file '" + path + "'";
        return false;
    }
    return true;
}

bool CheckSize(const std::string& name, std::int64_t width, std::int64_t height, std::string& error)
{
    // The sides are tested first, so the product is formed only from positive values within
    // kMaxImageSide.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::uint64_t>(width * height) > kMaxImagePixels)
    {
        error = "Image '" + name + "' has an unsupported size " + std::to_string(width) + " x " +
                std::to_string(height);
        return false;
    }
    return true;
}

// Put together byte by byte, so it works at unaligned offsets and on hosts of either byte order:
// 0x34 0x12 gives 0x1234.
std::uint32_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}
} // namespace

bool DecodePngImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                    std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header, so the size can be checked before memory is taken for the
    // pixels.
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        error = "Image '" + name + "' is not a readable PNG file: " + image.message;
        return false;
    }
    if (!CheckSize(name, image.width, image.height, error))
    {
        // Giving up between begin and finish leaves libpng's read state allocated, so it has to be
        // freed here.
        png_image_free(&image);
        return false;
    }
    // Makes libpng convert grey, palette and 16-bit files to four bytes a pixel. PNG_IMAGE_SIZE
    // depends on the format, so it is set first.
    image.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr))
    {
        error = "Image '" + name + "' is a damaged PNG file: " + image.message;
        png_image_free(&image);
        return false;
    }
    out = std::move(result);
    return true;
}

bool DecodeBmpImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                    std::string& error)
{
    auto fail = [&](const std::string& what)
    {
        error = "Image '" + name + "' is not a readable BMP file: " + what;
        return false;
    };
    constexpr std::size_t kFileHeader = 14;
    // The fields below are read at fixed offsets up to byte 49, so the 54 bytes of both headers
    // must be present.
    if (size < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M')
        return fail("no bitmap header");
    const std::uint32_t pixelOffset = Le32(data + 10);
    const std::uint32_t headerSize = Le32(data + 14);
    // The subtraction cannot wrap, as size is at least 54 by now.
    if (headerSize < 40 || headerSize > size - kFileHeader)
        return fail("header size " + std::to_string(headerSize));
    const auto width = static_cast<std::int32_t>(Le32(data + 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(data + 22));
    const std::uint32_t bits = Le16(data + 28);
    const std::uint32_t compression = Le32(data + 30);
    std::uint32_t paletteCount = Le32(data + 46);
    // A negative height marks rows stored top first. It is widened before the negation because the
    // lowest 32-bit value has no positive counterpart in 32 bits.
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (!CheckSize(name, width, height, error))
        return false;
    if (compression != 0)
        return fail("compression " + std::to_string(compression) + " is not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return fail(std::to_string(bits) + " bits per pixel are not supported");
    std::vector<std::uint8_t> palette;
    if (bits <= 8)
    {
        const std::uint32_t most = 1u << bits;
        // Zero stands for a full palette, such as 16 entries at 4 bits; a larger count is cut to
        // what an index can reach.
        if (paletteCount == 0 || paletteCount > most)
            paletteCount = most;
        const std::size_t paletteStart = kFileHeader + headerSize;
        if (paletteStart + static_cast<std::size_t>(paletteCount) * 4 > size)
            return fail("the palette runs past the end of the file");
        palette.assign(data + paletteStart, data + paletteStart + paletteCount * 4);
    }
    // Rows are padded to whole 4-byte words: 3 pixels at 24 bits are 72 bits, which round up to 3
    // words, or 12 bytes.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The offset is compared first, so that size - pixelOffset cannot wrap.
    if (pixelOffset > size || rowBytes * height > size - pixelOffset)
        return fail("the pixels run past the end of the file");
    Image result;
    result.width = width;
    result.height = static_cast<int>(height);
    result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::int64_t row = 0; row < height; row++)
    {
        // In a bottom-up file the last stored row is the top one: with height 4, rows 0 to 3 come
        // from stored rows 3 to 0.
        const std::uint8_t* source = data + pixelOffset + rowBytes * (topDown ? row : height - 1 - row);
        std::uint8_t* target = &result.pixels[static_cast<std::size_t>(row) * width * 4];
        for (std::int32_t x = 0; x < width; x++, target += 4)
        {
            if (bits <= 8)
            {
                const std::uint32_t bitOffset = static_cast<std::uint32_t>(x) * bits;
                const std::uint32_t byte = source[bitOffset / 8];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 has bit offset 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half.
                const std::uint32_t index = (byte >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1);
                // The palette may be shorter than the bits allow: with 10 entries at 8 bits, index
                // 10 and up would read past it.
                if (index >= paletteCount)
                    return fail("palette index " + std::to_string(index) + " out of range");
                // Palette entries are stored blue, green, red and a fourth byte that is ignored,
                // so the order is turned round.
                target[0] = palette[index * 4 + 2];
                target[1] = palette[index * 4 + 1];
                target[2] = palette[index * 4 + 0];
                target[3] = 255;
            }
            else
            {
                const std::uint8_t* p = source + static_cast<std::size_t>(x) * (bits / 8);
                target[0] = p[2];
                target[1] = p[1];
                target[2] = p[0];
                // 32-bit files of this kind carry no meaningful alpha.
                target[3] = 255;
            }
        }
    }
    // Handed over only now, so a failed decode leaves the caller's image as it was.
    out = std::move(result);
    return true;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, const std::string& name, Image& out,
                 std::string& error)
{
    static const std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    // Four bytes are enough to choose the decoder; libpng checks the full signature itself.
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return DecodePngImage(data, size, name, out, error);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return DecodeBmpImage(data, size, name, out, error);
    error = "Image '" + name + "' is neither a PNG nor a BMP file";
    return false;
}

bool ReadPngImage(const std::string& path, Image& out, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // A failed read skips the decoder, so its error message is kept.
    return ReadFileBytes(path, bytes, error) && DecodePngImage(bytes.data(), bytes.size(), path, out, error);
}

bool ReadBmpImage(const std::string& path, Image& out, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    return ReadFileBytes(path, bytes, error) && DecodeBmpImage(bytes.data(), bytes.size(), path, out, error);
}

bool ImageRegisterImageFormat(const std::string& extension, ImageReader reader)
{
    if (extension.empty() || !reader)
        return false;
    // The key is in lower case to match the lookup in ImageRead; registering an extension again
    // replaces its reader.
    Readers()[Lower(extension)] = reader;
    return true;
}

void ImageUnregisterAllFormats()
{
    Readers().clear();
}

bool ImageRead(const std::string& path, Image& out)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: in "a.b/c" the dot is at 1 and the slash
    // at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    {
        // A name without an extension is tried with each registered one, PNG first.
        std::vector<std::string> extensions;
        if (Readers().count("png"))
            extensions.push_back("png");
        for (const auto& [extension, reader] : Readers())
            if (extension != "png")
                extensions.push_back(extension);
        for (const std::string& extension : extensions)
        {
            // The first file that opens decides the result: if its reader fails, the remaining
            // extensions are not tried.
            std::ifstream probe(path + "." + extension, std::ios::binary);
            if (probe)
                return ImageRead(path + "." + extension, out);
        }
        SetLastError("No image file '" + path + "' with the extension of a registered reader");
        return false;
    }
    const auto found = Readers().find(Lower(path.substr(dot + 1)));
    if (found == Readers().end())
    {
        SetLastError("No image reader is registered for '" + path + "'");
        return false;
    }
    std::string error;
    if (!found->second(path, out, error))
    {
        SetLastError(error);
        return false;
    }
    return true;
}

void ImageSetPath(const std::string& path)
{
    ImagePath() = path;
}

const std::string& ImageGetPath()
{
    return ImagePath();
}

bool WritePngImage(const std::string& path, const Image& image, std::string& error)
{
    // libpng is given only a pointer and works out the length from the sides, so a shorter pixel
    // array would be read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    {
        error = "Cannot write '" + path + "': the image is empty or inconsistent";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The zero after the path asks for no conversion to 8 bits, and the one after the pixels means
    // rows without padding.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
    {
        error = "Cannot write '" + path + "': " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
} // namespace RenderKit
