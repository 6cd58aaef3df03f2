/*
 * Checks reading and writing through BinaryFile and TextFile, and the splitting of text into
 * tokens. The binary tests walk one file through its open modes, seeks and failures. The tokenizer
 * tests write a short text, read it back to its end through Tokenize and compare kinds, texts and
 * offsets; a further test uses the typed readers, which draw on the same token stream and report
 * line numbers. Failures are compared by their exact message, so a changed wording in the file
 * classes shows up here.
 */
#include "Core/File/BinaryFile.h"
#include "Core/File/TextFile.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using FileTest::TempDir;
using Testing::MessageOf;

namespace
{
// Runs the test inside the temporary folder, so relative names land there.
class InFolder
{
public:
    // Changes the folder of the whole process, after the previous one has been saved. Declare it
    // after the TempDir it enters: locals are destroyed in reverse order, so the process leaves
    // the folder before the TempDir goes.
    explicit InFolder(const std::string& path) : myPrevious(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~InFolder() { std::filesystem::current_path(myPrevious); }

private:
    std::filesystem::path myPrevious;
};
} // namespace

TEST(BinaryFileTest, OpenModesNamesAndErrors)
{
    TempDir dir;
    InFolder inside(dir.Path());
    BinaryFile file;
    EXPECT_EQ(file.GetMode(), 0);
    EXPECT_EQ(MessageOf([&] { file.Open("x.dat", kFileModeRead); }), "Unable to open file 'x.dat'");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(MessageOf([&] { file.GetFileName(); }), "File not open");
    // A mode value that is not supported fails with the same text as a missing file.
    EXPECT_EQ(MessageOf([&] { file.Open("x.dat", 7); }), "Unable to open file 'x.dat'");

    file.Open("x.dat", kFileModeWrite);
    EXPECT_EQ(file.GetMode(), kFileModeWrite);
    // The temporary folder may itself be reached through a link, so the expected name is built
    // from its canonical path.
    EXPECT_EQ(file.GetFileName(), std::filesystem::canonical(dir.Path()).string() + "/x.dat");
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    file.Close();
    EXPECT_EQ(file.GetMode(), 0);
    EXPECT_EQ(MessageOf([&] { file.GetFileName(); }), "File not open");
    // The null buffer does no harm because a closed file is refused before the buffer is used.
    EXPECT_EQ(MessageOf([&] { file.Read(nullptr, 1); }), "File not open");

    file.Open("x.dat", kFileModeRead);
    EXPECT_EQ(file.GetSize(), 10);
    // Seeks return the new position. From 6 a request for 10 bytes yields the 4 that are left, and
    // only then is the end reported; two back from 10 is 8.
    EXPECT_EQ(file.Seek(6), 6);
    EXPECT_FALSE(file.IsEof());
    char buffer[10];
    EXPECT_EQ(file.Read(buffer, 10), 4);
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.SeekRelative(-2), 8);
    EXPECT_EQ(file.SeekToStart(), 0);
    EXPECT_EQ(file.SeekToEnd(), 10);
    // A failed seek throws instead of moving to the nearest valid position.
    EXPECT_EQ(MessageOf([&] { file.Seek(-5); }), "Error setting seek position");
    EXPECT_EQ(MessageOf([&] { file.Write("a", 1); }), "Error writing to file");
    // Opens the name on its own while the first handle is still open, and shows that the refused
    // write changed nothing.
    EXPECT_EQ(BinaryFile::ReadWholeFile("x.dat"), "0123456789");
}

TEST(BinaryFileTest, ContentNamesAreFoundWithoutRegardToCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Agents/Base");
    FileTest::WriteFile(dir / "Agents/Base/Thing.SAX", "class");
    // Folders and file name are all spelled differently from the disk, with backslashes as
    // separators, and the file is still found.
    EXPECT_EQ(BinaryFile::ReadWholeFile(dir / "agents\\BASE\\thing.sax"), "class");
}

namespace
{
// Kinds that carry no number are expected to leave both number fields at zero, and a float leaves
// the integer at zero too.
struct ExpectedToken
{
    int myType;
    std::string myText;
    int myInteger;
    float myFloat;
};

// Returns the tokens with the end-of-file token last, so callers count one more than the text
// holds. The limit of 100 ends the loop if a faulty reader never reports the end.
std::vector<TextFile::Token> Tokenize(const std::string& path)
{
    TextFile file(path, kFileModeRead);
    std::vector<TextFile::Token> tokens;
    for (;;)
    {
        tokens.push_back(file.NextToken());
        if (tokens.back().IsEndOfFile() || tokens.size() > 100)
            return tokens;
    }
}
} // namespace

TEST(TokenizerTest, ReadsTheTokenKinds)
{
    TempDir dir;
    // The comment runs to the end of its line and yields no token; "=" on the next line follows
    // "name_1" directly.
    const std::string content = "12 -3.5 .5 -.5 \"a b\" name_1 # a comment\n= end";
    FileTest::WriteFile(dir / "t.txt", content);
    std::vector<ExpectedToken> expected = {{TextFile::kTokenInteger, "12", 12, 0},
                                           {TextFile::kTokenFloat, "-3.5", 0, -3.5f},
                                           {TextFile::kTokenFloat, ".5", 0, 0.5f},
                                           {TextFile::kTokenFloat, "-.5", 0, -0.5f},
                                           {TextFile::kTokenString, "a b", 0, 0},
                                           {TextFile::kTokenIdentifier, "name_1", 0, 0},
                                           {TextFile::kTokenSymbol, "=", 0, 0},
                                           {TextFile::kTokenIdentifier, "end", 0, 0},
                                           {TextFile::kTokenEndOfFile, "end-of-file", 0, 0}};
    std::vector<TextFile::Token> tokens = Tokenize(dir / "t.txt");
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].myType, expected[i].myType);
        EXPECT_EQ(tokens[i].myText, expected[i].myText);
        EXPECT_EQ(tokens[i].myInteger, expected[i].myInteger);
        // Exact comparison is sound here, since 3.5 and 0.5 have exact binary forms.
        EXPECT_EQ(tokens[i].myFloat, expected[i].myFloat);
    }
    // Offsets count bytes from the start of the file: "12" and a space put "-3.5" at 3, and the
    // end token stands at the length of the text.
    EXPECT_EQ(tokens[1].myOffset, 3);
    EXPECT_EQ(tokens.back().myOffset, static_cast<int>(content.size()));
}

TEST(TokenizerTest, AmbiguousSignsPointsAndExponents)
{
    struct Case
    {
        std::string myInput;
        std::vector<std::pair<int, std::string>> myTokens;
    };
    // A sign or point belongs to a number only if digits follow, so "-.x" falls into three tokens.
    // Exponents are not read: "1e5" is the integer 1 and the name "e5". A second point starts a
    // new number, as in "1.2.3". A string left open is a bad token that keeps its text.
    const std::vector<Case> cases = {
        {"5.", {{TextFile::kTokenFloat, "5."}}},
        {"-x", {{TextFile::kTokenSymbol, "-"}, {TextFile::kTokenIdentifier, "x"}}},
        {".x", {{TextFile::kTokenSymbol, "."}, {TextFile::kTokenIdentifier, "x"}}},
        {"-.x",
         {{TextFile::kTokenSymbol, "-"}, {TextFile::kTokenSymbol, "."}, {TextFile::kTokenIdentifier, "x"}}},
        {"1e5", {{TextFile::kTokenInteger, "1"}, {TextFile::kTokenIdentifier, "e5"}}},
        {"1.2.3", {{TextFile::kTokenFloat, "1.2"}, {TextFile::kTokenFloat, ".3"}}},
        {"\"\"", {{TextFile::kTokenString, ""}}},
        {"\"open", {{TextFile::kTokenBad, "open"}}},
        {"-", {{TextFile::kTokenSymbol, "-"}}},
        {"-.", {{TextFile::kTokenSymbol, "-"}, {TextFile::kTokenSymbol, "."}}},
        {"#only a comment", {}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.myInput);
        FileTest::WriteFile(dir / "t.txt", c.myInput);
        std::vector<TextFile::Token> tokens = Tokenize(dir / "t.txt");
        ASSERT_EQ(tokens.size(), c.myTokens.size() + 1);
        for (std::size_t i = 0; i < c.myTokens.size(); ++i)
        {
            EXPECT_EQ(tokens[i].myType, c.myTokens[i].first);
            EXPECT_EQ(tokens[i].myText, c.myTokens[i].second);
        }
        EXPECT_TRUE(tokens.back().IsEndOfFile());
    }
}

TEST(TokenizerTest, OverlongTokensAreBadAndTheRestFollows)
{
    TempDir dir;
    for (const char* quote : {"\"", ""})
    {
        // A token holds at most 500 characters. The 501st, "b", is not dropped but starts the next
        // token: at offset 501 with an opening quote, at 500 without.
        std::string body(500, 'a');
        FileTest::WriteFile(dir / "t.txt", std::string(quote) + body + "b" + quote);
        std::vector<TextFile::Token> tokens = Tokenize(dir / "t.txt");
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].myType, TextFile::kTokenBad);
        EXPECT_EQ(tokens[0].myText, body);
        EXPECT_EQ(tokens[1].myOffset, static_cast<int>(std::string(quote).size()) + 500);
    }
    // Digits follow the same limit: 600 sevens give a bad token of 500 and an integer token of the
    // other 100.
    FileTest::WriteFile(dir / "t.txt", std::string(600, '7'));
    std::vector<TextFile::Token> tokens = Tokenize(dir / "t.txt");
    EXPECT_EQ(tokens[0].myType, TextFile::kTokenBad);
    EXPECT_EQ(tokens[0].myText.size(), 500u);
    EXPECT_EQ(tokens[1].myText, std::string(100, '7'));

    // A value too large for an int stops at INT_MAX instead of wrapping.
    FileTest::WriteFile(dir / "t.txt", "99999999999999999999");
    EXPECT_EQ(Tokenize(dir / "t.txt")[0].myInteger, INT_MAX);
}

TEST(TokenizerTest, TypedReadersAndTheirLineNumbers)
{
    TempDir dir;
    FileTest::WriteFile(dir / "t.txt", "TRUE False\n2.0\n7\nabc \"" + std::string(501, 'z') + "\"");
    TextFile file(dir / "t.txt", kFileModeRead);
    EXPECT_TRUE(file.ReadBoolean());
    EXPECT_FALSE(file.ReadBoolean());
    // The rejected token is consumed all the same: the next read continues with 7, not with 2.0.
    // ReadNumber accepts that integer and returns it as a float.
    EXPECT_EQ(MessageOf([&] { file.ReadInteger(); }), "Line 2: Expected integer, got '2.0'");
    EXPECT_EQ(file.ReadNumber(), 7.0f);
    EXPECT_EQ(MessageOf([&] { file.ReadInteger(); }), "Line 4: Expected integer, got 'abc'");
    // With 501 letters the string is one over the limit, so it arrives as a bad token. Only the
    // start of the message is compared, as the text in it is long.
    std::string bad = MessageOf([&] { file.ReadString(); });
    EXPECT_EQ(bad.rfind("Line 4: Expected string, got 'zzz", 0), 0u) << bad;
    EXPECT_EQ(file.GetLineNumber(), 4);
    // The rest of the overlong string: its last letter, then a quote that never closes.
    EXPECT_EQ(file.ReadIdentifier(), "z");
    TextFile::Token open = file.NextToken();
    EXPECT_EQ(open.myType, TextFile::kTokenBad);
    EXPECT_EQ(open.myText, "");
    EXPECT_TRUE(file.NextToken().IsEndOfFile());
    // Lines count from one, and asking about an earlier offset works even at the end of the file.
    EXPECT_EQ(file.GetLineNumberAt(0), 1);
}

TEST(TextFileTest, FileOperations)
{
    TempDir dir;
    TextFile file;
    EXPECT_EQ(MessageOf([&] { file.NextToken(); }), "File not open");
    EXPECT_EQ(MessageOf([&] { file.Open(dir / "missing.txt", kFileModeRead); }),
              "Unable to open file '" + dir / "missing.txt" + "'");
    file.Open(dir / "new.txt", kFileModeReadWriteCreate);
    EXPECT_EQ(file.GetMode(), kFileModeReadWriteCreate);
    EXPECT_EQ(file.Write("hello", 5), 5);
    file.Flush();
    EXPECT_EQ(file.GetSize(), 5);
    EXPECT_TRUE(file.IsEof());
    // Here a successful Seek returns 0 and not the new position, unlike in BinaryFile.
    EXPECT_EQ(file.Seek(1), 0);
    // Zero-filled, so the 4 bytes read from position 1 are already terminated for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "ello");
    EXPECT_EQ(MessageOf([&] { file.Seek(-1); }), "Error setting seek position");
    file.Close();
    EXPECT_EQ(file.GetMode(), 0);
    // The file exists by now, so it is the mode 0 that is refused.
    EXPECT_EQ(MessageOf([&] { file.Open(dir / "new.txt", 0); }),
              "Unable to open file '" + dir / "new.txt" + "'");
}
