// A nine-slice frame cut from a rectangle of the shared UI texture: four corners kept at their
// texel size, four edges stretched from the rectangle's middle row or column, and an optional
// centre stretched from its middle texel. Areas are in the owning widget's coordinates,
// texture rectangles in pixels of the UI texture.
#pragma once

#include "Core/RWVisual/UIQuad.h"

#include <vector>

class UIContext;

class UIFrame
{
public:
    UIFrame() = default;
    UIFrame(const UIRect& area, const UIRect& textureRect, bool fillCentre)
    {
        Build(area, textureRect, fillCentre);
    }

    void Build(const UIRect& area, const UIRect& textureRect, bool fillCentre);
    // Moves the slices; their texture rectangles stay.
    void SetArea(const UIRect& area);
    // Recuts the slices; their areas stay.
    void SetTextureRect(const UIRect& textureRect);
    void SetColour(float red, float green, float blue, float alpha);
    void Draw(UIContext* context) const;

    // Top-left, top, top-right, left, centre (when filled), right, bottom-left, bottom,
    // bottom-right.
    const std::vector<UIQuad>& GetQuads() const { return myQuads; }
    const UIRect& GetTextureRect() const { return myTextureRect; }
    bool IsCentreFilled() const { return myFillCentre; }

private:
    std::vector<UIQuad> myQuads;
    bool myFillCentre = false;
    UIRect myTextureRect;
};
