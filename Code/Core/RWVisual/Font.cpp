#include "Core/RWVisual/Font.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
const char* const kFormatTag = "METRICS1";

// The metric file's text, read whole (it is small) and walked by line and token.
class MetricReader
{
public:
    MetricReader(const std::string& fileName, std::string text)
        : myFileName(fileName), myText(std::move(text))
    {
    }

    // The next whole line without its line feed and an optional carriage return.
    bool ReadLine(std::string& out)
    {
        if (myPosition >= myText.size())
            return false;
        std::size_t end = myText.find('\n', myPosition);
        if (end == std::string::npos)
            end = myText.size();
        out = myText.substr(myPosition, end - myPosition);
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        myPosition = end + 1;
        myLine++;
        return true;
    }

    // The next whitespace-separated token as a 32-bit integer; false (position kept) when the
    // next token is not one or there is none.
    bool ReadInteger(int& out)
    {
        std::size_t p = myPosition;
        int line = myLine;
        while (p < myText.size() && std::isspace(static_cast<unsigned char>(myText[p])))
        {
            if (myText[p] == '\n')
                line++;
            p++;
        }
        std::size_t end = p;
        while (end < myText.size() && !std::isspace(static_cast<unsigned char>(myText[end])))
            end++;
        if (end == p)
            return false;
        const std::string token = myText.substr(p, end - p);
        char* stop = nullptr;
        errno = 0;
        const long value = std::strtol(token.c_str(), &stop, 10);
        if (*stop != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        {
            myBadToken = token;
            myBadLine = line;
            return false;
        }
        out = static_cast<int>(value);
        myPosition = end;
        myLine = line;
        return true;
    }

    void SkipRestOfLine()
    {
        const std::size_t end = myText.find('\n', myPosition);
        myPosition = end == std::string::npos ? myText.size() : end + 1;
        if (end != std::string::npos)
            myLine++;
    }

    [[noreturn]] void Fail(const std::string& what) const
    {
        ThrowException("Incorrect font file format: '%s' line %d: %s", myFileName.c_str(), myLine + 1,
                       what.c_str());
    }

    int GetLine() const { return myLine; }
    const std::string& GetBadToken() const { return myBadToken; }

private:
    std::string myFileName;
    std::string myText;
    std::size_t myPosition = 0;
    int myLine = 0; // lines finished so far; the current one is myLine + 1 while inside it
    std::string myBadToken;
    int myBadLine = 0;
};

// The first five whitespace-separated integers of a line (anything may follow them).
bool ReadGlyphNumbers(const std::string& line, int (&values)[5])
{
    const char* at = line.c_str();
    for (int& value : values)
    {
        char* stop = nullptr;
        errno = 0;
        const long number = std::strtol(at, &stop, 10);
        if (stop == at || errno == ERANGE || number < INT32_MIN || number > INT32_MAX ||
            (*stop != '\0' && !std::isspace(static_cast<unsigned char>(*stop))))
            return false;
        value = static_cast<int>(number);
        at = stop;
    }
    return true;
}

// The start of a line as text that a trace and a dialog can show: a file that is no font at all
// may hold any bytes, which are written as \xNN.
std::string Printable(const std::string& line)
{
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (std::size_t i = 0; i < line.size() && i < kShown; i++)
    {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7f)
            shown += static_cast<char>(c);
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

std::string ReadWhole(const std::string& fileName)
{
    std::FILE* stream = Files::OpenStream(fileName, "rb");
    if (!stream)
        ThrowException("Incorrect font file format: '%s' cannot be opened", fileName.c_str());
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    {
        text.append(buffer, count);
        if (text.size() > static_cast<std::size_t>(Font::kMaxMetricFileBytes))
        {
            std::fclose(stream);
            ThrowException("Incorrect font file format: '%s' is larger than %ld bytes", fileName.c_str(),
                           Font::kMaxMetricFileBytes);
        }
    }
    std::fclose(stream);
    return text;
}
} // namespace

Font::Font(const std::string& fileName)
{
    MetricReader reader(fileName, ReadWhole(fileName));
    std::string line;
    if (!reader.ReadLine(line) || line != kFormatTag)
    {
        ThrowException("Incorrect font file format: '%s' line 1: expected \"%s\", got \"%s\"",
                       fileName.c_str(), kFormatTag, Printable(line).c_str());
    }
    std::string textureName;
    if (!reader.ReadLine(textureName))
        reader.Fail("the glyph texture's name is missing");
    const std::size_t slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    std::string extension;
    FileSystem::GetExtension(textureName, extension);
    // Any other extension (also "PNG") names a bitmap used as the alpha of white glyphs.
    if (extension == "png")
        myTexture = Texture::Load(folder + textureName, "");
    else
        myTexture = Texture::Load(folder + textureName + "white.bmp", folder + textureName);
    if (!myTexture.IsEmpty())
    {
        myTextureWidth = static_cast<float>(myTexture.GetWidth());
        myTextureHeight = static_cast<float>(myTexture.GetHeight());
    }

    int spacing = 0;
    if (!reader.ReadInteger(spacing))
    {
        // A file that ends before its spacing makes a font without glyphs.
        const std::string bad = reader.GetBadToken();
        if (bad.empty())
            return;
        reader.Fail("the spacing is not an integer: \"" + bad + "\"");
    }
    mySpacing = static_cast<float>(spacing);
    reader.SkipRestOfLine();

    const float w = myTextureWidth;
    const float h = myTextureHeight;
    std::string glyphLine;
    int values[5];
    // Each glyph's five numbers stand on its own line; a line without them ends the glyphs.
    while (reader.ReadLine(glyphLine) && ReadGlyphNumbers(glyphLine, values))
    {
        if (myFirstCode == -1)
        {
            myFirstCode = values[0];
            myLineHeight = static_cast<float>(values[4] - values[2]);
        }
        // Without a texture the glyphs keep their rectangles' proportions of nothing: zero.
        auto scale = [](int value, float size)
        { return size > 0.0f ? static_cast<float>(value) / size : 0.0f; };
        myGlyphs.push_back({scale(values[1], w), scale(values[2], h),
                            scale(values[3], w) - scale(values[1], w),
                            scale(values[4], h) - scale(values[2], h)});
    }
}

std::map<std::string, GCPtr<Font>>& Font::Cache()
{
    static std::map<std::string, GCPtr<Font>> ourCache;
    return ourCache;
}

GCPtr<Font> Font::Get(const std::string& fileName)
{
    auto& cache = Cache();
    const auto found = cache.find(fileName);
    if (found != cache.end())
        return found->second;
    GCPtr<Font> font(new Font(fileName));
    cache.emplace(fileName, font);
    return font;
}

void Font::ClearCache()
{
    Cache().clear();
}

const Font::Glyph& Font::GetGlyph(int code) const
{
    static const Glyph ourEmpty;
    const long long index = static_cast<long long>(code) - myFirstCode;
    if (index < 0 || index >= static_cast<long long>(myGlyphs.size()))
        return ourEmpty;
    return myGlyphs[static_cast<std::size_t>(index)];
}
