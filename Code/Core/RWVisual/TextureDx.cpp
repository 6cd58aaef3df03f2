// Textures of the Direct3D 9 renderer: images read once per name and kept for the process,
// alpha textures from masks, normal maps from an image's brightness, and texel reads.
#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/Files/Files.h"
#include "Platform/Gpu/Gpu.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace
{
using TextureCache = std::map<std::string, std::unique_ptr<Gpu::Texture>>;

// A function-local static is built at its first use. The map owns the textures and nothing here
// erases an entry, so the bare pointers placed in handles stay valid. The key is the name as asked
// for, not the file found, so two spellings of one file make two textures.
TextureCache& Cache()
{
    static TextureCache ourCache;
    return ourCache;
}

// Kept apart from the colour cache because one name can stand for both a colour texture and the
// normal map made from it.
TextureCache& NormalMapCache()
{
    static TextureCache ourCache;
    return ourCache;
}

// Only the text is lowered, so the suffix must be given in lower case: "A.BMP" ends with ".bmp".
bool EndsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    // Without this test the unsigned subtraction below would wrap for a text shorter than the
    // suffix.
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); i++)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

bool ReadImage(const std::string& path, RenderKit::Image& image)
{
    std::string error;
    const std::string native = Files::NativePath(path);
    // The ending alone picks the reader: ".bmp" goes to the BMP reader and everything else, even a
    // name without an ending, to the PNG reader.
    const bool read = EndsWith(path, ".bmp") ? RenderKit::ReadBmpImage(native, image, error)
                                             : RenderKit::ReadPngImage(native, image, error);
    // A visual reads its image twice (colour and normal map), and every failed read is tried
    // again: each damaged file is traced once.
    if (!read)
        Texture::ReportUnreadable(path, path, error);
    return read;
}

// The name itself, else with ".png", else with ".bmp", else what the "texture_path" search
// finds for it (the kit's lookup); empty when nothing is found. A name found nowhere is
// traced once, so that a missing image does not pass for a white one in silence.
std::string FindImage(const std::string& name)
{
    // The bare name comes first, so a name with its own ending is taken as it stands; "a/b" is
    // tried as "a/b", "a/b.png" and "a/b.bmp".
    for (const char* extension : {"", ".png", ".bmp"})
        if (FileSystem::IsFile(name + extension))
            return name + extension;
    const std::string resolved = Texture::ResolvePath(name);
    // The search answers with the white image when it finds nothing; here that becomes an empty
    // string, which callers treat as a failed load.
    if (!Texture::IsFallback(resolved))
        return resolved;
    static std::set<std::string> ourTraced;
    // The insertion succeeds only for a name not yet in the set, which limits the trace to one
    // line per name.
    if (ourTraced.insert(name).second)
        TraceRelease("Texture '%s' not found (nor in the folders of \"texture_path\"); it is drawn white\n",
                     UserPathsIn(name).c_str());
    return "";
}

// The image holds red, green, blue, alpha, while the texture's bytes run blue, green, red, alpha,
// so the first and third swap: opaque red 255, 0, 0, 255 is stored as 0, 0, 255, 255.
std::unique_ptr<Gpu::Texture> ColourTexture(const RenderKit::Image& image)
{
    auto texture = std::make_unique<Gpu::Texture>(image.width, image.height, Gpu::Format::A8R8G8B8, true);
    std::vector<std::uint8_t>& texels = texture->LockTop();
    // One index serves both buffers, which relies on texture rows without padding. The bound stops
    // at the last whole pixel.
    for (std::size_t p = 0; p + 3 < image.pixels.size(); p += 4)
    {
        texels[p] = image.pixels[p + 2];
        texels[p + 1] = image.pixels[p + 1];
        texels[p + 2] = image.pixels[p];
        texels[p + 3] = image.pixels[p + 3];
    }
    texture->Unlock();
    return texture;
}

// Alpha only: opaque black becomes transparent, as the colour key of a mask says.
std::unique_ptr<Gpu::Texture> MaskTexture(const RenderKit::Image& image)
{
    auto texture = std::make_unique<Gpu::Texture>(image.width, image.height, Gpu::Format::A8, true);
    std::vector<std::uint8_t>& texels = texture->LockTop();
    for (std::size_t p = 0; p * 4 + 3 < image.pixels.size(); p++)
    {
        const std::uint8_t* rgba = &image.pixels[p * 4];
        // Only pure black at full alpha is the key: 0, 0, 0, 255 gives 0, but 0, 0, 0, 128 keeps
        // 128 and 1, 0, 0, 255 keeps 255.
        const bool key = rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 255;
        texels[p] = key ? 0 : rgba[3];
    }
    texture->Unlock();
    return texture;
}
} // namespace

Texture Texture::LoadDx(const std::string& name, const std::string& mask)
{
    Texture result;
    auto cached = Cache().find(name);
    if (cached != Cache().end())
    {
        result.myD3D = cached->second.get();
        return result;
    }
    RenderKit::Image image;
    std::unique_ptr<Gpu::Texture> texture;
    // With a mask, the texture is built from the mask's image alone and the name serves only as
    // the cache key.
    if (!mask.empty())
    {
        const std::string file = FindImage(mask);
        if (!file.empty() && ReadImage(file, image))
            texture = MaskTexture(image);
    }
    else
    {
        const std::string file = FindImage(name);
        if (!file.empty() && ReadImage(file, image))
            texture = ColourTexture(image);
    }
    // A failure is not remembered, so the next call for the name looks for the file and reads it
    // again.
    if (!texture)
        return result;
    // The pointer is taken before the move empties the local owner; the texture itself stays where
    // it is.
    result.myD3D = texture.get();
    Cache().emplace(name, std::move(texture));
    return result;
}

std::shared_ptr<Gpu::Texture> Texture::MakeImageDx(int width, int height,
                                                   const std::vector<std::uint8_t>& rgb)
{
    auto texture = std::make_shared<Gpu::Texture>(width, height, Gpu::Format::A8R8G8B8, true);
    std::vector<std::uint8_t>& texels = texture->LockTop();
    // Both bounds matter: copying ends with the shorter of the two buffers. Pixel 2 reads bytes 6
    // to 8 and writes bytes 8 to 11.
    for (std::size_t p = 0; p * 3 + 2 < rgb.size() && p * 4 + 3 < texels.size(); p++)
    {
        texels[p * 4] = rgb[p * 3 + 2];
        texels[p * 4 + 1] = rgb[p * 3 + 1];
        texels[p * 4 + 2] = rgb[p * 3];
        texels[p * 4 + 3] = 255;
    }
    texture->Unlock();
    return texture;
}

// The handle takes no ownership, so the texture must outlive it and its copies. Null gives an
// empty handle.
Texture Texture::FromD3D(Gpu::Texture* texture)
{
    Texture result;
    result.myD3D = texture;
    return result;
}

Texture Texture::FromKitImage(RenderKit::Texture* kit)
{
    static std::map<RenderKit::Texture*, std::unique_ptr<Gpu::Texture>> ourCopies;
    Texture result;
    if (!kit)
        return result;
    auto cached = ourCopies.find(kit);
    if (cached != ourCopies.end())
    {
        result.myD3D = cached->second.get();
        return result;
    }
    RenderKit::Raster* raster = RenderKit::TextureGetRaster(kit);
    const int width = raster ? RenderKit::RasterGetWidth(raster) : 0;
    const int height = raster ? RenderKit::RasterGetHeight(raster) : 0;
    const int bytes = raster ? RenderKit::RasterGetDepth(raster) / 8 : 0;
    // A missing raster yields zeros and is refused here too. The depth in bits becomes whole
    // bytes, 16 giving 2 and 32 giving 4; more than 4 would overrun the 32-bit pixel below.
    if (width <= 0 || height <= 0 || bytes < 1 || bytes > 4)
        return result;
    const std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockRead);
    if (!pixels)
        return result;
    const int stride = RenderKit::RasterGetStride(raster);
    auto texture = std::make_unique<Gpu::Texture>(width, height, Gpu::Format::A8R8G8B8, true);
    std::vector<std::uint8_t>& texels = texture->LockTop();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            // Cleared for each texel because a pixel of one to three bytes fills only part of it.
            std::uint32_t pixel = 0;
            // Rows are found by the stride, which may be larger than width times bytes. Copying
            // bytes also avoids a misaligned read.
            std::memcpy(&pixel,
                        pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bytes,
                        static_cast<std::size_t>(bytes));
            const RenderKit::RGBA c = RenderKit::RasterPixelToColour(raster, pixel);
            std::uint8_t* texel = &texels[(static_cast<std::size_t>(y) * width + x) * 4];
            texel[0] = c.blue;
            texel[1] = c.green;
            texel[2] = c.red;
            texel[3] = c.alpha;
        }
    RenderKit::RasterUnlock(raster);
    texture->Unlock();
    // The reference keeps the kit texture, and so the key, from being made again elsewhere.
    RenderKit::TextureAddRef(kit);
    result.myD3D = texture.get();
    ourCopies.emplace(kit, std::move(texture));
    return result;
}

Texture Texture::LoadNormalMapDx(const std::string& name)
{
    Texture result;
    auto cached = NormalMapCache().find(name);
    if (cached != NormalMapCache().end())
    {
        result.myD3D = cached->second.get();
        return result;
    }
    // The map of the very image the colour texture of the name shows.
    const std::string file = FindImage(name);
    RenderKit::Image image;
    if (file.empty() || !ReadImage(file, image))
        return result;
    // An empty image would make the wrapping below divide by zero.
    if (image.width <= 0 || image.height <= 0)
        ThrowException("Unable to load texture: " + name);
    auto map = std::make_unique<Gpu::Texture>(image.width, image.height, Gpu::Format::A8R8G8B8, true);
    const int width = image.width;
    const int height = image.height;
    auto brightness = [&](int x, int y)
    {
        // Adding the size first keeps the remainder from going negative: at width 64, -1 becomes
        // 63 and 64 becomes 0. Edge texels thus compare with the opposite edge, and the map tiles.
        x = (x + width) % width;
        y = (y + height) % height;
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return (p[0] / 255.0f + p[1] / 255.0f + p[2] / 255.0f) * 0.33333334f;
    };
    std::vector<std::uint8_t>& texels = map->LockTop();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            // The slope is taken between the two neighbours, not from the texel itself. With 0 on
            // the left and 1 on the right, dx is -1 and the normal about -0.707, 0, 0.707.
            const float dx = brightness(x - 1, y) - brightness(x + 1, y);
            const float dy = brightness(x, y - 1) - brightness(x, y + 1);
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            const float n[3] = {dx / length, dy / length, 1.0f / length};
            std::uint8_t* texel = &texels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Each component moves from -1..1 to 0..255, with z in blue, y in green and x in red.
            // A flat spot stores 255, 127, 127; the slope above stores 217, 127, 37.
            texel[0] = static_cast<std::uint8_t>((n[2] + 1.0f) * 0.5f * 255.0f);
            texel[1] = static_cast<std::uint8_t>((n[1] + 1.0f) * 0.5f * 255.0f);
            texel[2] = static_cast<std::uint8_t>((n[0] + 1.0f) * 0.5f * 255.0f);
            texel[3] = 255;
        }
    map->Unlock();
    result.myD3D = map.get();
    NormalMapCache().emplace(name, std::move(map));
    return result;
}

Colour Texture::GetPixelDx(int x, int y) const
{
    const int width = myD3D->GetWidth();
    const int height = myD3D->GetHeight();
    // Coordinates shift by one image size at most: at width 64, -1 reads 63, while 200 becomes 136
    // and ends at the bounds test below with a default colour.
    if (x < 0)
        x += width;
    else if (x >= width)
        x -= width;
    if (y < 0)
        y += height;
    else if (y >= height)
        y -= height;
    const Gpu::Format format = myD3D->GetFormat();
    const std::vector<std::uint8_t>& texels = myD3D->GetTexels();
    const std::size_t at = static_cast<std::size_t>(y) * myD3D->GetPitch() +
                           static_cast<std::size_t>(x) * Gpu::BytesPerTexel(format);
    if (x < 0 || y < 0 || x >= width || y >= height || at + Gpu::BytesPerTexel(format) > texels.size())
        return Colour{};
    const std::uint8_t* p = &texels[at];
    // This is 1/255, which brings a byte into the range 0 to 1.
    constexpr float k = 0.003921569f;
    switch (format)
    {
    case Gpu::Format::R8G8B8:
    case Gpu::Format::X8R8G8B8:
        return {p[2] * k, p[1] * k, p[0] * k, 1.0f};
    case Gpu::Format::A8R8G8B8:
        return {p[2] * k, p[1] * k, p[0] * k, p[3] * k};
    case Gpu::Format::A8:
        // An alpha-only texture reads as white, with the stored byte as its alpha.
        return {1.0f, 1.0f, 1.0f, p[0] * k};
    case Gpu::Format::L8:
        return {p[0] * k, p[0] * k, p[0] * k, 1.0f};
    default:
        ThrowException("Unsuported texture format " + std::to_string(Gpu::FormatNumber(format)));
    }
}
