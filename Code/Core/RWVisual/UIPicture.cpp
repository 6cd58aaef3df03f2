/*
 * Draws the image widgets by handing a ready-made quad or frame to the render context. Both hold
 * their geometry relative to their own corner and pass flags 0 to UIObject, so a hit test for
 * kFlagHitTest looks past them.
 */
#include "Core/RWVisual/UIPicture.h"

#include "Core/RWVisual/UIContext.h"

namespace
{
// The parent's draw pass has already pushed the widget's area, so the position must not be applied
// again: an area of {40, 30, 64, 64} gives {0, 0, 64, 64}.
UIRect Extent(const UIRect& area)
{
    return {0.0f, 0.0f, area.width, area.height};
}

// Reads the colour as it was set, not the packed vertex colour, so components beyond 0 ... 1 come
// back unchanged.
UIColour QuadColour(const UIQuad& quad)
{
    UIColour colour;
    float values[4];
    quad.GetColour(values);
    std::copy(values, values + 4, colour.begin());
    return colour;
}
} // namespace

UIPicture::UIPicture(UIObject* parent, const UIRect& area, const std::string& textureName,
                     const UIRect& textureRect, bool inPixels)
    : UIObject(parent, area, 0), myQuad(Extent(area), textureName, textureRect, inPixels)
{
}

UIPicture::UIPicture(UIObject* parent, const UIRect& area, const Texture& texture, const UIRect& textureRect,
                     bool inPixels)
    : UIObject(parent, area, 0), myQuad(Extent(area), texture, textureRect, inPixels)
{
}

void UIPicture::Draw(UIContext* context)
{
    context->DrawQuad(myQuad);
}

void UIPicture::SetArea(const UIRect& area)
{
    // The listener's OnResize runs inside this call, before the quad takes its new size.
    UIObject::SetArea(area);
    myQuad.SetArea(Extent(area));
}

UIColour UIPicture::GetColour() const
{
    return QuadColour(myQuad);
}

void UIPicture::SetColour(float red, float green, float blue, float alpha)
{
    myQuad.SetColour(red, green, blue, alpha);
}

void UIPicture::SetImage(const std::string& textureName, const UIRect& textureRect, bool inPixels)
{
    myQuad.SetTextureName(textureName, textureRect, inPixels);
}

UIBorder::UIBorder(UIObject* parent, const UIRect& area, const UIRect& textureRect, bool fillCentre)
    : UIObject(parent, area, 0), myFrame(Extent(area), textureRect, fillCentre)
{
}

void UIBorder::Draw(UIContext* context)
{
    myFrame.Draw(context);
}

UIColour UIBorder::GetColour() const
{
    // A frame without quads has no colour to read and reports opaque white.
    return myFrame.GetQuads().empty() ? UIColour{1.0f, 1.0f, 1.0f, 1.0f}
                                      : QuadColour(myFrame.GetQuads().front());
}

void UIBorder::SetColour(float red, float green, float blue, float alpha)
{
    myFrame.SetColour(red, green, blue, alpha);
}
