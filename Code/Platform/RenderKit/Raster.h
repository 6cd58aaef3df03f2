// Rasters: images in the kit's memory. Camera rasters and z-buffer rasters live on the GPU
// (camera rasters are read back when locked); texture and normal rasters keep their pixels
// in memory and are uploaded when drawn with. Rows are stored top row first. A sub-raster
// is a rectangle of a parent raster and shares its pixels.
#pragma once

#include "Platform/RenderKit/KitTypes.h"
#include "Platform/Window/Window.h"

#include <cstdint>

namespace RenderKit
{
enum class RasterType
{
    Normal = 0,
    ZBuffer = 1,
    Camera = 2,
    Texture = 4,
};

// Pixel layouts as stored in memory, little-endian words. 8888: bytes blue, green, red,
// alpha; 888: blue, green, red; 565: red bits 11-15, green 5-10, blue 0-4; 555 and 1555:
// red bits 10-14, green 5-9, blue 0-4 (alpha bit 15); 4444: alpha 12-15, red 8-11, green
// 4-7, blue 0-3; LUM8: one byte of brightness.
enum class PixelFormat
{
    Default = 0,
    C1555,
    C565,
    C4444,
    LUM8,
    C8888,
    C888,
    C555,
};

struct Raster;

// Depth 0 and format Default choose 32-bit 8888. A width or height of 0 makes a sizeless
// raster that can later become a sub-raster. Null for unsupported depths or formats, or for
// sizes above the kit's limit.
Raster* RasterCreate(int width, int height, int depth, RasterType type,
                     PixelFormat format = PixelFormat::Default);
void RasterDestroy(Raster* raster);
// Makes sub a view of the rectangle of parent (clamped to the parent). False when the types
// differ.
bool RasterSubRaster(Raster* sub, Raster* parent, const Rect& rectangle);

int RasterGetWidth(const Raster* raster);
int RasterGetHeight(const Raster* raster);
// The OpenGL texture of a texture or camera raster (made or uploaded as needed), for drawing
// code with shaders of its own; 0 without a context.
unsigned int RasterGetGLTexture(Raster* raster);
int RasterGetDepth(const Raster* raster);
int RasterGetStride(const Raster* raster);
PixelFormat RasterGetFormat(const Raster* raster);
RasterType RasterGetType(const Raster* raster);
Raster* RasterGetParent(Raster* raster);
// The rectangle of the raster within its top parent.
Rect RasterGetArea(const Raster* raster);

enum LockMode : unsigned int
{
    kLockRead = 1,
    kLockWrite = 2,
};
// Pixels of the raster (its top parent's memory at its rectangle): Stride bytes per row,
// top row first. Null when locked already or for a z-buffer. A write lock of a texture
// raster uploads the pixels again when it is next drawn with.
std::uint8_t* RasterLock(Raster* raster, unsigned int mode);
void RasterUnlock(Raster* raster);

// The colour as one pixel value of the raster's format.
std::uint32_t RasterColourToPixel(const Raster* raster, const RGBA& colour);
// The pixel value back to colour bytes (channels widened to 8 bits by shifting).
RGBA RasterPixelToColour(const Raster* raster, std::uint32_t pixel);

// The raster that RasterClear clears; returns the previous one.
Raster* RasterSetCurrent(Raster* raster);
Raster* RasterGetCurrent();
// Fills the current raster with the pixel value of its format.
bool RasterClear(std::uint32_t pixel);

// Shows a camera raster in the window (offscreen it stays where it is). Flag 1: wait for the
// vertical retrace.
bool RasterShowRaster(Raster* raster, Window::Handle window, unsigned int flags);
} // namespace RenderKit
