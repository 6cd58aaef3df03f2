// Terrain map files: what is read and written byte for byte, and the files the loader refuses.
#include "Core/File/BinaryFile.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace
{
using namespace TerrainTest;

// Builds terrain map files in memory, then loads, damages and saves them to pin down both the byte
// layout and the error texts. The tests go through global functions that act on one current map,
// and through static stream functions of TerrainMap that share a recorded grid size. A header
// therefore has to be read before its arrays, and heights come before blends. Results are checked
// by comparing whole files byte for byte, or by searching the last error for the path and the
// reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Gives each point its own height and blend, so a swapped row or column shows up in a comparison.
// Row 0 holds heights 1, 8, 15 and row 1 holds 1001, 1008, 1015. The file takes 72 header bytes, 6
// * 2 height bytes and 6 * 4 blend bytes, 108 in all.
MapFile Sample3By2()
{
    MapFile file = MapFile::Grid(
        3, 2, [](std::uint32_t x, std::uint32_t z) { return 1000 * z + 7 * x + 1; },
        [](std::uint32_t x, std::uint32_t z) { return 0x01020304u * (x + 1) + 0x10000000u * z; });
    file.origin = Vector(-4.5f, 2.25f, 100.0f);
    file.scale = Vector(2.0f, 0.125f, 3.0f);
    // Not zero, so that a save which copied the reserved bytes would differ from one that clears
    // them.
    file.reserved = 0xAB;
    return file;
}

using TerrainMapFileTest = TerrainFixture;

TEST_F(TerrainMapFileTest, SavedMapHoldsTheLoadedHeaderHeightsAndBlendsWithReservedBytesZero)
{
    MapFile original = Sample3By2();
    ASSERT_TRUE(Load(original)) << TerrainGetLastError();
    const TerrainMap& map = *TerrainGetMap();
    EXPECT_EQ(map.GetGrid().width, 3u);
    EXPECT_EQ(map.GetGrid().height, 2u);
    EXPECT_EQ(map.GetOrigin(), original.origin);
    EXPECT_EQ(map.GetGrid().scale, original.scale);
    EXPECT_EQ(map.GetHeights(), original.heights);
    EXPECT_EQ(map.GetBlends(), original.blends);
    EXPECT_FALSE(map.GetHeightsDirty().IsDirty());

    ASSERT_TRUE(TerrainSaveMap(Path("saved.ter"))) << TerrainGetLastError();
    // Only the reserved bytes may differ from what was loaded; everything else must survive the
    // round trip bit for bit.
    MapFile expected = original;
    expected.reserved = 0;
    EXPECT_EQ(FileTest::ReadFile(Path("saved.ter")), expected.Bytes());

    // The header as an outside reader sees it.
    if (FileTest::HasTool("python3"))
    {
        std::string out = Path("header.txt");
        // The '<' makes the reader little-endian and unpadded: four 4-byte integers and six floats
        // fill bytes 0 to 39, and the slice 40 to 71 is the reserved part, whose sum must be 0.
        std::string command = "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                              "print(*struct.unpack_from('<IIII6f', d), sum(d[40:72]), len(d))\" " +
                              Path("saved.ter") + " > " + out;
        ASSERT_EQ(FileTest::Run(command), 0);
        EXPECT_EQ(FileTest::ReadFile(out), "97180186 1 3 2 -4.5 2.25 100.0 2.0 0.125 3.0 0 108\n");
    }
}

TEST_F(TerrainMapFileTest, SmallestMapIsNinetySixBytesAndExtraBytesAreIgnored)
{
    MapFile file = MapFile::Grid(
        2, 2, [](std::uint32_t x, std::uint32_t z) { return x + 2 * z; },
        [](std::uint32_t, std::uint32_t) { return 0xFF000000u; });
    // The surplus follows a complete file of 72 + 4 * 2 + 4 * 4 = 96 bytes. Saving the map again
    // must give those 96 bytes without the surplus.
    FileTest::WriteFile(Path("long.ter"), file.Bytes() + "trailing bytes");
    ASSERT_TRUE(TerrainLoadMap(Path("long.ter"))) << TerrainGetLastError();
    ASSERT_TRUE(TerrainSaveMap(Path("small.ter")));
    std::string saved = FileTest::ReadFile(Path("small.ter"));
    EXPECT_EQ(saved.size(), 96u);
    EXPECT_EQ(saved, file.Bytes());
}

TEST_F(TerrainMapFileTest, MalformedFilesAreRefusedNamingTheFileAndLeaveNoMap)
{
    struct Case
    {
        const char* myName;
        std::string myBytes;
        // Matched as a part of the error text, so a case can give just the words that set it
        // apart.
        const char* myReason;
    };
    // Changes a fresh sample for each case, so that a file has one defect and its error can come
    // from nothing else.
    auto with = [](auto change)
    {
        MapFile file = Sample3By2();
        change(file);
        return file.Bytes();
    };
    std::string good = Sample3By2().Bytes();
    // Cut files stop one byte short of a boundary: 71 of 72 header bytes, 11 of 12 height bytes
    // (83 in all), and 107 of 108 bytes. The wrong magic is the expected 97180186 with its four
    // bytes reversed. A 257 by 257 grid has 66049 points, more than 16 bits can number, and the
    // product of the two huge sides would wrap to 1 in 32-bit arithmetic.
    const Case cases[] = {
        {"empty", "", "has no valid header"},
        {"short header", good.substr(0, 71), "has no valid header"},
        {"magic", with([](MapFile& f) { f.magic = 0x1ADACA05; }), "has no valid header"},
        {"version 0", with([](MapFile& f) { f.version = 0; }), "has no valid header"},
        {"version 2", with([](MapFile& f) { f.version = 2; }), "has no valid header"},
        {"width 0", with([](MapFile& f) { f.width = 0; }), "is unusable: it has a grid of 0 by 2 points"},
        {"width 1", with([](MapFile& f) { f.width = 1; }), "is unusable: it has a grid of 1 by 2 points"},
        {"too many points", with([](MapFile& f) { f.width = f.height = 257; }), "257 by 257"},
        {"huge", with([](MapFile& f) { f.width = f.height = 0xFFFFFFFF; }), "4294967295 by 4294967295"},
        {"no x spacing", with([](MapFile& f) { f.scale.x = 0.0f; }), "spacings must be above 0"},
        {"negative z spacing", with([](MapFile& f) { f.scale.z = -1.0f; }), "spacings must be above 0"},
        {"origin not a number", with([](MapFile& f) { f.origin.y = kNaN; }), "origin (-4.5, nan, 100)"},
        {"inside heights", good.substr(0, 72 + 11),
         "ends inside its height or blend array (83 of 108 bytes)"},
        {"inside blends", good.substr(0, 107), "ends inside its height or blend array (107 of 108 bytes)"},
    };
    for (const Case& each : cases)
    {
        // A valid map has to be current before each attempt; otherwise the null check below would
        // pass even if a refused load kept the old map.
        ASSERT_TRUE(Load(Sample3By2(), "good.ter"));
        std::string path = Path(std::string(each.myName) + ".ter");
        FileTest::WriteFile(path, each.myBytes);
        EXPECT_FALSE(TerrainLoadMap(path)) << each.myName;
        EXPECT_EQ(TerrainGetMap(), nullptr) << each.myName;
        const std::string& error = TerrainGetLastError();
        EXPECT_NE(error.find("Terrain map '" + path + "' "), std::string::npos) << error;
        EXPECT_NE(error.find(each.myReason), std::string::npos) << error;
    }
    EXPECT_FALSE(TerrainLoadMap(Path("missing.ter")));
    EXPECT_EQ(TerrainGetLastError(),
              "Terrain map '" + Path("missing.ter") + "' cannot be opened: No such file or directory");
}

TEST_F(TerrainMapFileTest, SavingNeedsAMapAndAWritablePath)
{
    EXPECT_FALSE(TerrainSaveMap(Path("none.ter")));
    EXPECT_NE(TerrainGetLastError().find("there is no terrain"), std::string::npos);
    ASSERT_TRUE(Load(Sample3By2()));
    // The folder is never created here, so opening the file for writing fails. The expected text
    // wraps the file writer's own message, which is why the path appears in it twice.
    std::string folder = Path("no such folder") + "/map.ter";
    EXPECT_FALSE(TerrainSaveMap(folder));
    EXPECT_EQ(TerrainGetLastError(), "Terrain map '" + folder + "' not saved: Unable to save file '" +
                                         folder + "': No such file or directory");
}

TEST_F(TerrainMapFileTest, StreamFunctionsNeedAStreamAndAHeaderFirst)
{
    // Six entries match the 3 by 2 sample read further down. The read functions take no length, so
    // the caller must size the arrays from the header.
    std::uint16_t heights[6] = {};
    std::uint32_t blends[6] = {};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Vector origin;
    Vector scale;
    EXPECT_FALSE(TerrainMap::ReadHeader(nullptr, width, height, origin, scale));

    // No header yet: the arrays have no size.
    std::stringstream empty;
    IBinaryStreamAdapter emptyStream(empty);
    EXPECT_FALSE(TerrainMap::ReadHeightArray(&emptyStream, heights));

    // A header with width 0 reads, but its arrays do not.
    MapFile zero = Sample3By2();
    zero.width = 0;
    std::stringstream zeroBytes(zero.Bytes());
    IBinaryStreamAdapter zeroStream(zeroBytes);
    EXPECT_TRUE(TerrainMap::ReadHeader(&zeroStream, width, height, origin, scale));
    EXPECT_EQ(width, 0u);
    EXPECT_FALSE(TerrainMap::ReadHeightArray(&zeroStream, heights));

    std::stringstream good(Sample3By2().Bytes());
    IBinaryStreamAdapter goodStream(good);
    ASSERT_TRUE(TerrainMap::ReadHeader(&goodStream, width, height, origin, scale));
    // A null target must fail without consuming bytes: the next read still has to find the heights
    // at the start of the array, with entry 4 (x 1, z 1) equal to 1000 + 7 + 1 = 1008.
    EXPECT_FALSE(TerrainMap::ReadHeightArray(&goodStream, nullptr));
    EXPECT_TRUE(TerrainMap::ReadHeightArray(&goodStream, heights));
    EXPECT_TRUE(TerrainMap::ReadBlendArray(&goodStream, blends));
    EXPECT_EQ(heights[4], 1008);
    // The stream is used up.
    EXPECT_FALSE(TerrainMap::ReadBlendArray(&goodStream, blends));

    // A refused header writes nothing and keeps the recorded size.
    std::stringstream out;
    OBinaryStreamAdapter outStream(out);
    // A zero on either side is refused. The size checked at the end is still the 3 by 2 of the
    // last header read, so these calls must stay after that read.
    EXPECT_FALSE(TerrainMap::WriteHeader(&outStream, 0, 2, origin, scale));
    EXPECT_FALSE(TerrainMap::WriteHeader(&outStream, 2, 0, origin, scale));
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(TerrainMap::IsFileStateFor(3, 2));
}
} // namespace
