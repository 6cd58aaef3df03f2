// The two plain widgets the desktop builds on: a picture stretched over its area and a single
// line of text in a bitmap font; and text measuring.
#pragma once

#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIObject.h"

#include <string>

class UIPicture : public UIObject
{
public:
    // A null parent means the active desktop. The texture area is in texture units.
    UIPicture(UIObject* parent, const UIRect& area, const std::string& imageName, const UIRect& textureArea,
              std::uint32_t pictureFlags);

    void Draw(UIContext* context) override;
    void SetColour(float red, float green, float blue, float alpha);
    const float* GetColour() const { return myColour; }
    const Texture& GetTexture() const { return myTexture; }
    std::uint32_t GetPictureFlags() const { return myPictureFlags; }

private:
    Texture myTexture;
    UIRect myTextureArea;
    std::uint32_t myPictureFlags;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class UIText : public UIObject
{
public:
    // Throws what loading the font throws.
    UIText(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName,
           std::uint32_t flags);

    void Draw(UIContext* context) override;
    void SetColour(float red, float green, float blue, float alpha);
    const float* GetColour() const { return myColour; }
    const std::string& GetText() const { return myText; }

private:
    std::string myText;
    GCPtr<Font> myFont;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Width: the font's texture width times the sum of the characters' glyph widths; height: the
// font's line height.
void MeasureText(const std::string& text, const std::string& fontName, float& width, float& height);

// Lets go of the widgets' shared UI texture (before the renderer goes).
void ReloadUITexture();
Texture& GetUITexture();
