// Textures: a texture raster with a reference count, shared by name. Reading a name that is
// already loaded (with the same folder and mask) gives the same texture with one more
// reference; the last release destroys it and its raster.
#pragma once

#include <functional>
#include <string>

namespace RenderKit
{
struct Raster;
struct Texture;

// Takes over the raster. The count starts at 1.
Texture* TextureCreate(Raster* raster);
void TextureAddRef(Texture* texture);
// Drops one reference; the last one destroys the texture.
void TextureDestroy(Texture* texture);
int TextureGetRefCount(const Texture* texture);
Raster* TextureGetRaster(const Texture* texture);
const std::string& TextureGetName(const Texture* texture);
// The filter mode (a TextureFilter value; 0, the default, draws with the render state's).
void TextureSetFilterMode(Texture* texture, int filter);
int TextureGetFilterMode(const Texture* texture);
// True when some texel is not fully opaque: drawing with it blends.
bool TextureHasAlpha(const Texture* texture);

// Reads the image folder + name with the reader of its extension; with a mask name the
// brightness of the mask image (in the same folder) becomes the alpha, the colour image
// stretched to the mask's size when the sizes differ. Null
// with the reason in GetLastError.
Texture* TextureRead(const std::string& name, const std::string& maskName);
// The bytes of an image file, given the image folder + name; false with the reason in error.
using ImageFileReader = std::function<bool(const std::string& path, std::string& bytes, std::string& error)>;
// As TextureRead without a mask, the file read through read rather than from the file system, a
// PNG or BMP image as its first bytes tell. Shared by name as TextureRead shares, apart from the
// textures TextureRead reads, so that one read as named never stands in for one read through read.
Texture* TextureReadThrough(const std::string& name, const ImageFileReader& read);
// Number of textures currently shared by name.
int TextureGetLoadedCount();
} // namespace RenderKit
