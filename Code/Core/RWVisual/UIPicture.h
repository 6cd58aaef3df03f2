// The plain image widgets: a picture stretched over its area (a texture file, a rectangle of
// it, or an image sent as text) and a decorative nine-slice border. Neither takes the mouse;
// clicks go to the nearest ancestor that does.
#pragma once

#include "Core/RWVisual/UIFrame.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIProperties.h"
#include "Core/RWVisual/UIQuad.h"

#include <string>

class UIPicture : public UIObject, public ColourProperty
{
public:
    // A null parent means the active desktop. The texture rectangle is in pixels when inPixels
    // is set and the image has a size, else in texture units.
    UIPicture(UIObject* parent, const UIRect& area, const std::string& textureName, const UIRect& textureRect,
              bool inPixels);
    UIPicture(UIObject* parent, const UIRect& area, const Texture& texture, const UIRect& textureRect,
              bool inPixels);

    // The image only; children are not drawn.
    void Draw(UIContext* context) override;
    // The image stretches over the new area.
    void SetArea(const UIRect& area) override;

    UIColour GetColour() const override;
    void SetColour(float red, float green, float blue, float alpha) override;
    // The same name again only changes the rectangle.
    void SetImage(const std::string& textureName, const UIRect& textureRect, bool inPixels);
    Colour GetPixel(int x, int y) const { return myQuad.GetPixel(x, y); }
    // Throws for a text that describes no image; the picture is then unchanged.
    void SetImageFromString(const std::string& text) { myQuad.SetImageFromString(text); }
    const UIQuad& GetQuad() const { return myQuad; }
    const Texture& GetTexture() const { return myQuad.GetTexture(); }

private:
    UIQuad myQuad;
};

class UIBorder : public UIObject, public ColourProperty
{
public:
    // The texture rectangle is in pixels of the shared UI texture.
    UIBorder(UIObject* parent, const UIRect& area, const UIRect& textureRect, bool fillCentre);

    // The frame only; it keeps the geometry it was built with when its area changes.
    void Draw(UIContext* context) override;
    // The colour of the top-left slice.
    UIColour GetColour() const override;
    void SetColour(float red, float green, float blue, float alpha) override;
    const UIFrame& GetFrame() const { return myFrame; }

private:
    UIFrame myFrame;
};
