/*
 * Tests the gzip wrapper, the text PGM loader and the heap-dump stubs on files in temporary
 * folders. The Zip tests compress and expand a file and compare whole contents, also with the gzip
 * tool where it is installed, then feed in plain and cut files and look at the exception text that
 * MessageOf returns. The Pgm tests write images, load them and check samples, sizes and traced
 * errors.
 */
#include "Core/File/CustomHeap.h"
#include "Core/File/FileSystem.h"
#include "Core/File/Pgm.h"
#include "Core/File/Zip.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using FileTest::TempDir;
using Testing::MessageOf;

namespace
{
// Gives the same 50000 bytes on each call, because the seed is fixed, so a test can call it again
// for the expected contents instead of keeping a copy.
std::string SomeContent()
{
    std::mt19937 random(5);
    std::string text;
    // Two bytes in three follow the alphabet and compress well; the third is random and may be a
    // zero or a line end. Index 0 is random, 1 gives 'b', 2 gives 'c', 3 is random again.
    for (int i = 0; i < 50000; ++i)
        text += static_cast<char>(i % 3 == 0 ? random() & 0xFF : 'a' + i % 26);
    return text;
}
} // namespace

TEST(ZipTest, LevelsAreClampedAndRoundTrip)
{
    TempDir dir;
    FileTest::WriteFile(dir / "source.bin", SomeContent());
    // 0 and 12 lie outside the levels 1 to 9 that the gzip tool knows, so they exercise the
    // clamping.
    for (int level : {0, 6, 12})
    {
        SCOPED_TRACE(level);
        Zip::Compress(dir / "source.bin", dir / "packed.gz", level);
        Zip::Decompress(dir / "packed.gz", dir / "back.bin");
        EXPECT_TRUE(FileTest::ReadFile(dir / "back.bin") == SomeContent());
    }
    // gzip stores the level class in its header: 4 for the fastest, 2 for the best.
    Zip::Compress(dir / "source.bin", dir / "fast.gz", 0);
    Zip::Compress(dir / "source.bin", dir / "best.gz", 12);
    // Offset 8 is that byte: two magic bytes, the method, the flags and four bytes of time come
    // before it.
    EXPECT_EQ(FileTest::ReadFile(dir / "fast.gz")[8], 4);
    EXPECT_EQ(FileTest::ReadFile(dir / "best.gz")[8], 2);
}

TEST(ZipTest, InteroperatesWithGzip)
{
    if (!FileTest::HasTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    TempDir dir;
    FileTest::WriteFile(dir / "source.bin", SomeContent());
    Zip::Compress(dir / "source.bin", dir / "ours.gz", 9);
    ASSERT_EQ(FileTest::Run("gzip -dc " + dir / "ours.gz" + " > " + dir / "theirs.bin"), 0);
    EXPECT_TRUE(FileTest::ReadFile(dir / "theirs.bin") == SomeContent());

    ASSERT_EQ(FileTest::Run("gzip -c -9 " + dir / "source.bin" + " > " + dir / "made.gz"), 0);
    Zip::Decompress(dir / "made.gz", dir / "back.bin");
    EXPECT_TRUE(FileTest::ReadFile(dir / "back.bin") == SomeContent());
    ASSERT_EQ(FileTest::Run("gunzip -t " + dir / "ours.gz"), 0);
}

TEST(ZipTest, PlainDataIsRefusedAndFailuresAreReported)
{
    TempDir dir;
    FileTest::WriteFile(dir / "plain.txt", "not gzip at all");
    // A plain file is no gzip file: expanding it is an error, not a silent copy.
    EXPECT_NE(
        MessageOf([&] { Zip::Decompress(dir / "plain.txt", dir / "copy.txt"); }).find("is not a gzip file"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.txt"));

    std::string message = MessageOf([&] { Zip::Compress(dir / "missing", dir / "x.gz", 6); });
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    EXPECT_EQ(message.rfind("Exception raised in file '", 0), 0u);
    EXPECT_NE(message.find("Failed to open source file: " + dir / "missing"), std::string::npos);
    message = MessageOf([&] { Zip::Compress(dir / "plain.txt", dir / "no/such/x.gz", 6); });
    EXPECT_NE(message.find("Failed to open destination file: "), std::string::npos);
    message = MessageOf([&] { Zip::Decompress(dir / "missing.gz", dir / "x"); });
    EXPECT_NE(message.find("Failed to open source file: "), std::string::npos);

    Zip::Compress(dir / "plain.txt", dir / "p.gz", 6);
    std::string cut = FileTest::ReadFile(dir / "p.gz");
    // A gzip file ends in a four-byte checksum and a four-byte length. Dropping 6 of those 8 bytes
    // leaves the compressed data whole, so the error has to come from the incomplete trailer.
    FileTest::WriteFile(dir / "cut.gz", cut.substr(0, cut.size() - 6));
    EXPECT_NE(MessageOf([&] { Zip::Decompress(dir / "cut.gz", dir / "x"); }).find("Error reading file"),
              std::string::npos);
}

// Every cut of a gzip file, down to the empty file, is an error and writes nothing; the gzip file
// of an empty file, whole, expands to an empty file.
TEST(ZipTest, EveryCutOfAGzipFileIsAnErrorAndAnEmptyStreamExpands)
{
    TempDir dir;
    for (const std::string& content : {std::string(), std::string("some text, some more text")})
    {
        SCOPED_TRACE(content.size());
        FileTest::WriteFile(dir / "source.txt", content);
        Zip::Compress(dir / "source.txt", dir / "whole.gz", 6);
        Zip::Decompress(dir / "whole.gz", dir / "back.txt");
        EXPECT_TRUE(FileTest::ReadFile(dir / "back.txt") == content);
        const std::string whole = FileTest::ReadFile(dir / "whole.gz");
        for (std::size_t length = 0; length < whole.size(); length++)
        {
            SCOPED_TRACE(length);
            FileTest::WriteFile(dir / "cut.gz", whole.substr(0, length));
            // Without this, a file written by one failing length would make the later lengths fail
            // too. Removing a missing file is no error.
            std::filesystem::remove(dir / "out.txt");
            EXPECT_NE(MessageOf([&] { Zip::Decompress(dir / "cut.gz", dir / "out.txt"); }), "(no exception)");
            EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
        }
    }
    FileTest::WriteFile(dir / "empty.gz", "");
    EXPECT_NE(MessageOf([&] { Zip::Decompress(dir / "empty.gz", dir / "out.txt"); })
                  .find("is empty, not a gzip file"),
              std::string::npos);
}

namespace
{
struct PgmCase
{
    std::string myContent;
    bool myLoads;
    // Expected error without the file name, which the test appends; empty means that no error may
    // be traced.
    std::string myTrace;
};
} // namespace

TEST(PgmTest, LoadsPlainImagesAndTracesFaults)
{
    TempDir dir;
    // A lone P is reported as found 'P'. The width 99999999999 does not fit an int and shows up as
    // the largest one, 2147483647. 65536 times 65536 is 2 to the power 32, which wraps to 0 in 32
    // bits, so a check on such a product would miss it. The last row asks for a million samples
    // from a file that holds two.
    const PgmCase cases[] = {
        {"P2\n# made by hand\n3 2\n255\n1 2 3\n4 5 6\n", true, ""},
        {"P5\n3 2\n255\n", false, "Error: Pgm::load - Wrong PGM format (looking for '2' found '5')"},
        {"P", false, "Error: Pgm::load - Wrong PGM format (looking for '2' found 'P')"},
        {"", false, "Error: Pgm::load - Header missing"},
        {"X2\n", false, "Error: Pgm::load - Header missing"},
        {"P2\n3 2\n70000\n1 2 3 4 5 6\n", false, "Error: Pgm::load - Depths greater than 65536 unsupported"},
        {"P2\n0 2\n255\n", false, "Error: Pgm::load - Invalid dimensions, width=0, height=2"},
        {"P2\n65536 65536\n255\n1 2 3\n", false,
         "Error: Pgm::load - Invalid dimensions, width=65536, height=65536"},
        {"P2\n99999999999 2\n255\n1\n", false,
         "Error: Pgm::load - Invalid dimensions, width=2147483647, height=2"},
        {"P2\n-3 -4\n255\n", false, "Error: Pgm::load - Invalid dimensions, width=-3, height=-4"},
        {"P2\n1000 1000\n255\n1 2\n", false,
         "Error: Pgm::load - Invalid dimensions, width=1000, height=1000"},
    };
    for (const PgmCase& c : cases)
    {
        SCOPED_TRACE(c.myContent);
        FileTest::WriteFile(dir / "image.pgm", c.myContent);
        FileTest::TraceCapture capture;
        Pgm image;
        EXPECT_EQ(image.Load(dir / "image.pgm"), c.myLoads);
        // Each fault names the file it was found in.
        std::vector<std::string> expected;
        if (!c.myTrace.empty())
            expected.push_back(c.myTrace + ": " + dir / "image.pgm");
        // Comparing the whole list also rejects a second line for the same fault, or any error for
        // a good image.
        EXPECT_EQ(capture.myErrors, expected);
    }
    FileTest::TraceCapture capture;
    Pgm image;
    EXPECT_FALSE(image.Load(dir / "missing.pgm"));
    EXPECT_EQ(capture.myErrors,
              std::vector<std::string>{"Error: Pgm::load - File cannot be opened: " + dir / "missing.pgm"});
}

TEST(PgmTest, ValuesWrapAndFailedLoadsKeepTheImage)
{
    TempDir dir;
    FileTest::WriteFile(dir / "image.pgm", "P2\n# comment\n#another\n3 2\n255\n1 2 3\n4 5 6\n");
    Pgm image;
    EXPECT_EQ(image.GetValue(3, 7), 0);
    ASSERT_TRUE(image.Load(dir / "image.pgm"));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetMaxValue(), 255);
    EXPECT_EQ(image.GetValue(1, 1), 5);
    // Coordinates outside the image wrap in both directions. With width 3, x = 4 becomes 1 and
    // reads 2, and x = -1 becomes 2 and reads 3; (-4, -1) becomes (2, 1) and reads 6. A plain %
    // would leave negative ones negative.
    EXPECT_EQ(image.GetValue(4, 0), 2);
    EXPECT_EQ(image.GetValue(-1, 0), 3);
    EXPECT_EQ(image.GetValue(-4, -1), 6);

    FileTest::TraceCapture capture;
    FileTest::WriteFile(dir / "big.pgm", "P2\n70 70\n70000\n");
    EXPECT_FALSE(image.Load(dir / "big.pgm"));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetValue(2, 1), 6);

    // Samples the file does not hold are 0.
    FileTest::WriteFile(dir / "short.pgm", "P2\n2 2\n9\n7 8 x          \n");
    // Reading stops at the x, after 7 and 8. The sample at (0, 1) must then be 0 and not the 4
    // that the earlier image held there.
    ASSERT_TRUE(image.Load(dir / "short.pgm"));
    EXPECT_EQ(image.GetValue(1, 0), 8);
    EXPECT_EQ(image.GetValue(0, 1), 0);
}

TEST(PgmTest, LoadsAnImageWrittenByPython)
{
    if (!FileTest::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    FileTest::WriteFile(
        dir / "write.py",
        "import sys\n"
        "w, h = 17, 9\n"
        "rows = [' '.join(str((x * 31 + y * 7) % 1000) for x in range(w)) for y in range(h)]\n"
        "open(sys.argv[1], 'w').write('P2\\n# CREATOR: python\\n%d %d\\n999\\n' % (w, h)"
        " + '\\n'.join(rows) + '\\n')\n");
    ASSERT_EQ(FileTest::Run("python3 " + dir / "write.py" + " " + dir / "image.pgm"), 0);
    Pgm image;
    ASSERT_TRUE(image.Load(dir / "image.pgm"));
    EXPECT_EQ(image.GetWidth(), 17);
    EXPECT_EQ(image.GetHeight(), 9);
    EXPECT_EQ(image.GetMaxValue(), 999);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            EXPECT_EQ(image.GetValue(x, y), (x * 31 + y * 7) % 1000);
}

TEST(CustomHeapTest, StubsSayTheHeapIsNotBuiltIn)
{
    EXPECT_EQ(CustomHeap::GetSize(), -1);
    TempDir dir;
    FileSystem::ResetForTesting();
    // The default dump path and the %HOME% setting below both resolve through this alias, which
    // keeps the dumps in the temporary folder.
    ASSERT_TRUE(FileSystem::DefinePathAlias("HOME", dir.Path()));
    Testing::ScopedStore store;
    EXPECT_EQ(GetHeapDumpPath(), dir / "evildebug.csv");
    DumpHeapStackData();
    EXPECT_EQ(FileTest::ReadFile(dir / "evildebug.csv"), "Enable this at compile time in CustomHeap");

    // The setting names the file; a drive names nothing here.
    Config::SetValue<std::string>(kHeapDumpSetting, "%HOME%/heap.csv");
    EXPECT_EQ(GetHeapDumpPath(), dir / "heap.csv");
    Config::SetValue<std::string>(kHeapDumpSetting, "c:/evildebug.csv");
    EXPECT_EQ(MessageOf([] { DumpHeapStackData(); }),
              "DumpHeapStackData failed to open file c:/evildebug.csv");
    // The alias is shared state and would otherwise go on naming a folder that is about to be
    // removed.
    FileSystem::ResetForTesting();
}
