#include "Core/RWVisual/UIFrame.h"

#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UITexture.h"

namespace
{
// The nine slices in their order; the centre is slice 4.
constexpr int kSliceCount = 9;
constexpr int kCentre = 4;

// Which third of the frame a slice lies in, across and down.
struct Slice
{
    int column; // 0 left, 1 middle, 2 right
    int row;    // 0 top, 1 middle, 2 bottom
};
constexpr Slice kSlices[kSliceCount] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                        {2, 1}, {0, 2}, {1, 2}, {2, 2}};

bool HasSlice(bool fillCentre, int slice)
{
    return slice != kCentre || fillCentre;
}

// The start and length of a third along one axis: the corner, the stretched middle, the
// corner. A frame smaller than its rectangle meets in its middle.
void Thirds(float start, float length, float corner, float (&begin)[3], float (&size)[3])
{
    float inner = start + corner / 2;
    float outer = start + length - corner / 2;
    if (inner > outer)
        inner = outer = (inner + outer) / 2;
    begin[0] = start;
    size[0] = inner - start;
    begin[1] = inner;
    size[1] = outer - inner;
    begin[2] = outer;
    size[2] = start + length - outer;
}

// Texture thirds: the halves of the rectangle, with the middle a single texel line.
void TextureThirds(float start, float length, float (&begin)[3], float (&size)[3])
{
    const float middle = start + length / 2;
    begin[0] = start;
    size[0] = middle - start;
    begin[1] = middle;
    size[1] = 0;
    begin[2] = middle;
    size[2] = start + length - middle;
}
} // namespace

void UIFrame::Build(const UIRect& area, const UIRect& textureRect, bool fillCentre)
{
    myFillCentre = fillCentre;
    myQuads.clear();
    const Texture texture = GetUITexture();
    for (int slice = 0; slice < kSliceCount; slice++)
        if (HasSlice(fillCentre, slice))
            myQuads.emplace_back(UIRect{}, texture, UIRect{}, true);
    SetTextureRect(textureRect);
    SetArea(area);
}

void UIFrame::SetArea(const UIRect& area)
{
    float x[3], w[3], y[3], h[3];
    Thirds(area.x, area.width, myTextureRect.width, x, w);
    Thirds(area.y, area.height, myTextureRect.height, y, h);
    std::size_t quad = 0;
    for (int slice = 0; slice < kSliceCount; slice++)
        if (HasSlice(myFillCentre, slice) && quad < myQuads.size())
        {
            const Slice& s = kSlices[slice];
            myQuads[quad++].SetArea({x[s.column], y[s.row], w[s.column], h[s.row]});
        }
}

void UIFrame::SetTextureRect(const UIRect& textureRect)
{
    myTextureRect = textureRect;
    float u[3], du[3], v[3], dv[3];
    TextureThirds(textureRect.x, textureRect.width, u, du);
    TextureThirds(textureRect.y, textureRect.height, v, dv);
    std::size_t quad = 0;
    for (int slice = 0; slice < kSliceCount; slice++)
        if (HasSlice(myFillCentre, slice) && quad < myQuads.size())
        {
            const Slice& s = kSlices[slice];
            myQuads[quad++].SetTextureRect({u[s.column], v[s.row], du[s.column], dv[s.row]}, true);
        }
}

void UIFrame::SetColour(float red, float green, float blue, float alpha)
{
    for (UIQuad& quad : myQuads)
        quad.SetColour(red, green, blue, alpha);
}

void UIFrame::Draw(UIContext* context) const
{
    for (const UIQuad& quad : myQuads)
        context->DrawQuad(quad);
}
