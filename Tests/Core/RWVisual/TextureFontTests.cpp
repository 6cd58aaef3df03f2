// Textures found by name through "texture_path", and fonts read from metric files.
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIWidgets.h"
#include "Platform/RenderKit/Image.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A 24-bit BMP, rows given top row first as r, g, b triples.
void WriteBmp(const fs::path& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> out = {'B', 'M'};
    auto put32 = [&](std::uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint32_t v)
    {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put32(54 + rowBytes * height);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    for (int i = 0; i < 6; i++)
        put32(0);
    for (int row = height - 1; row >= 0; row--)
    {
        for (int x = 0; x < width; x++)
        {
            const std::uint8_t* p = &rgb[(row * width + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + (rowBytes - width * 3), 0);
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

void WritePng(const fs::path& path, int width, int height, std::uint8_t grey)
{
    RenderKit::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, grey);
    std::string error;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(RenderKit::WritePngImage(path.string(), image, error)) << error;
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs in a temporary working folder, so relative content names ("UI/white.png") resolve there.
class TexturePathFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        myPrevious = fs::current_path();
        myFolder = fs::temp_directory_path() / ("wendax-content-" + std::to_string(::getpid()));
        fs::create_directories(myFolder);
        fs::current_path(myFolder);
        RenderKit::ImageRegisterImageFormat("bmp", &RenderKit::ReadBmpImage);
        RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
        WritePng("UI/white.png", 1, 1, 255);
    }
    void TearDown() override
    {
        Font::ClearCache();
        fs::current_path(myPrevious);
        fs::remove_all(myFolder);
    }

    Testing::ScopedStore myStore;
    fs::path myPrevious;
    fs::path myFolder;
};
} // namespace

TEST(TextureNames, SearchPathsSplitAtSemicolons)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"A;B", {"A", "B"}}, {"A;;B", {"A", "", "B"}}, {"A;B;", {"A", "B"}}, {"", {}}, {";", {""}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> out;
        Texture::SplitSearchPath(c.text, out);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST_F(TexturePathFolder, NamesResolveThroughTheTexturePathInOrder)
{
    Config::SetValue<std::string>("texture_path", "Textures;UI");
    EXPECT_EQ(Texture::ResolvePath("Objects/Grass.bmp"), "UI/white.png");
    WritePng("UI/Grass.bmp", 1, 1, 10);
    EXPECT_EQ(Texture::ResolvePath("Objects/Grass.bmp"), "UI/Grass.bmp");
    WritePng("UI/Grass.png", 1, 1, 10);
    EXPECT_EQ(Texture::ResolvePath("Objects/Grass.bmp"), "UI/Grass.png");
    WriteBmp("Textures/Grass.bmp", 1, 1, {0, 0, 0});
    EXPECT_EQ(Texture::ResolvePath("Objects/Grass.bmp"), "Textures/Grass.bmp");
    WritePng("Textures/Grass.png", 1, 1, 10);
    EXPECT_EQ(Texture::ResolvePath("Grass"), "Textures/Grass.png");
}

// Resolutions are remembered while the folders that decided them stay as they are; a file
// added, replaced or removed in one of them is seen at the next resolution. (Folders changed
// just now are looked through each time, so each step first makes every folder old.)
TEST_F(TexturePathFolder, RememberedNamesFollowChangesOfTheirFolders)
{
    Config::SetValue<std::string>("texture_path", "Textures;UI");
    fs::create_directories("Textures");
    fs::create_directories("Objects");
    FileSystem::ResetForTesting();
    FileSystem::AddValidReadPath(myFolder.string());
    const std::string objects = fs::canonical(myFolder / "Objects").string();
    auto resolve = [this](const std::string& name)
    {
        // As at the next tick.
        FileSystem::NoteFilesMayChange();
        const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(myFolder, longAgo);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(myFolder))
            if (entry.is_directory())
                fs::last_write_time(entry.path(), longAgo);
        const std::string first = Texture::ResolvePath(name);
        EXPECT_EQ(Texture::ResolvePath(name), first) << "asked again with nothing changed";
        return first;
    };
    EXPECT_EQ(resolve("Objects/Grass.bmp"), "UI/white.png");
    WritePng("UI/Grass.bmp", 1, 1, 10);
    EXPECT_EQ(resolve("Objects/Grass.bmp"), "UI/Grass.bmp");
    WriteBmp("Textures/Grass.bmp", 1, 1, {0, 0, 0});
    EXPECT_EQ(resolve("Objects/Grass.bmp"), "Textures/Grass.bmp");
    WritePng("Objects/Grass.bmp", 1, 1, 10);
    EXPECT_EQ(resolve("Objects/Grass.bmp"), objects + "/Grass.bmp") << "the named file, once it is there";
    fs::remove("Objects/Grass.bmp");
    fs::remove("Textures/Grass.bmp");
    EXPECT_EQ(resolve("Objects/Grass.bmp"), "UI/Grass.bmp");
    fs::rename("UI/Grass.bmp", "UI/Moss.bmp");
    EXPECT_EQ(resolve("Grass"), "UI/white.png");
    EXPECT_EQ(resolve("Moss"), "UI/Moss.bmp");
    Config::SetValue<std::string>("texture_path", "Textures");
    EXPECT_EQ(resolve("Moss"), "UI/white.png") << "another search path";

    // Between two moments at which files may change the folders are not looked at again: what
    // another program adds shows from the next moment (the next tick). A write check is one.
    EXPECT_EQ(resolve("Late"), "UI/white.png");
    WritePng("Textures/Late.png", 1, 1, 10);
    EXPECT_EQ(Texture::ResolvePath("Late"), "UI/white.png");
    EXPECT_EQ(resolve("Late"), "Textures/Late.png");
    const std::uint64_t moment = FileSystem::GetFilesMoment();
    std::string error;
    FileSystem::CheckWritePath("Textures/Later.png", error);
    EXPECT_NE(FileSystem::GetFilesMoment(), moment);
    FileSystem::ResetForTesting();
}

// The working folder is read once between two moments at which files may change, and the
// engine's own change of it is such a moment: relative names resolve in the new folder at once.
// What a search path found is kept for it while another is in force.
TEST_F(TexturePathFolder, ANewWorkingFolderOrSearchPathIsSeenAtOnce)
{
    Config::SetValue<std::string>("texture_path", "Textures");
    WritePng("Textures/Moss.png", 1, 1, 10);
    WritePng("Other/Textures/Stone.png", 1, 1, 20);
    // Folders changed long ago: what is found in them is remembered.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* folder : {".", "Textures", "Other", "Other/Textures"})
        fs::last_write_time(folder, longAgo);
    FileSystem::NoteFilesMayChange();
    EXPECT_EQ(Texture::ResolvePath("Moss"), "Textures/Moss.png");
    EXPECT_EQ(Texture::ResolvePath("Stone"), "UI/white.png");

    ASSERT_TRUE(FileSystem::SetCurrentDirectory((myFolder / "Other").string()));
    EXPECT_EQ(Texture::ResolvePath("Moss"), "UI/white.png");
    EXPECT_EQ(Texture::ResolvePath("Stone"), "Textures/Stone.png");
    ASSERT_TRUE(FileSystem::SetCurrentDirectory(myFolder.string()));
    EXPECT_EQ(Texture::ResolvePath("Moss"), "Textures/Moss.png");

    Config::SetValue<std::string>("texture_path", "Other/Textures");
    EXPECT_EQ(Texture::ResolvePath("Stone"), "Other/Textures/Stone.png");
    EXPECT_EQ(Texture::ResolvePath("Moss"), "UI/white.png");
    Config::SetValue<std::string>("texture_path", "Textures");
    EXPECT_EQ(Texture::ResolvePath("Stone"), "UI/white.png");
    EXPECT_EQ(Texture::ResolvePath("Moss"), "Textures/Moss.png");
}

// A name with a folder names its file, under the roots that scripts may read; the search by
// title follows, and a name found nowhere is traced once.
TEST_F(TexturePathFolder, NamedFilesComeBeforeTheSearchWithinTheReadableRoots)
{
    Config::SetValue<std::string>("texture_path", "Textures");
    WritePng("Textures/Leaf.png", 1, 1, 10);
    WritePng("Pictures/Leaf.png", 2, 2, 20);
    WriteBmp("Pictures/Bark.bmp", 1, 1, {1, 2, 3});
    WritePng("Outside/Leaf.png", 3, 3, 30);
    FileSystem::ResetForTesting();
    FileSystem::AddValidReadPath((myFolder / "Pictures").string());
    FileSystem::AddValidReadPath((myFolder / "Textures").string());
    const std::string pictures = fs::canonical(myFolder / "Pictures").string();
    struct Case
    {
        std::string name;
        std::string resolved;
        std::string refusal;
    } cases[] = {
        {"Pictures/Leaf.png", pictures + "/Leaf.png", ""},
        {"Pictures/Leaf.bmp", pictures + "/Leaf.png", ""},
        {"Pictures/Leaf", pictures + "/Leaf.png", ""},
        {"Pictures/Bark.png", pictures + "/Bark.bmp", ""},
        {"Leaf.png", "Textures/Leaf.png", ""},
        {"Elsewhere/Leaf.png", "Textures/Leaf.png", ""},
        {"Outside/Leaf.png", "Textures/Leaf.png",
         "Invalid source Outside/Leaf.png: Must be in a subdir of allowed source paths."},
        {"Pictures/../Outside/Leaf.png", "Textures/Leaf.png",
         "Invalid source Pictures/../Outside/Leaf.png: Directory repostitioning not permitted."},
        {"Pictures/Trunk.png", "UI/white.png", ""},
    };
    Testing::TraceRecorder traces;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string refusal;
        EXPECT_EQ(Texture::ResolvePath(c.name, &refusal), c.resolved);
        EXPECT_EQ(refusal, c.refusal);
    }
    EXPECT_EQ(traces.Count("not loaded"), 0) << "resolving alone reads nothing";
    // What scripts are told: the refusal of a named file, or of a found one outside the roots.
    WritePng("Elsewhere/Knot.png", 1, 1, 10);
    Config::SetValue<std::string>("texture_path", "Textures;Elsewhere");
    for (const auto& [name, error] : std::vector<std::pair<std::string, std::string>>{
             {"Pictures/Leaf", ""},
             {"Leaf.png", ""},
             {"Pictures/Trunk.png", ""},
             {"Outside/Leaf.png",
              "Invalid source Outside/Leaf.png: Must be in a subdir of allowed source paths."},
             {"Knot", "Invalid source Elsewhere/Knot.png: Must be in a subdir of allowed source paths."}})
    {
        std::string told = "unset";
        Texture::ResolveReadable(name, told);
        EXPECT_EQ(told, error) << name;
    }
    Config::SetValue<std::string>("texture_path", "Textures");
    EXPECT_EQ(Texture::ResolveImage("Pictures/Trunk.png"), "UI/white.png");
    EXPECT_EQ(Texture::ResolveImage("Pictures/Trunk.png"), "UI/white.png");
    EXPECT_EQ(
        traces.Count("Image 'Pictures/Trunk.png' not loaded: no such file, nor one titled 'Trunk' in the "
                     "folders of texture_path (Textures); it is drawn white"),
        1);
    EXPECT_EQ(traces.Count("not loaded"), 1);

    // The picture the named file holds, not the searched one.
    Texture leaf = Texture::Load("Pictures/Leaf.png", "");
    ASSERT_FALSE(leaf.IsEmpty());
    EXPECT_EQ(leaf.GetWidth(), 2);
    FileSystem::ResetForTesting();
}

TEST_F(TexturePathFolder, TexturesLoadShareAndReadPixels)
{
    Config::SetValue<std::string>("texture_path", "Textures");
    WriteBmp("Textures/Checks.bmp", 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    Texture checks = Texture::Load("Anywhere/Checks", "");
    ASSERT_FALSE(checks.IsEmpty());
    EXPECT_EQ(checks.GetWidth(), 2);
    Texture again = Texture::Load("Checks.bmp", "");
    EXPECT_EQ(again.PeekRenderWareTexture(), checks.PeekRenderWareTexture());
    // A full 8-bit channel reads 255/256; coordinates wrap.
    const Colour red = checks.GetPixel(0, 0);
    EXPECT_FLOAT_EQ(red.r, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(red.g, 0.0f);
    EXPECT_FLOAT_EQ(checks.GetPixel(2, 0).r, red.r);
    EXPECT_FLOAT_EQ(checks.GetPixel(-1, 1).b, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(checks.GetPixel(-1, 1).g, 255.0f / 256.0f);

    // Names found nowhere read the white fallback; a name ending in "/" loads nothing.
    Texture fallback = Texture::Load("Nothing/Here", "");
    ASSERT_FALSE(fallback.IsEmpty());
    EXPECT_FLOAT_EQ(fallback.GetPixel(0, 0).g, 255.0f / 256.0f);
    EXPECT_TRUE(Texture::Load("Folder/", "").IsEmpty());
    EXPECT_NE(Testing::MessageOf([] { Texture().GetWidth(); }), "");

    // A damaged image gives an empty handle and is not shared.
    WriteText("Textures/Broken.png", "not a png");
    EXPECT_TRUE(Texture::Load("Broken", "").IsEmpty());

    // With the other renderer's setting a handle carries that renderer's texture, not the kit's.
    SetConfigBool("use_dx9", true);
    EXPECT_EQ(Texture::Load("Checks", "").PeekRenderWareTexture(), nullptr);
}

TEST_F(TexturePathFolder, MetricFilesGiveGlyphsInARun)
{
    Config::SetValue<std::string>("texture_path", "Fonts");
    WritePng("Fonts/Glyphs.png", 64, 32, 255);
    WriteText("Fonts/Run.met", "METRICS1\r\nGlyphs.png\r\n2\r\n32 0 0 8 16 space\r\n33 8 0 16 16\r\n"
                               "40 16 0 32 16 tail\r\nnot a glyph\r\n99 0 0 1 1\r\n");
    const GCPtr<Font> font = Font::Get("Fonts/Run.met");
    EXPECT_EQ(font->GetGlyphCount(), 3);
    EXPECT_EQ(font->GetLineHeight(), 16.0f);
    EXPECT_EQ(font->GetSpacing(), 2.0f);
    EXPECT_EQ(font->GetTextureWidth(), 64.0f);
    // The third line serves code 34, whatever code it names.
    EXPECT_FLOAT_EQ(font->GetGlyph(34).u, 0.25f);
    EXPECT_FLOAT_EQ(font->GetGlyph(34).width, 0.25f);
    EXPECT_FLOAT_EQ(font->GetGlyph(33).v, 0.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph(33).height, 0.5f);
    EXPECT_EQ(font->GetGlyph(40).width, 0.0f);
    EXPECT_EQ(font->GetGlyph(31).width, 0.0f);
    float width = 0;
    float height = 0;
    MeasureText("! \"x", "Fonts/Run.met", width, height);
    EXPECT_FLOAT_EQ(width, 8.0f + 8.0f + 16.0f);
    EXPECT_EQ(height, 16.0f);

    // Loaded once per spelling; read again after the cache is cleared.
    EXPECT_EQ(Font::Get("Fonts/Run.met").Get(), font.Get());
    EXPECT_NE(Font::Get("Fonts/../Fonts/Run.met").Get(), font.Get());
    Font::ClearCache();
    EXPECT_NE(Font::Get("Fonts/Run.met").Get(), font.Get());
}

TEST_F(TexturePathFolder, BitmapFontsTakeTheMaskRoute)
{
    Config::SetValue<std::string>("texture_path", "Fonts");
    // The glyph bitmap: left texel white (a glyph), right black (transparent).
    WriteBmp("Fonts/Edit.bmp", 2, 1, {255, 255, 255, 0, 0, 0});
    WriteText("Fonts/Edit.met", "METRICS1\nEdit\n1\n65 0 0 1 1\n");
    const GCPtr<Font> font = Font::Get("Fonts/Edit.met");
    ASSERT_FALSE(font->GetTexture().IsEmpty());
    EXPECT_EQ(font->GetTextureWidth(), 2.0f);
    EXPECT_FLOAT_EQ(font->GetTexture().GetPixel(0, 0).a, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(font->GetTexture().GetPixel(1, 0).a, 0.0f);
    EXPECT_FLOAT_EQ(font->GetTexture().GetPixel(1, 0).r, 255.0f / 256.0f) << "white glyphs";

    // An extension in capitals is not "png": the mask route, with a tag-only font.
    WritePng("Fonts/Caps.PNG", 4, 4, 255);
    WriteText("Fonts/Caps.met", "METRICS1\nCaps.PNG\n0\n");
    const GCPtr<Font> caps = Font::Get("Fonts/Caps.met");
    EXPECT_EQ(caps->GetGlyphCount(), 0);
    EXPECT_EQ(caps->GetLineHeight(), 0.0f);
    EXPECT_EQ(caps->GetGlyph(65).width, 0.0f);
}

TEST_F(TexturePathFolder, DamagedMetricFilesAreRefusedWithFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"METRICS2\nGlyphs.png\n1\n", "'Fonts/Bad.met' line 1"},
        {"", "'Fonts/Bad.met' line 1"},
        {"METRICS1", "'Fonts/Bad.met' line 2: the glyph texture's name is missing"},
        {"METRICS1\nGlyphs.png\nwide\n", "'Fonts/Bad.met' line 3: the spacing is not an integer: \"wide\""},
        {"METRICS1\nGlyphs.png\n99999999999\n", "line 3: the spacing is not an integer"},
    };
    WritePng("Fonts/Glyphs.png", 4, 4, 255);
    for (const Case& c : cases)
    {
        WriteText("Fonts/Bad.met", c.text);
        const std::string message = Testing::MessageOf([] { Font::Get("Fonts/Bad.met"); });
        EXPECT_EQ(message.rfind("Incorrect font file format", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " -> " << message;
    }
    EXPECT_NE(Testing::MessageOf([] { Font::Get("Fonts/Missing.met"); }).find("'Fonts/Missing.met'"),
              std::string::npos);
    // A failed load is not cached: a mended file loads.
    WriteText("Fonts/Bad.met", "METRICS1\nGlyphs.png\n1\n");
    EXPECT_EQ(Font::Get("Fonts/Bad.met")->GetGlyphCount(), 0);
}

TEST_F(TexturePathFolder, GlyphsStandOneALineAndAFileWithoutSpacingHasNone)
{
    WritePng("Fonts/Glyphs.png", 64, 32, 255);
    struct Case
    {
        const char* text;
        int glyphs;
    } cases[] = {
        // Ends before its spacing: no glyphs, and no error.
        {"METRICS1\nGlyphs.png\n", 0},
        {"METRICS1\nGlyphs.png", 0},
        // A glyph line of four numbers does not borrow the next line's first: the glyphs end.
        {"METRICS1\nGlyphs.png\n1\n32 0 0 8 16\n33 8 0 16\n16 34 16 0 24 16\n", 1},
        // Numbers glued to words are not numbers.
        {"METRICS1\nGlyphs.png\n1\n32 0 0 8 16\n33 8 0 16 16px\n", 1},
        {"METRICS1\nGlyphs.png\n1\n32 0 0 8 16 trailing words\n\n33 8 0 16 16\n", 1},
    };
    for (const Case& c : cases)
    {
        Font::ClearCache();
        WriteText("Fonts/Lines.met", c.text);
        EXPECT_EQ(Font::Get("Fonts/Lines.met")->GetGlyphCount(), c.glyphs) << c.text;
    }
}
