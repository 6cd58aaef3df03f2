// Bitmap fonts: one texture holding the glyphs and a metric file (".met", first line
// "METRICS1") giving each glyph's rectangle in it. Loaded fonts are kept by file name.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/Texture.h"

#include <map>
#include <string>
#include <vector>

class Font : public GCObject
{
public:
    // u, v, width, height in texture units.
    struct Glyph
    {
        float u = 0.0f;
        float v = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    // Metric files above this size are refused.
    static constexpr long kMaxMetricFileBytes = 1024 * 1024;

    // Throws "Incorrect font file format" (with the file and line) for a file that cannot be
    // read or is not a metric file.
    explicit Font(const std::string& fileName);
    ~Font() override = default;

    // Loaded and cached on first use; a failed load leaves the cache unchanged.
    static GCPtr<Font> Get(const std::string& fileName);
    static void ClearCache();

    // The empty glyph for codes outside the font's run.
    const Glyph& GetGlyph(int code) const;
    Texture GetTexture() const { return myTexture; }
    float GetTextureWidth() const { return myTextureWidth; }
    float GetTextureHeight() const { return myTextureHeight; }
    float GetLineHeight() const { return myLineHeight; }
    float GetSpacing() const { return mySpacing; }
    int GetFirstCode() const { return myFirstCode; }
    int GetGlyphCount() const { return static_cast<int>(myGlyphs.size()); }

private:
    std::vector<Glyph> myGlyphs;
    Texture myTexture;
    int myFirstCode = -1;
    float myTextureWidth = 0.0f;
    float myTextureHeight = 0.0f;
    float myLineHeight = 0.0f;
    float mySpacing = 0.0f;

    static std::map<std::string, GCPtr<Font>>& Cache();
};
