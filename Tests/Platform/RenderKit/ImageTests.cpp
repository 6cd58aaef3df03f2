// Image readers: BMP files made here byte by byte, PNG files made by Python's zlib and struct.
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace RenderKit;

namespace
{
// Low byte first, as BMP stores its numbers: 0x1234 goes out as 0x34, 0x12. The cast drops
// whatever lies above the low 16 bits.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so the whole value stays little-endian: 40 becomes 28 00 00 00 in hex.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A BMP of the given size and depth; rows (bottom-up) and palette are appended raw.
std::vector<std::uint8_t> Bmp(int width, int height, int bits, const std::vector<std::uint8_t>& palette,
                              const std::vector<std::uint8_t>& rows)
{
    std::vector<std::uint8_t> out = {'B', 'M'};
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette: 54
    // without a palette, 62 with one of two entries. The fields below must keep their order and
    // widths for this to hold.
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size());
    Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    // A positive height tells a BMP reader that rows run bottom-up, so callers pass the bottom row
    // first.
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    // Zero marks the pixels as uncompressed.
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(rows.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    // A palette entry takes four bytes (blue, green, red, unused), so the 8-byte palettes below
    // count as 2 entries.
    Put32(out, static_cast<std::uint32_t>(palette.size() / 4));
    Put32(out, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Returns all four channels, alpha included, with y counted from the top row. Nothing checks x and
// y, so they must lie inside the image.
std::vector<std::uint8_t> Rgb(const Image& image, int x, int y)
{
    const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The reader registry and the image path are set through free functions and outlive a test, so
// this fixture sets them up and clears them around each test that uses it.
class ImageFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id as well as the fixture's address: under the sanitizers' allocator
        // addresses repeat from one process to the next, and test runs may share the machine.
        myFolder =
            std::filesystem::temp_directory_path() / ("wendax-images-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(myFolder);
        // Starts from an empty registry, so only the two readers below are known; the .tga check
        // further down relies on that.
        ImageUnregisterAllFormats();
        ImageRegisterImageFormat("bmp", &ReadBmpImage);
        ImageRegisterImageFormat("png", &ReadPngImage);
    }
    void TearDown() override
    {
        ImageUnregisterAllFormats();
        ImageSetPath("");
        std::filesystem::remove_all(myFolder);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = (myFolder / name).string();
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before the path is handed back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path myFolder;
};
} // namespace

TEST(BmpReader, ReadsTheUncompressedDepths)
{
    // 2 x 2, bottom row first: bottom blue, white; top red, green (24-bit rows pad to 8 bytes).
    const std::vector<std::uint8_t> rows24 = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // 8-bit with a palette of black and grey, one row "1 0 1" padded to 4 bytes.
    const std::vector<std::uint8_t> palette = {0, 0, 0, 0, 128, 128, 128, 0};
    const std::vector<std::uint8_t> rows8 = {1, 0, 1, 0};
    // 1-bit, 10 pixels "1000000001" in two bytes, padded to 4.
    const std::vector<std::uint8_t> rows1 = {0x80, 0x40, 0, 0};
    Image image;
    std::string error;
    const auto bmp24 = Bmp(2, 2, 24, {}, rows24);
    ASSERT_TRUE(DecodeBmpImage(bmp24.data(), bmp24.size(), "a.bmp", image, error)) << error;
    // The top row is the second in the file, starting at byte 8. Its first pixel is stored as 0,
    // 0, 255 in blue, green, red order and must come out as red, with alpha filled in as 255.
    EXPECT_EQ(Rgb(image, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Rgb(image, 1, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Rgb(image, 0, 1), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Rgb(image, 1, 1), (std::vector<std::uint8_t>{255, 255, 255, 255}));

    const auto bmp8 = Bmp(3, 1, 8, palette, rows8);
    ASSERT_TRUE(DecodeBmpImage(bmp8.data(), bmp8.size(), "b.bmp", image, error)) << error;
    // Index 1 picks the grey entry. The entry's fourth byte is 0, yet the pixel must be opaque, so
    // that byte may not be taken for alpha.
    EXPECT_EQ(Rgb(image, 0, 0), (std::vector<std::uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(Rgb(image, 1, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));

    const auto bmp1 = Bmp(10, 1, 1, palette, rows1);
    ASSERT_TRUE(DecodeBmpImage(bmp1.data(), bmp1.size(), "c.bmp", image, error)) << error;
    EXPECT_EQ(Rgb(image, 0, 0)[0], 128);
    EXPECT_EQ(Rgb(image, 1, 0)[0], 0);
    // The highest bit is the leftmost pixel, so pixel 9 is the second bit of the second byte,
    // 0x40. This checks that reading carries on past the first eight pixels.
    EXPECT_EQ(Rgb(image, 9, 0)[0], 128);
}

TEST(BmpReader, RefusesDamagedFilesNamingThem)
{
    const std::vector<std::uint8_t> palette = {0, 0, 0, 0, 255, 255, 255, 0};
    // Four 3-byte pixels make 12-byte rows that need no padding, 48 bytes in all. Cutting 10
    // leaves 38 while the header still promises 48.
    auto truncated = Bmp(4, 4, 24, {}, std::vector<std::uint8_t>(48, 0));
    truncated.resize(truncated.size() - 10);
    auto magic = Bmp(1, 1, 24, {}, {0, 0, 0, 0});
    magic[0] = 'X';
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"truncated pixels", truncated, "run past the end"},
        {"bad magic", magic, "no bitmap header"},
        {"huge size", Bmp(100000, 100000, 24, {}, {0, 0, 0, 0}), "unsupported size"},
        {"zero width", Bmp(0, 1, 24, {}, {0, 0, 0, 0}), "unsupported size"},
        {"palette index", Bmp(1, 1, 8, palette, {7, 0, 0, 0}), "palette index 7"},
        {"depth", Bmp(1, 1, 16, {}, {0, 0, 0, 0}), "16 bits"},
        {"header only", {'B', 'M', 0, 0}, "no bitmap header"},
    };
    // The huge picture also lacks nearly all its pixels, but the expected message is about its
    // size, so the size has to be judged before the data length.
    for (const Case& c : cases)
    {
        // Fresh for each case, so a message left by an earlier one can't satisfy the checks.
        Image image;
        std::string error;
        EXPECT_FALSE(DecodeBmpImage(c.bytes.data(), c.bytes.size(), "Broken/x.bmp", image, error)) << c.what;
        EXPECT_NE(error.find("Broken/x.bmp"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(ImageFiles, PngFilesOfTheWorldReadAndOursReadBack)
{
    // A 2 x 1 RGBA PNG made by Python: red opaque, green half transparent.
    const std::string made = (myFolder / "python.png").string();
    // Each chunk is length, type, data and a checksum over type and data. The leading zero in raw
    // is the row's filter byte, and 8,6 in the header means 8 bits per channel with RGBA.
    const std::string script =
        "import zlib,struct,sys\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "raw=b'\\x00'+bytes([255,0,0,255,0,255,0,128])\n"
        "png=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',2,1,8,6,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b'')\n"
        "open(sys.argv[1],'wb').write(png)\n";
    const std::string scriptPath = (myFolder / "make.py").string();
    std::ofstream(scriptPath) << script;
    // Needs python3 on the search path. It is an ASSERT because the rest of the test reads the
    // file this makes.
    ASSERT_EQ(std::system(("python3 " + scriptPath + " " + made).c_str()), 0);
    Image image;
    std::string error;
    ASSERT_TRUE(ReadPngImage(made, image, error)) << error;
    ASSERT_EQ(image.width, 2);
    EXPECT_EQ(Rgb(image, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Rgb(image, 1, 0), (std::vector<std::uint8_t>{0, 255, 0, 128}));

    // Python reads what the writer makes.
    const std::string ours = (myFolder / "ours.png").string();
    ASSERT_TRUE(WritePngImage(ours, image, error)) << error;
    // Takes the length from the four bytes before the first IDAT and unpacks that chunk alone,
    // then skips the filter byte. The writer therefore passes only if one chunk holds the whole
    // picture and its filter leaves these bytes unchanged.
    const std::string check = "python3 -c \"import zlib,sys;d=open(sys.argv[1],'rb').read();"
                              "i=d.index(b'IDAT');n=int.from_bytes(d[i-4:i],'big');"
                              "r=zlib.decompress(d[i+4:i+4+n]);"
                              "sys.exit(0 if r[1:]==bytes([255,0,0,255,0,255,0,128]) else 1)\" " +
                              ours;
    EXPECT_EQ(std::system(check.c_str()), 0);

    // The first four bytes match the PNG signature and the fifth does not, so a reader that checks
    // only the letters would go on too far.
    const std::string broken = Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_FALSE(ReadPngImage(broken, image, error));
    EXPECT_NE(error.find("broken.png"), std::string::npos) << error;
}

TEST_F(ImageFiles, TexturesAreSharedByNameAndMasked)
{
    // Colour: 2 x 1 white; mask: black then white, giving alpha 0 and 255.
    Write("glyphs.bmp", Bmp(2, 1, 24, {}, {255, 255, 255, 255, 255, 255, 0, 0}));
    Write("mask.bmp", Bmp(2, 1, 24, {}, {0, 0, 0, 255, 255, 255, 0, 0}));
    Write("small.bmp", Bmp(1, 1, 24, {}, {0, 0, 0, 0}));
    ImageSetPath(myFolder.string() + "/");
    Texture* plain = TextureRead("glyphs.bmp", "");
    ASSERT_NE(plain, nullptr) << GetLastError();
    Texture* again = TextureRead("glyphs.bmp", "");
    EXPECT_EQ(again, plain);
    // The second read hands out the same texture and adds a reference, so each successful read
    // needs its own TextureDestroy.
    EXPECT_EQ(TextureGetRefCount(plain), 2);
    Texture* masked = TextureRead("glyphs.bmp", "mask.bmp");
    ASSERT_NE(masked, nullptr) << GetLastError();
    EXPECT_NE(masked, plain);
    // Four bytes per texel: 3 and 7 are the two alphas, taken from the black and white mask
    // texels, while 4 is a colour byte of the second texel and stays white.
    const std::uint8_t* pixels = RasterLock(TextureGetRaster(masked), kLockRead);
    EXPECT_EQ(pixels[3], 0);
    EXPECT_EQ(pixels[7], 255);
    EXPECT_EQ(pixels[4], 255);
    RasterUnlock(TextureGetRaster(masked));

    // A one-texel colour image is stretched over a larger mask.
    Texture* stretched = TextureRead("small.bmp", "mask.bmp");
    ASSERT_NE(stretched, nullptr) << GetLastError();
    EXPECT_EQ(RasterGetWidth(TextureGetRaster(stretched)), 2);
    pixels = RasterLock(TextureGetRaster(stretched), kLockRead);
    // The second texel repeats the single black colour texel but takes its alpha from the mask's
    // white one.
    EXPECT_EQ(pixels[4], 0);
    EXPECT_EQ(pixels[7], 255);
    RasterUnlock(TextureGetRaster(stretched));
    TextureDestroy(stretched);
    EXPECT_EQ(TextureRead("missing.bmp", ""), nullptr);
    EXPECT_NE(GetLastError().find("missing.bmp"), std::string::npos) << GetLastError();
    // No such file exists either, but the error must name the missing reader, so the extension is
    // looked up before the file is opened.
    EXPECT_EQ(TextureRead("glyphs.tga", ""), nullptr);
    EXPECT_NE(GetLastError().find("No image reader"), std::string::npos) << GetLastError();

    // Compared as a difference, so textures loaded elsewhere don't matter. The stretched one is
    // already released and doesn't count.
    const int loaded = TextureGetLoadedCount();
    // Both again and plain point to one texture holding two references, so the first call only
    // lowers its count and the second frees it. With masked, three calls remove two textures.
    TextureDestroy(again);
    TextureDestroy(plain);
    TextureDestroy(masked);
    EXPECT_EQ(TextureGetLoadedCount(), loaded - 2);
}
