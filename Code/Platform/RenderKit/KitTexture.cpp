/*
 * Keeps reference-counted textures and shares those read from files. A read builds a key and
 * returns the texture found under it with one more reference, or else loads the image, copies it
 * into a raster and enters the new texture in a map. The map holds plain pointers that count as no
 * reference; TextureDestroy takes the entry out when the last holder lets go. Neither the map nor
 * the counts are locked, so calls must not overlap between threads.
 */
#include "Platform/RenderKit/KitTexture.h"

#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/Internal.h"

#include <cstring>
#include <map>

namespace RenderKit
{
struct Texture
{
    Raster* raster = nullptr;
    int references = 1;
    std::string name;
    std::string key; // empty for textures not shared by name
    int filter = 0;
    bool hasAlpha = false;
};

namespace
{
std::map<std::string, Texture*>& Loaded()
{
    static std::map<std::string, Texture*> ourLoaded;
    return ourLoaded;
}

Raster* RasterFromImage(const Image& image)
{
    Raster* raster = RasterCreate(image.width, image.height, 32, RasterType::Texture, PixelFormat::C8888);
    if (!raster)
        return nullptr;
    // The copy below walks the raster as one run of width * height texels, so its rows must be
    // width * 4 bytes apart with no padding.
    std::uint8_t* pixels = RasterLock(raster, kLockWrite);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count; i++)
    {
        // Memory order of the 8888 layout: blue, green, red, alpha.
        pixels[i * 4 + 0] = image.pixels[i * 4 + 2];
        pixels[i * 4 + 1] = image.pixels[i * 4 + 1];
        pixels[i * 4 + 2] = image.pixels[i * 4 + 0];
        pixels[i * 4 + 3] = image.pixels[i * 4 + 3];
    }
    RasterUnlock(raster);
    return raster;
}
// A texture of the image, shared under the key from now on.
Texture* ShareImage(const Image& image, const std::string& name, const std::string& key,
                    const std::string& file)
{
    bool hasAlpha = false;
    // Byte 3 is the first texel's alpha, and the others follow four bytes apart; the scan stops at
    // the first one that is not 255.
    for (std::size_t i = 3; i < image.pixels.size() && !hasAlpha; i += 4)
        hasAlpha = image.pixels[i] != 255;
    Raster* raster = RasterFromImage(image);
    if (!raster)
    {
        SetLastError("No raster can be made for '" + file + "'");
        return nullptr;
    }
    Texture* texture = TextureCreate(raster);
    texture->name = name;
    texture->key = key;
    texture->hasAlpha = hasAlpha;
    Loaded()[key] = texture;
    return texture;
}
} // namespace

// The texture starts without a key, so no read finds it by name, and its alpha flag is false
// whatever the raster holds; ShareImage fills both in afterwards.
Texture* TextureCreate(Raster* raster)
{
    auto* texture = new Texture;
    texture->raster = raster;
    return texture;
}

void TextureAddRef(Texture* texture)
{
    if (texture)
        texture->references++;
}

void TextureDestroy(Texture* texture)
{
    if (!texture || --texture->references > 0)
        return;
    // The entry must leave the map before the delete, or the next read of that name would return a
    // freed texture.
    if (!texture->key.empty())
        Loaded().erase(texture->key);
    RasterDestroy(texture->raster);
    delete texture;
}

int TextureGetRefCount(const Texture* texture)
{
    return texture->references;
}

Raster* TextureGetRaster(const Texture* texture)
{
    return texture ? texture->raster : nullptr;
}

const std::string& TextureGetName(const Texture* texture)
{
    return texture->name;
}

Texture* TextureRead(const std::string& name, const std::string& maskName)
{
    const std::string& folder = ImageGetPath();
    // Every visual of a loaded texture asks for it again: its key is put together in a buffer
    // kept for the purpose rather than in a new string each time.
    static std::string ourKey;
    // The line feed keeps name and mask apart: "ab" with "c" and "a" with "bc" would otherwise
    // give the same key.
    ourKey.assign(folder).append(name).append(1, '\n').append(maskName);
    const auto found = Loaded().find(ourKey);
    if (found != Loaded().end())
    {
        found->second->references++;
        return found->second;
    }
    const std::string key = ourKey;
    Image image;
    if (!ImageRead(folder + name, image))
        return nullptr;
    if (!maskName.empty())
    {
        Image mask;
        if (!ImageRead(folder + maskName, mask))
            return nullptr;
        // A colour image of another size (a one-texel white image under a glyph bitmap, say)
        // is stretched over the mask.
        if (mask.width != image.width || mask.height != image.height)
        {
            Image stretched;
            stretched.width = mask.width;
            stretched.height = mask.height;
            stretched.pixels.resize(mask.pixels.size());
            for (int y = 0; y < mask.height; y++)
                for (int x = 0; x < mask.width; x++)
                {
                    // Takes the nearest texel, rounded down: from 2 wide to 4 wide, x = 0, 1, 2, 3
                    // reads columns 0, 0, 1, 1. As x is below the mask's width, the result stays
                    // below the image's, and the 64-bit product cannot overflow.
                    const int sx = static_cast<int>(static_cast<std::int64_t>(x) * image.width / mask.width);
                    const int sy =
                        static_cast<int>(static_cast<std::int64_t>(y) * image.height / mask.height);
                    std::memcpy(&stretched.pixels[(static_cast<std::size_t>(y) * mask.width + x) * 4],
                                &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4], 4);
                }
            image = std::move(stretched);
        }
        const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
        for (std::size_t i = 0; i < count; i++)
        {
            // The mean of the mask's three colours replaces the image's own alpha, and the mask's
            // alpha is not used: (255, 128, 0) sums to 383 and gives 127. The largest sum, 765,
            // gives 255 and still fits the byte.
            const unsigned int sum = mask.pixels[i * 4] + mask.pixels[i * 4 + 1] + mask.pixels[i * 4 + 2];
            image.pixels[i * 4 + 3] = static_cast<std::uint8_t>(sum / 3);
        }
    }
    return ShareImage(image, name, key, folder + name);
}

Texture* TextureReadThrough(const std::string& name, const ImageFileReader& read)
{
    const std::string folder = ImageGetPath();
    // No mask name holds a line feed: the key is none of TextureRead's.
    const std::string key = folder + name + "\n\n";
    const auto found = Loaded().find(key);
    if (found != Loaded().end())
    {
        found->second->references++;
        return found->second;
    }
    std::string bytes;
    std::string error;
    Image image;
    if (!read(folder + name, bytes, error) ||
        !DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), folder + name, image,
                     error))
    {
        SetLastError(error);
        return nullptr;
    }
    return ShareImage(image, name, key, folder + name);
}

// The mode belongs to the shared texture, so a change shows for everyone who holds it.
void TextureSetFilterMode(Texture* texture, int filter)
{
    if (texture)
        texture->filter = filter;
}

int TextureGetFilterMode(const Texture* texture)
{
    return texture ? texture->filter : 0;
}

bool TextureHasAlpha(const Texture* texture)
{
    return texture && texture->hasAlpha;
}

// Textures made by TextureCreate alone have no entry in the map and are not counted.
int TextureGetLoadedCount()
{
    return static_cast<int>(Loaded().size());
}
} // namespace RenderKit
