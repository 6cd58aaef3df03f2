/*
 * Checks the binary format of the stream operators, byte for byte and in both directions. Small
 * values are compared with bytes written out by hand, and a full record with the one Python's
 * struct module packs. Further tests feed damaged or unusual input to the reader. The last one
 * covers the adapters themselves: one that only reads, one that only writes, and one that does
 * both on a shared stream.
 */
#include "Core/File/BinaryFile.h"
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using FileTest::TempDir;

namespace
{
// Takes ints because values such as 0xF0 would be a narrowing error in a braced list of char where
// char is signed.
std::string Bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int value : values)
        result += static_cast<char>(value);
    return result;
}

// Taking the value by reference keeps a literal's array type, so "ab" is written as it would be
// without this helper.
template <class T>
std::string Written(const T& value)
{
    std::ostringstream out;
    OBinaryStreamAdapter adapter(out);
    adapter << value;
    return out.str();
}
} // namespace

TEST(SerialisationTest, ValuesHaveTheirLittleEndianBytes)
{
    // Low bytes come first: 1.0 is 0x3FF0000000000000, so 0xF0 and 0x3F end its row. A std::string
    // is preceded by its length in four bytes, a literal by nothing. A long takes four bytes
    // whatever its size in memory, a long long eight.
    EXPECT_EQ(Written(1), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Written(1.0), Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(Written(true), Bytes({1}));
    EXPECT_EQ(Written(std::string("abc")), Bytes({3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(Written(std::string()), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Written("ab"), "ab");
    EXPECT_EQ(Written(-2L), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Written(0x0102030405060708LL), Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Written(static_cast<short>(-2)), Bytes({0xFE, 0xFF}));
}

TEST(SerialisationTest, LongThatDoesNotFitFourBytesIsRefused)
{
    std::ostringstream out;
    OBinaryStreamAdapter adapter(out);
    // 0x100000000 is the first value past 32 bits, even unsigned. Throwing is needed because
    // cutting it to four bytes would silently write 0.
    EXPECT_THROW(adapter << 0x100000000L, Exception);
    EXPECT_THROW(adapter << 0x100000000UL, Exception);
    EXPECT_NO_THROW(adapter << static_cast<long>(INT32_MIN));
}

// The same record packed by Python's struct module must match byte for byte, and read
// back to the same values.
TEST(SerialisationTest, MatchesPythonStruct)
{
    if (!FileTest::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    {
        // The inner scope closes the file, so its content is on disk before it is read back.
        BinaryFile file(dir / "ours.bin", kFileModeWrite);
        file << 'A' << static_cast<unsigned char>(200) << static_cast<short>(-300)
             << static_cast<unsigned short>(60000) << -70000 << 4000000000U << -5L << 4000000001UL
             << -6000000000LL << 18000000000000000000ULL << 1.5f << -2.25 << true << false
             << std::string("h\0i", 3);
    }
    // The "<" asks for little-endian values without padding, 59 bytes here. Both long fields are
    // packed as four-byte "i" and "I", and the "I" before "3s" is the string's length.
    std::string script =
        "import struct,sys\n"
        "data = struct.pack('<cBhHiIiIqQfd??I3s', b'A', 200, -300, 60000, -70000, 4000000000,"
        " -5, 4000000001, -6000000000, 18000000000000000000, 1.5, -2.25, True, False, 3,"
        " b'h\\x00i')\n"
        "open(sys.argv[1], 'wb').write(data)\n";
    FileTest::WriteFile(dir / "pack.py", script);
    ASSERT_EQ(FileTest::Run("python3 " + dir / "pack.py" + " " + dir / "theirs.bin"), 0);
    std::string theirs = FileTest::ReadFile(dir / "theirs.bin");
    EXPECT_EQ(FileTest::ReadFile(dir / "ours.bin"), theirs);

    // Reads Python's bytes and not our own, so an error made alike in writing and reading cannot
    // hide.
    std::istringstream in(theirs);
    IBinaryStreamAdapter adapter(in);
    char c = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int ui = 0;
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    float f = 0;
    double d = 0;
    // Each bool starts as the opposite of what is expected, so a read that does nothing is
    // noticed.
    bool yes = false;
    bool no = true;
    std::string text = "a longer text than what comes";
    adapter >> c >> uc >> s >> us >> i >> ui >> l >> ul >> ll >> ull >> f >> d >> yes >> no >> text;
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(s, -300);
    EXPECT_EQ(us, 60000);
    EXPECT_EQ(i, -70000);
    EXPECT_EQ(ui, 4000000000U);
    EXPECT_EQ(l, -5L);
    EXPECT_EQ(ul, 4000000001UL);
    EXPECT_EQ(ll, -6000000000LL);
    EXPECT_EQ(ull, 18000000000000000000ULL);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(text, std::string("h\0i", 3));
    // Peek returns -1 at the end, which proves the reads used up the record exactly.
    EXPECT_EQ(adapter.Peek(), -1);
}

TEST(SerialisationTest, StringReadGrowsAndShrinksToTheNewLength)
{
    std::istringstream in(Bytes({2, 0, 0, 0, 'x', 'y', 5, 0, 0, 0, '1', '2', '3', '4', '5'}));
    IBinaryStreamAdapter adapter(in);
    std::string text = "much longer";
    adapter >> text;
    EXPECT_EQ(text, "xy");
    adapter >> text;
    EXPECT_EQ(text, "12345");
}

// A damaged length must not make the reader allocate what the input cannot hold.
TEST(SerialisationTest, StringLongerThanTheInputThrows)
{
    // The length claims 4294967295 bytes but only two follow. The capacity check allows less than
    // 1 MiB, so the reader may not reserve the claimed size before it throws.
    std::istringstream in(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}));
    IBinaryStreamAdapter adapter(in);
    std::string text;
    EXPECT_THROW(adapter >> text, Exception);
    EXPECT_LT(text.capacity(), 1u << 20);

    // Here the input ends inside the four length bytes themselves.
    std::istringstream cut(Bytes({3, 0}));
    IBinaryStreamAdapter cutAdapter(cut);
    EXPECT_THROW(cutAdapter >> text, Exception);
}

TEST(SerialisationTest, BoolReadsAnyNonZeroByteAsTrue)
{
    std::istringstream in(Bytes({7, 0}));
    IBinaryStreamAdapter adapter(in);
    bool first = false;
    bool second = true;
    adapter >> first >> second;
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(StreamAdapterTest, WrongDirectionThrowsAndCombinedSharesOneStream)
{
    std::istringstream in("x");
    IBinaryStreamAdapter input(in);
    std::ostringstream out;
    OBinaryStreamAdapter output(out);
    char byte = 0;
    // Written as try and catch because the message is checked as well as the type; FAIL covers the
    // case that nothing is thrown.
    try
    {
        input.Write("a", 1);
        FAIL();
    }
    catch (const Exception& error)
    {
        EXPECT_STREQ(error.what(), "Attempting to write to an istream");
    }
    try
    {
        output.Read(&byte, 1);
        FAIL();
    }
    catch (const Exception& error)
    {
        EXPECT_STREQ(error.what(), "Attempting to read to an ostream");
    }
    EXPECT_THROW(output.Peek(), Exception);
    EXPECT_EQ(input.GetMode(), 0);

    std::stringstream both;
    BinaryStreamAdapter combined(both);
    // 258 is 0x0102, so its first byte is 2. Peek must leave that byte in place, or the read after
    // it would not give 258.
    combined << 258;
    EXPECT_EQ(combined.Peek(), 2);
    int value = 0;
    combined >> value;
    EXPECT_EQ(value, 258);
    EXPECT_EQ(combined.Peek(), -1);
}
