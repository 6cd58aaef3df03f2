// The Table, String and Number libraries and the base library that every VM sees.
#include "VMTestSupport.h"

#include "Core/File/FileSystem.h"

#include <fstream>
#include <sstream>

namespace
{
// Checks the script libraries mostly through a table: each row is an expression that must give
// either a result or an error, run in a VM of its own by one parameterised test. Two further tests
// cover what a single expression can't show: a failed check that ends a script without an error,
// and file access limited to registered root folders. Eval turns a script error into `<error>`, so
// the message itself is looked up in the recorded traces.
struct Case
{
    const char* expression;
    const char* result; // null when the expression raises error
    const char* error;
};

class LibraryTest : public VMTest, public ::testing::WithParamInterface<Case>
{
};

class PlainLibraryTest : public VMTest
{
};

// In TypeCheck the second argument says what a failed check does: 1 gives false, 2 raises a
// general error, a text raises an error with that text. A passed check ignores even a bad one, as
// `{}, nil` shows. Tolerates is strict: 1 and 2 differ by 1, which is not within 1. Bitwise
// operands lose their fraction and keep 32 bits, so 3.9 and 2.2 work as 3 and 2, and 4294967297,
// which is 2^32 + 1, as 1; a shift by 32 acts as a shift by 0. Convert cuts 1e60, 67 characters in
// full, to 49.
const Case kCases[] = {
    {"Table.TypeCheck({})", "1", nullptr},
    {"Table.TypeCheck(5)", "false", nullptr},
    {"Table.TypeCheck(5, 1)", "false", nullptr},
    {"Table.TypeCheck({}, nil)", "1", nullptr},
    {"Table.TypeCheck(5, 'need a table')", nullptr, "Argument did not type check: need a table"},
    {"Table.TypeCheck(5, 2)", nullptr, "Argument did not type check and validate."},
    {"Table.TypeCheck(5, nil)", nullptr, "Invalid argument 2."},
    {"Table.TypeCheck()", nullptr, "Invalid number of arguments, 1, 2,  expected, 0 got"},
    {"String.TypeCheck(5)", "false", nullptr},
    {"String.TypeCheck('5')", "1", nullptr},
    {"Number.TypeCheck('5')", "false", nullptr},
    {"Number.TypeCheck(5)", "1", nullptr},
    {"String.Convert(3)", "3.000000", nullptr},
    {"String.Convert('s')", "s", nullptr},
    {"String.Convert(false)", "*false*", nullptr},
    {"String.Convert(nil)", "*nil*", nullptr},
    {"String.Convert({})", "*table*", nullptr},
    {"String.Convert(print)", "*function*", nullptr},
    {"String.strlen(String.Convert(1e60))", "49", nullptr},
    {"String.strsub(String.Convert(1e60), 1, 5)", "99999", nullptr},
    {"String.Compare('a', 'b')", "-1", nullptr},
    {"String.Compare('b', 'a')", "1", nullptr},
    {"String.Compare('a', 'a')", "0", nullptr},
    {"String.Compare('', 'a')", "-1", nullptr},
    {"String.Compare('a', 1)", nullptr, "Invalid argument 2."},
    {"String.strupper('abc')", "ABC", nullptr},
    {"String.strlen(false)", nullptr, "bad argument #1 to `strlen' (string expected, got false)"},
    {"Number.Tolerates(1, 1.005)", "1", nullptr},
    {"Number.Tolerates(1, 1.01)", "false", nullptr},
    {"Number.Tolerates(1, 2, 1)", "false", nullptr},
    {"Number.Tolerates(1, 1.5, 1)", "1", nullptr},
    {"Number.Tolerates(1, 'x')", nullptr, "Invalid argument 2."},
    {"Number.Tolerates(1)", nullptr, "Invalid number of arguments, 2, 3,  expected, 1 got"},
    {"Number.BitwiseOr(5, 2)", "7", nullptr},
    {"Number.BitwiseAnd(-1, 255)", "255", nullptr},
    {"Number.BitwiseLShift(1, 31)", "-2147483648", nullptr},
    {"Number.BitwiseLShift(1, 32)", "1", nullptr},
    {"Number.BitwiseRShift(-8, 1)", "-4", nullptr},
    {"Number.BitwiseAnd(3.9, 2.2)", "2", nullptr},
    {"Number.BitwiseOr(4294967297, 0)", "1", nullptr},
    {"Number.BitwiseOr(1e300, 0)", "0", nullptr},
    {"Number.BitwiseAnd(1)", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Number.sin(90)", "1", nullptr},
    {"Number.deg(Number.PI)", "180", nullptr},
    {"2 ^ 10", "1024", nullptr},
    {"type(rawset)", "nil", nullptr},
    {"type(dofile)", "nil", nullptr},
    {"type(settagmethod)", "nil", nullptr},
    {"type(collectgarbage)", "nil", nullptr},
    {"type(_ERRORMESSAGE)", "function", nullptr},
    {"tostring(false)", "false", nullptr},
    {"type(type)", "function", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryTest, ::testing::ValuesIn(kCases));
} // namespace

TEST_P(LibraryTest, GivesItsResultOrItsError)
{
    const Case& c = GetParam();
    GCPtr<PublicVM> vm = NewVM();
    std::string result = Eval(vm, c.expression);
    if (c.result)
    {
        EXPECT_EQ(result, c.result) << myTraces.Errors();
        EXPECT_EQ(myTraces.Errors(), "");
    }
    else
    {
        EXPECT_EQ(result, "<error>");
        // The closing newline makes the match cover the complete line, so an expected text that is
        // only the beginning of the message fails.
        EXPECT_NE(myTraces.Errors().find(std::string("Sprock script error\n") + c.error + "\n"),
                  std::string::npos)
            << myTraces.Errors();
    }
}

TEST_F(PlainLibraryTest, TypeCheckWithActionZeroEndsTheCallQuietly)
{
    GCPtr<PublicVM> vm = NewVM();
    // Action 0 stops the script at the failed check but counts as success: the call returns true,
    // yet after is never assigned.
    EXPECT_TRUE(vm->ExecuteString("Table.TypeCheck(5, 0) after = 1"));
    EXPECT_EQ(GlobalText(vm, "after"), "nil");
    EXPECT_EQ(myTraces.Errors(), "");
}

TEST_F(PlainLibraryTest, ReadAndWriteStayInsideTheRoots)
{
    FileSystem::AddValidReadPath(Folder().string());
    // Only out may be written, while the whole folder around it may be read, so lines.txt is
    // readable but not writable.
    FileSystem::AddValidWritePath(Path("out"));
    std::filesystem::create_directories(Folder() / "out");
    // The length of 22 keeps the zero byte and the text behind it: 5 + 4 + 7 bytes of lines, 1
    // zero, 5 for `after`. Without it the string would end at the zero.
    WritePlain("lines.txt", std::string("one\r\ntwo\nthree\r\n\0after", 22));
    GCPtr<PublicVM> vm = NewVM();

    // Line ends come back as a plain \n and the text stops at the zero byte, so `after` is
    // missing.
    EXPECT_EQ(Eval(vm, "String.ReadFile('" + Path("lines.txt") + "')"), "one\ntwo\nthree\n");
    // A missing file inside a root reads as empty text; a path outside the roots is an error.
    EXPECT_EQ(Eval(vm, "String.ReadFile('" + Path("missing.txt") + "')"), "");
    EXPECT_EQ(Eval(vm, "String.ReadFile('/etc/hostname')"), "<error>");
    EXPECT_NE(
        myTraces.Errors().find("Invalid source /etc/hostname: Must be in a subdir of allowed source paths."),
        std::string::npos)
        << myTraces.Errors();

    ASSERT_TRUE(vm->ExecuteString("String.WriteFile('" + Path("out/new.txt") + "', 'a\\nb')"));
    // Binary mode keeps the stream from translating line ends, so the bytes are compared as
    // written.
    std::ifstream written(Path("out/new.txt"), std::ios::binary);
    std::stringstream content;
    content << written.rdbuf();
    EXPECT_EQ(content.str(), "a\nb");

    myTraces.Clear();
    EXPECT_FALSE(vm->ExecuteString("String.WriteFile('" + Path("lines.txt") + "', 'x')"));
    EXPECT_NE(myTraces.Errors().find("Sprock script error\nInvalid destination " + Path("lines.txt") +
                                     ": Must be in a subdir of allowed destination paths."),
              std::string::npos)
        << myTraces.Errors();
    EXPECT_EQ(Eval(vm, "String.ReadFile('" + Path("lines.txt") + "')"), "one\ntwo\nthree\n");
    myTraces.Clear();
    // As text this path begins with the write root, but `..` leads out of it, so comparing
    // prefixes alone would let it through.
    EXPECT_FALSE(vm->ExecuteString("String.WriteFile('" + Path("out/../escape.txt") + "', 'x')"));
    EXPECT_NE(myTraces.Errors().find("Sprock script error\nInvalid destination /"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "escape.txt"));

    // A write that the file layer refuses is a script error that names the file and says why.
    myTraces.Clear();
    // The path lies inside the write root, so it passes that check and fails only on saving:
    // missing folders are not created.
    EXPECT_FALSE(vm->ExecuteString("String.WriteFile('" + Path("out/no/such/folder.txt") + "', 'x')"));
    EXPECT_TRUE(myTraces.Has("Sprock script error\nUnable to save file '" + Path("out/no/such/folder.txt") +
                             "': No such file or directory"))
        << myTraces.Errors();
}
