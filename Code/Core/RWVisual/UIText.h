// Text in bitmap fonts: every character one quad cut from the font's glyph texture. UIText is
// one line with tab stops and an optional auto-size; UITextBox wraps words in its width. The
// glyph quads are a cache of text, font, scale, tab stops (and the box's width), rebuilt whole
// on each change of them; colour changes patch them in place.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIProperties.h"
#include "Core/RWVisual/UIQuad.h"

#include <cstdint>
#include <string>
#include <vector>

// What the two text widgets share; the layout is each one's own.
class UITextWidget : public UIObject, public TextProperty, public ColourProperty, public TabStopsProperty
{
public:
    void Draw(UIContext* context) override;

    std::string GetText() const override { return myText; }
    void SetText(const std::string& text) override;
    UIColour GetColour() const override { return myColour; }
    void SetColour(float red, float green, float blue, float alpha) override;
    std::vector<std::int32_t> GetTabStops() const override { return myTabStops; }
    // Applies from the next change of text, area or scale.
    void SetTabStops(const std::vector<std::int32_t>& stops) override { myTabStops = stops; }

    void SetScale(float scale);
    float GetScale() const { return myScale; }
    // The first character whose quad's right edge lies beyond x (widget coordinates); the
    // number of characters when none does.
    int CharIndexAt(float x) const;
    // A zero-width rectangle at the left of the character at the index (limited to the text);
    // at 0, or without characters, at the origin with the height of an unscaled 'E'.
    UIRect CaretRect(int index) const;
    const std::vector<UIQuad>& GetGlyphQuads() const { return myGlyphQuads; }
    const Font& GetFont() const { return *myFont; }

protected:
    // Throws what loading the font throws.
    UITextWidget(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName);

    virtual void Layout() = 0;
    void Relayout();
    // The glyph's width and height at the scale; its texture rectangle.
    void GlyphSize(unsigned char character, float& width, float& height) const;
    void AddGlyph(unsigned char character, float x, float y);
    // The first tab stop at or beyond the pen, or the pen when there is none.
    float NextTabStop(float pen) const;

    std::vector<UIQuad> myGlyphQuads;
    std::vector<std::int32_t> myTabStops;
    GCPtr<Font> myFont;
    std::string myText;
    UIColour myColour = {1.0f, 1.0f, 1.0f, 1.0f};
    float myScale = 1.0f;
};

class UIText : public UITextWidget
{
public:
    static constexpr std::uint32_t kAutoSize = 1;

    // Flags: kAutoSize makes the area follow the laid-out text (and tells the listener).
    UIText(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName,
           std::uint32_t flags);

    void SetArea(const UIRect& area) override;
    std::uint32_t GetTextFlags() const { return myFlags; }

private:
    void Layout() override;

    std::uint32_t myFlags;
};

// Wraps at word ends (spaces, tabs, line feeds) in its own width; keeps its layout when its area
// changes.
class UITextBox : public UITextWidget
{
public:
    UITextBox(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName);

private:
    void Layout() override;
};

// Width: the font's texture width times the sum of the characters' glyph widths, unscaled;
// height: the font's line height.
void MeasureText(const std::string& text, const std::string& fontName, float& width, float& height);
