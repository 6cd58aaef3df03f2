// The unit of 2D drawing: a textured, coloured screen rectangle whose four vertices are kept
// ready for the render context, so that drawing one copies or patches them and issues one
// strip. Positions follow the area, colours the colour, texture coordinates the last texture
// rectangle applied.
#pragma once

#include "Core/Foundation/Colour.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIRect.h"

#include <cstdint>
#include <memory>
#include <string>

// A vertex as the hardware takes it (28 bytes): position in pixels, reciprocal w, colour
// packed alpha, red, green, blue from the high byte down, texture coordinates.
struct UIVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 1.0f;
    std::uint32_t colour = 0xFFFFFFFF;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(UIVertex) == 28, "a UI vertex keeps its 28-byte hardware layout");

// The whole texture in texture units.
inline constexpr UIRect ourFullTextureRect{0.0f, 0.0f, 1.0f, 1.0f};
// The screen area assumed where no window gives one.
inline constexpr UIRect ourDefaultScreenArea{0.0f, 0.0f, 800.0f, 600.0f};

struct UIQuad
{
    // Strip order: top-left, bottom-left, top-right, bottom-right.
    enum Corner
    {
        kTopLeft = 0,
        kBottomLeft = 1,
        kTopRight = 2,
        kBottomRight = 3,
    };

    // No texture, zero area, white.
    UIQuad();
    // Loads the texture of that name (an empty handle when it cannot be read).
    UIQuad(const UIRect& area, const std::string& textureName, const UIRect& textureRect, bool inPixels);
    UIQuad(const UIRect& area, const Texture& texture, const UIRect& textureRect, bool inPixels);

    // Vertex positions are the corners, each rounded half up toward zero (trunc(t + 0.5)).
    void SetArea(const UIRect& area);
    const UIRect& GetArea() const { return myArea; }
    // Stored as given; packed into the vertices held to 0 ... 1.
    void SetColour(float red, float green, float blue, float alpha);
    void GetColour(float (&out)[4]) const;
    void SetTexture(const Texture& texture, const UIRect& textureRect, bool inPixels);
    // In pixels only when asked and the texture has a size; otherwise in texture units.
    void SetTextureRect(const UIRect& textureRect, bool inPixels);
    // Loads the texture only when the name differs from the one loaded last; the rectangle is
    // applied in every case.
    void SetTextureName(const std::string& name, const UIRect& textureRect, bool inPixels);
    const Texture& GetTexture() const { return myTexture; }
    // The texel's colour; white without a texture (the quad is then drawn in its colour alone).
    Colour GetPixel(int x, int y) const;
    // Replaces the texture by the image the text describes (see UIImageString.h), for the
    // renderer in use; throws for a text that describes none. The texture rectangle stays.
    void SetImageFromString(const std::string& text);

    UIVertex myVertices[4];
    Texture myTexture;
    UIRect myArea; // in the coordinates of the object that draws it
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string myTextureName;
    // The Direct3D 9 renderer's texture of an image string, which no cache owns: kept while a
    // copy of the quad shows it.
    std::shared_ptr<Gpu::Texture> myOwnImage;
};
