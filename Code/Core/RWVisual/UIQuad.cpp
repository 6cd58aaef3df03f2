#include "Core/RWVisual/UIQuad.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/UIImageString.h"
#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"

#include <cmath>

namespace
{
// Rounds half up toward zero, as every UI position is: -2.7 gives -2.
float Round(float t)
{
    return std::trunc(t + 0.5f);
}

// A texture of the decoded pixels, opaque; throws when the kit cannot make one.
::Texture MakeTexture(const DecodedImage& image)
{
    using namespace RenderKit;
    Raster* raster = RasterCreate(image.width, image.height, 32, RasterType::Texture);
    if (!raster)
        ThrowException("Cannot make a %d x %d texture for an image string", image.width, image.height);
    std::uint8_t* pixels = RasterLock(raster, kLockWrite);
    if (!pixels)
    {
        RasterDestroy(raster);
        ThrowException("Cannot write the %d x %d texture of an image string", image.width, image.height);
    }
    // 32-bit rasters hold bytes blue, green, red, alpha.
    const int stride = RasterGetStride(raster);
    const std::uint8_t* source = image.rgb.data();
    for (int y = 0; y < image.height; y++)
    {
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < image.width; x++, source += 3)
        {
            row[4 * x] = source[2];
            row[4 * x + 1] = source[1];
            row[4 * x + 2] = source[0];
            row[4 * x + 3] = 255;
        }
    }
    RasterUnlock(raster);
    return ::Texture::FromRenderWare(TextureCreate(raster));
}
} // namespace

UIQuad::UIQuad()
{
    SetArea({});
    SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

UIQuad::UIQuad(const UIRect& area, const std::string& textureName, const UIRect& textureRect, bool inPixels)
{
    SetArea(area);
    SetTextureName(textureName, textureRect, inPixels);
    SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

UIQuad::UIQuad(const UIRect& area, const Texture& texture, const UIRect& textureRect, bool inPixels)
{
    SetArea(area);
    SetTexture(texture, textureRect, inPixels);
    SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

void UIQuad::SetArea(const UIRect& area)
{
    myArea = area;
    const float left = Round(area.x);
    const float top = Round(area.y);
    const float right = Round(area.x + area.width);
    const float bottom = Round(area.y + area.height);
    myVertices[kTopLeft].x = myVertices[kBottomLeft].x = left;
    myVertices[kTopRight].x = myVertices[kBottomRight].x = right;
    myVertices[kTopLeft].y = myVertices[kTopRight].y = top;
    myVertices[kBottomLeft].y = myVertices[kBottomRight].y = bottom;
    for (UIVertex& vertex : myVertices)
    {
        vertex.z = 0.0f;
        vertex.rhw = 1.0f;
    }
}

void UIQuad::SetColour(float red, float green, float blue, float alpha)
{
    myColour[0] = red;
    myColour[1] = green;
    myColour[2] = blue;
    myColour[3] = alpha;
    // Components beyond 0 ... 1 would carry into their neighbours' bytes: they are held.
    const std::uint32_t packed = RenderKit::PackColour(red, green, blue, alpha);
    for (UIVertex& vertex : myVertices)
        vertex.colour = packed;
}

void UIQuad::GetColour(float (&out)[4]) const
{
    for (int i = 0; i < 4; i++)
        out[i] = myColour[i];
}

void UIQuad::SetTexture(const Texture& texture, const UIRect& textureRect, bool inPixels)
{
    if (texture.GetD3DTexture() != myTexture.GetD3DTexture())
        myOwnImage.reset();
    myTexture = texture;
    SetTextureRect(textureRect, inPixels);
}

void UIQuad::SetTextureRect(const UIRect& textureRect, bool inPixels)
{
    float left = textureRect.x;
    float top = textureRect.y;
    float right = textureRect.x + textureRect.width;
    float bottom = textureRect.y + textureRect.height;
    if (inPixels && !myTexture.IsEmpty() && myTexture.GetWidth() != 0)
    {
        const float width = static_cast<float>(myTexture.GetWidth());
        const float height = static_cast<float>(myTexture.GetHeight());
        left /= width;
        right /= width;
        top /= height;
        bottom /= height;
    }
    myVertices[kTopLeft].u = myVertices[kBottomLeft].u = left;
    myVertices[kTopRight].u = myVertices[kBottomRight].u = right;
    myVertices[kTopLeft].v = myVertices[kTopRight].v = top;
    myVertices[kBottomLeft].v = myVertices[kBottomRight].v = bottom;
}

void UIQuad::SetTextureName(const std::string& name, const UIRect& textureRect, bool inPixels)
{
    if (name != myTextureName)
    {
        myTextureName = name;
        myTexture = Texture::Load(name, "");
        myOwnImage.reset();
    }
    SetTextureRect(textureRect, inPixels);
}

Colour UIQuad::GetPixel(int x, int y) const
{
    // A quad without a texture (an image that could not be loaded) is drawn in its colour alone,
    // as over a white texture: its texels read as the renderer reads a white one (the kit's
    // full channel is 255/256), so that it agrees with a name found nowhere, which shows the
    // white image.
    if (myTexture.IsEmpty())
    {
        const float white = GetConfigBool("use_dx9", false) ? 1.0f : 255.0f / 256.0f;
        return Colour{white, white, white, white};
    }
    return myTexture.GetPixel(x, y);
}

void UIQuad::SetImageFromString(const std::string& text)
{
    DecodedImage image;
    std::string error;
    if (!DecodeImageString(text, image, error))
        ThrowException("Image string not shown: %s", error.c_str());
    if (GetConfigBool("use_dx9", false))
    {
        // The Direct3D 9 renderer draws its own textures only.
        std::shared_ptr<Gpu::Texture> own = Texture::MakeImageDx(image.width, image.height, image.rgb);
        myTexture = Texture::FromD3D(own.get());
        myOwnImage = std::move(own);
    }
    else
    {
        myTexture = MakeTexture(image);
        myOwnImage.reset();
    }
    // The texture no longer comes from a file: naming that file again must load it again.
    myTextureName.clear();
}
