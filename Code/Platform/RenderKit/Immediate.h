// Immediate-mode drawing into the camera whose update is open: 2D vertices in pixels of the
// camera's colour raster (pixel centres at whole coordinates, top-left origin), 3D vertices
// in world space seen through the camera. Both use the current render states.
#pragma once

#include "Platform/RenderKit/KitTypes.h"

#include <cstdint>

namespace RenderKit
{
enum PrimitiveType : int
{
    kPrimitiveLineList = 1,
    kPrimitivePolyLine = 2,
    kPrimitiveTriList = 3,
    kPrimitiveTriStrip = 4,
    kPrimitiveTriFan = 5,
    kPrimitivePointList = 6,
};

struct Im2DVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 1.0f;         // reciprocal of the homogeneous w
    std::uint32_t colour = 0; // alpha, red, green, blue from the high byte down
    float u = 0.0f;
    float v = 0.0f;
};

struct Im3DVertex
{
    V3d position;
    std::uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};

// Packs four channels of 0..1 (each times 255, truncated) as alpha, red, green, blue.
std::uint32_t PackColour(float red, float green, float blue, float alpha);

// False without an open camera update or for an unknown primitive.
bool Im2DRenderPrimitive(int primitive, const Im2DVertex* vertices, int count);
bool Im3DRenderPrimitive(int primitive, const Im3DVertex* vertices, int count);
// The vertices taken through transform (none: as they are) and drawn in the order of the
// index list; false as above or when an index names no vertex.
bool Im3DRenderIndexedPrimitive(int primitive, const Im3DVertex* vertices, int count,
                                const std::uint16_t* indices, int indexCount, const Matrix* transform);
} // namespace RenderKit
