/*
 * Draws pictures and single lines of text by building their quads afresh in each Draw call, so a
 * changed colour shows at the next drawing with nothing to rebuild. Both widgets draw themselves
 * first and their children after. MeasureText adds up widths in the same way as the text's pen,
 * and a static texture handle is shared through GetUITexture.
 */
#include "Core/RWVisual/UIWidgets.h"

#include "Core/RWVisual/UIContext.h"

UIPicture::UIPicture(UIObject* parent, const UIRect& area, const std::string& imageName,
                     const UIRect& textureArea, std::uint32_t pictureFlags)
    : UIObject(parent, area, 0), myTexture(Texture::Load(imageName, "")), myTextureArea(textureArea),
      myPictureFlags(pictureFlags)
{
}

void UIPicture::Draw(UIContext* context)
{
    UIQuad quad;
    quad.myTexture = myTexture;
    // The quad starts at the origin, not at myArea's x and y, because drawing is in the widget's
    // own coordinates.
    quad.myArea = {0.0f, 0.0f, myArea.width, myArea.height};
    quad.SetTextureArea(myTextureArea);
    quad.SetColour(myColour);
    context->DrawQuad(quad);
    UIObject::Draw(context);
}

void UIPicture::SetColour(float red, float green, float blue, float alpha)
{
    myColour[0] = red;
    myColour[1] = green;
    myColour[2] = blue;
    myColour[3] = alpha;
}

UIText::UIText(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName,
               std::uint32_t flags)
    : UIObject(parent, area, flags), myText(text), myFont(Font::Get(fontName))
{
}

void UIText::Draw(UIContext* context)
{
    const Font& font = *myFont;
    float x = 0.0f;
    for (unsigned char character : myText)
    {
        const Font::Glyph& glyph = font.GetGlyph(character);
        const float width = glyph.width * font.GetTextureWidth();
        const float height = glyph.height * font.GetTextureHeight();
        // A glyph without a visible size gets no quad, but its width still moves the pen below.
        if (width > 0.0f && height > 0.0f)
        {
            UIQuad quad;
            quad.myTexture = font.GetTexture();
            quad.myArea = {x, 0.0f, width, height};
            quad.SetTextureArea({glyph.u, glyph.v, glyph.width, glyph.height});
            quad.SetColour(myColour);
            context->DrawQuad(quad);
        }
        x += width;
    }
    UIObject::Draw(context);
}

void UIText::SetColour(float red, float green, float blue, float alpha)
{
    myColour[0] = red;
    myColour[1] = green;
    myColour[2] = blue;
    myColour[3] = alpha;
}

void MeasureText(const std::string& text, const std::string& fontName, float& width, float& height)
{
    const GCPtr<Font> font = Font::Get(fontName);
    float sum = 0.0f;
    for (unsigned char character : text)
        sum += font->GetGlyph(character).width;
    // Glyph widths are fractions of the texture's width, so one multiplication after the sum is
    // enough: 0.25 in all on a 256 wide texture gives 64.
    width = font->GetTextureWidth() * sum;
    height = font->GetLineHeight();
}

Texture& GetUITexture()
{
    static Texture ourTexture;
    return ourTexture;
}

void ReloadUITexture()
{
    // GetUITexture returns a reference, so this assignment replaces the shared handle itself by an
    // empty one.
    GetUITexture() = Texture();
}
