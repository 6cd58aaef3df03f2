// Textures: a texture raster with a reference count, shared by name. Reading a name that is
// already loaded (with the same folder and mask) gives the same texture with one more
// reference; the last release destroys it and its raster.
#pragma once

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
// Number of textures currently shared by name.
int TextureGetLoadedCount();
} // namespace RenderKit
