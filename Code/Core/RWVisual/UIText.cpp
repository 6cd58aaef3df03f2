/*
 * Turns text into textured quads with a pen that starts at the widget's origin and moves right by
 * each glyph's width. A new text or scale goes through Relayout, which clears the quads and calls
 * the derived class's Layout; Draw only hands the finished quads to the context. UIText places
 * each character as it meets it, while UITextBox holds a word back until its end, so that the
 * whole word can still move down a line. The caret and hit-test methods read positions back from
 * the same quads.
 */
#include "Core/RWVisual/UIText.h"

#include "Core/RWVisual/UIContext.h"

#include <algorithm>

namespace
{
constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kSpace = 32;
} // namespace

// No layout happens here: Layout is pure virtual at this level and the derived part is not yet
// constructed, so each derived constructor calls it in its own body.
UITextWidget::UITextWidget(UIObject* parent, const UIRect& area, const std::string& text,
                           const std::string& fontName)
    : UIObject(parent, area, 0), myFont(Font::Get(fontName)), myText(text)
{
}

void UITextWidget::Draw(UIContext* context)
{
    for (const UIQuad& quad : myGlyphQuads)
        context->DrawQuad(quad);
    UIObject::Draw(context);
}

void UITextWidget::SetText(const std::string& text)
{
    myText = text;
    Relayout();
}

void UITextWidget::SetColour(float red, float green, float blue, float alpha)
{
    myColour = {red, green, blue, alpha};
    for (UIQuad& quad : myGlyphQuads)
        quad.SetColour(red, green, blue, alpha);
}

void UITextWidget::SetScale(float scale)
{
    myScale = scale;
    Relayout();
}

void UITextWidget::Relayout()
{
    // Layout only appends, so without this the old glyphs would be drawn along with the new ones.
    myGlyphQuads.clear();
    Layout();
}

int UITextWidget::CharIndexAt(float x) const
{
    // Only x is compared. With three glyphs 10 wide, x = 9 gives 0, x = 10 gives 1 and x = 30
    // gives 3.
    for (std::size_t i = 0; i < myGlyphQuads.size(); i++)
    {
        const UIRect& area = myGlyphQuads[i].GetArea();
        if (area.x + area.width > x)
            return static_cast<int>(i);
    }
    return static_cast<int>(myGlyphQuads.size());
}

UIRect UITextWidget::CaretRect(int index) const
{
    index = std::min(index, static_cast<int>(myGlyphQuads.size()));
    // The caret stands at the right edge of the glyph before it: index 3 reads quad 2. A negative
    // index falls through to the origin like 0.
    if (index > 0)
    {
        const UIRect& glyph = myGlyphQuads[static_cast<std::size_t>(index - 1)].GetArea();
        return {glyph.x + glyph.width, glyph.y, 0.0f, glyph.height};
    }
    return {0.0f, 0.0f, 0.0f, myFont->GetTextureHeight() * myFont->GetGlyph('E').height};
}

void UITextWidget::GlyphSize(unsigned char character, float& width, float& height) const
{
    const Font::Glyph& glyph = myFont->GetGlyph(character);
    // Glyph sizes are fractions of the texture: 0.03125 of a 256 wide texture at scale 2 gives 16.
    width = myFont->GetTextureWidth() * myScale * glyph.width;
    height = myFont->GetTextureHeight() * myScale * glyph.height;
}

void UITextWidget::AddGlyph(unsigned char character, float x, float y)
{
    const Font::Glyph& glyph = myFont->GetGlyph(character);
    float width = 0.0f;
    float height = 0.0f;
    GlyphSize(character, width, height);
    UIQuad& quad = myGlyphQuads.emplace_back(UIRect{x, y, width, height}, myFont->GetTexture(),
                                             UIRect{glyph.u, glyph.v, glyph.width, glyph.height}, false);
    // Taking the stored colour here lets a colour set earlier survive a relayout.
    quad.SetColour(myColour[0], myColour[1], myColour[2], myColour[3]);
}

float UITextWidget::NextTabStop(float pen) const
{
    // The binary search needs the stops in ascending order. With stops 20 and 60, a pen at 20
    // stays, one at 30 goes to 60 and one at 70 stays.
    const auto stop =
        std::lower_bound(myTabStops.begin(), myTabStops.end(), pen,
                         [](std::int32_t stop, float x) { return static_cast<float>(stop) < x; });
    return stop == myTabStops.end() ? pen : static_cast<float>(*stop);
}

UIText::UIText(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName,
               std::uint32_t flags)
    : UITextWidget(parent, area, text, fontName), myFlags(flags)
{
    Layout();
}

void UIText::SetArea(const UIRect& area)
{
    UIObject::SetArea(area);
    Relayout();
}

void UIText::Layout()
{
    float pen = 0.0f;
    for (unsigned char character : myText)
    {
        if (character == kTab)
        {
            pen = NextTabStop(pen);
            continue;
        }
        float width = 0.0f;
        float height = 0.0f;
        GlyphSize(character, width, height);
        AddGlyph(character, pen, 0.0f);
        pen += width;
    }
    // Position is kept; width and height come from the text. The base version is called because
    // UIText::SetArea would lay out again and recurse without end.
    if (myFlags & kAutoSize)
        UIObject::SetArea({myArea.x, myArea.y, pen, myFont->GetLineHeight() * myScale});
}

UITextBox::UITextBox(UIObject* parent, const UIRect& area, const std::string& text,
                     const std::string& fontName)
    : UITextWidget(parent, area, text, fontName)
{
    Layout();
}

void UITextBox::Layout()
{
    float penX = 0.0f;
    float penY = 0.0f;
    std::string word;
    float wordWidth = 0.0f;
    auto emitWord = [&]
    {
        // Glyphs are placed only now, from the pen as it stands after any wrap that happened while
        // the word was collected.
        float x = penX;
        for (unsigned char character : word)
        {
            float width = 0.0f;
            float height = 0.0f;
            GlyphSize(character, width, height);
            AddGlyph(character, x, penY);
            x += width;
        }
        penX += wordWidth;
        word.clear();
        wordWidth = 0.0f;
    };
    for (unsigned char character : myText)
    {
        float width = 0.0f;
        float height = 0.0f;
        GlyphSize(character, width, height);
        if (character == kTab)
        {
            // The pending word must advance the pen first, or the tab stop would be chosen from
            // the word's start.
            emitWord();
            penX = NextTabStop(penX);
        }
        else if (character == kLineFeed)
        {
            emitWord();
            penX = 0.0f;
            penY += height;
        }
        else if (character == kSpace)
        {
            emitWord();
            penX += width;
        }
        else
        {
            // The word so far moves down a line with the pen.
            if (penX + wordWidth + width > myArea.width)
            {
                // With width 50 and glyphs 10 wide, "abc def" puts the 'd' at 40 to 50, which
                // still fits; the 'e' would reach 60, so the pen drops a line and "def" is placed
                // from 0.
                penY += height;
                penX = 0.0f;
            }
            word.push_back(static_cast<char>(character));
            wordWidth += width;
        }
    }
    // The last word has no separator after it to place it.
    emitWord();
}

void MeasureText(const std::string& text, const std::string& fontName, float& width, float& height)
{
    const GCPtr<Font> font = Font::Get(fontName);
    float sum = 0.0f;
    for (unsigned char character : text)
        sum += font->GetGlyph(character).width;
    width = font->GetTextureWidth() * sum;
    height = font->GetLineHeight();
}
