// Script tables in files: the exact text and archive layouts, reading back (including text the
// writer leaves ambiguous), the round trips, keys, refusals and the nesting bound.
#include "LibrariesTestSupport.h"

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
// ---- Tables as text, keys sorted, so that two tables compare as two strings ----

std::string NumberText(double value, bool exact)
{
    // Two renderings serve two kinds of comparison. With exact set, numbers that differ in one bit
    // give different text; without it, six significant digits decide, so 1234567 and 1234570 both
    // become 1.23457e+06.
    char text[64];
    if (exact)
    {
        // The bits are copied with memcpy because reading a double through an integer pointer is
        // undefined behaviour. 1.0 becomes #3ff0000000000000, padded with zeros to a fixed 16
        // digits.
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        std::snprintf(text, sizeof(text), "#%016" PRIx64, bits);
    }
    else
        std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

std::string FloatsText(std::initializer_list<float> values, bool exact)
{
    // Takes the components as float, not double, so that the exact form shows the 32 bits that the
    // value types hold: 1.0f becomes #3f800000.
    std::string text;
    for (float value : values)
    {
        char piece[32];
        if (exact)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            std::snprintf(piece, sizeof(piece), "#%08" PRIx32, bits);
        }
        else
            std::snprintf(piece, sizeof(piece), "%.6g", value);
        // The text is empty just before the first piece, since each piece has at least one
        // character; that is what keeps a leading space out.
        text += (text.empty() ? "" : " ") + std::string(piece);
    }
    return text;
}

// Declared ahead because the two functions call each other: ValueText hands a nested table to
// Render, and Render calls ValueText for each key and value.
std::string Render(lua_State* L, int index, bool exact);

// Leaves the stack as it found it, which Render relies on in the middle of a traversal. Strings
// are quoted and numbers are not, so the key '1' and the key 1 stay distinguishable in the result.
std::string ValueText(lua_State* L, int index, bool exact)
{
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        return NumberText(lua_tonumber(L, index), exact);
    case LUA_TSTRING:
        // The length is passed along so that a string with a zero byte inside is rendered whole.
        // lua_tostring is reached for real strings alone; on a number it would convert the stack
        // slot in place, and a key changed that way would confuse lua_next.
        return "'" + std::string(lua_tostring(L, index), lua_strlen(L, index)) + "'";
    case LUA_TFALSE:
        return "false";
    case LUA_TTABLE:
        return Render(L, index, exact);
    case LUA_TUSERDATA:
    {
        // The block is an untyped pointer, so the tag has to match a type's ourTag before the cast
        // to that type is valid.
        int tag = lua_tag(L, index);
        const void* block = lua_touserdata(L, index);
        if (tag == UserDataTypeHandler<Vector>::ourTag)
        {
            const auto& v = *static_cast<const Vector*>(block);
            return "V(" + FloatsText({v.x, v.y, v.z}, exact) + ")";
        }
        if (tag == UserDataTypeHandler<Quatn>::ourTag)
        {
            const auto& q = *static_cast<const Quatn*>(block);
            // w comes first here, but last in a table file: the file text <1, 2, 3, 4> is rendered
            // as Q(4 1 2 3).
            return "Q(" + FloatsText({q.w, q.x, q.y, q.z}, exact) + ")";
        }
        if (tag == UserDataTypeHandler<Matrix>::ourTag)
        {
            // All four columns are rendered, including the fourth, which the text form does not
            // write. Tests that compare matrices must therefore bring that column to 0, 0, 0, 1
            // first.
            const auto& m = *static_cast<const Matrix*>(block);
            std::string text = "M(";
            for (const auto& row : m.m)
                text += "[" + FloatsText({row[0], row[1], row[2], row[3]}, exact) + "]";
            return text + ")";
        }
        // User data of other types has no contents in the rendering, so two different values of
        // that kind compare as equal. The same holds for the "?" given for functions and other
        // remaining types.
        return "userdata";
    }
    default:
        return "?";
    }
}

// Walks the table with lua_next and renders each entry as key=value. The stack ends at the height
// it had on entry, so the function can call itself through ValueText.
std::string Render(lua_State* L, int index, bool exact)
{
    // A negative index counts from the top and would point elsewhere once the key is pushed. With
    // five slots in use, -1 becomes 5 + 1 - 1 = 5 and stays valid.
    if (index < 0)
        index = lua_gettop(L) + 1 + index;
    std::vector<std::string> entries;
    // nil as the key asks lua_next for the first entry. When no entry is left, lua_next pops the
    // key and pushes nothing, so no clean-up follows the loop.
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        int top = lua_gettop(L);
        entries.push_back(ValueText(L, top - 1, exact) + "=" + ValueText(L, top, exact));
        // Pops the value and leaves the key, which the next lua_next call needs to find its place.
        lua_pop(L, 1);
    }
    // Traversal order depends on how the table was built, so equal tables could otherwise give
    // different strings. The order is that of the text, which puts 10=5 before 2=5.
    std::sort(entries.begin(), entries.end());
    std::string text = "{";
    // The text already holds the opening brace, so a size above 1 means that an entry came before
    // and a comma is due.
    for (const std::string& entry : entries)
        text += (text.size() > 1 ? ", " : "") + entry;
    return text + "}";
}

std::string RenderGlobal(const GCPtr<PublicVM>& vm, const std::string& name, bool exact)
{
    lua_State* L = VM::ourState;
    // The global is read raw from the VM's table of globals, then pushed for Render to find at -1;
    // the pop further down takes it off again.
    CorePushValue(L, CoreRawGetString(L, vm->GetGlobals(), name));
    std::string text = lua_type(L, -1) == LUA_TTABLE ? Render(L, -1, exact) : "not a table";
    lua_pop(L, 1);
    return text;
}

// ---- The cases ----

struct TextCase
{
    const char* table; // a script table constructor
    const char* text;  // the file that System.WriteTable makes of it
};

// Each table has at most one entry per level, because the file follows traversal order and the
// comparison is byte for byte. Some rows fix what gets lost: the string key '10' is written like
// the number 10, text ends at its first zero byte, numbers keep six significant digits, and a
// function or a Spot leaves nothing after " = ". A matrix is written as three columns of its four
// rows, and a quaternion as x, y, z, w.
const TextCase kWritten[] = {
    {"{}", ""},
    {"{[1] = 'a'}", "1 = \"a\"\n"},
    {"{n = 1234567}", "\"n\" = 1.23457e+06\n"},
    {"{n = -0.000125}", "\"n\" = -0.000125\n"},
    {"{['10'] = 'x'}", "10 = \"x\"\n"},
    {"{f = false}", "\"f\" = false\n"},
    {"{v = Vector.New(1, 2.5, -3)}", "\"v\" = (1, 2.5, -3)\n"},
    {"{q = Quatn.New(0.5, 0.1, 0.2, 0.3)}", "\"q\" = <0.1, 0.2, 0.3, 0.5>\n"},
    {"{m = Numbered()}", "\"m\" = [ (1, 0, 0) (0, 2, 0) (0, 0, 3) (4, 5, 6) ]\n"},
    {"{a = {}}", "\"a\" = \n{\n}\n"},
    {"{a = {b = {}}}", "\"a\" = \n{\n\t\"b\" = \n\t{\n\t}\n}\n"},
    {"{a = {b = {[2] = 'deep'}}}", "\"a\" = \n{\n\t\"b\" = \n\t{\n\t\t2 = \"deep\"\n\t}\n}\n"},
    {"{g = Numbered}", "\"g\" = \n"},
    {"{s = Spot.New()}", "\"s\" = \n"},
    {"{s = 'ab\\0cd'}", "\"s\" = \"ab\"\n"},
    {"{['k\\0z'] = 1}", "\"k\" = 1\n"},
};

// Combines the library fixture with a gtest parameter; WithParamInterface adds GetParam() without
// replacing LibraryTest as the base.
class WrittenText : public LibraryTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(WrittenText, Case)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString(std::string("System.WriteTable('write/t.txt', ") + GetParam().table + ")"))
        << AllTraces();
    // The whole file is compared, so indentation, the space before a line end and the final
    // newline are part of the format.
    EXPECT_EQ(Read("write/t.txt"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(ScriptTables, WrittenText, ::testing::ValuesIn(kWritten));

struct ReadCase
{
    const char* text;  // a text file
    const char* table; // the table read from it, rendered
};

// A line end after " = " is ambiguous: a nested table opens on the following line, while a skipped
// value also leaves the rest of its line blank. The reader goes by what follows, so "{" continues
// the entry, and in "1 = \n2 = \"b\"\n" the 2 starts a new entry and key 1 disappears. The three
// columns of a matrix are completed with 0, 0, 0, 1, and numbers out of range become inf or 0.
const ReadCase kRead[] = {
    {"", "{}"},
    {"1 = \"a\"\n2 = \"b\"\n", "{1='a', 2='b'}"},
    {"10 = 5", "{10=5}"},
    {"  \t1=2\n", "{1=2}"},
    {"\"k\" = (1, 2, 3)\n", "{'k'=V(1 2 3)}"},
    {"\"m\" = [ (1, 2, 3) (4, 5, 6) (7, 8, 9) (10, 11, 12) ]\n",
     "{'m'=M([1 2 3 0][4 5 6 0][7 8 9 0][10 11 12 1])}"},
    {"\"q\" = <1, 2, 3, 4>\n", "{'q'=Q(4 1 2 3)}"},
    {"\"t\" = \n{\n\t1 = false\n}\n\"u\" = 2\n", "{'t'={1=false}, 'u'=2}"},
    {"false = 1\n", "{false=1}"},
    {"\"k\" = \"two\nlines\"\n", "{'k'='two\nlines'}"},
    {"1 = \"a\"\r\n2 = 2\r\n", "{1='a', 2=2}"},
    {"1 = inf\n2 = -inf\n", "{1=inf, 2=-inf}"},
    {"1 = 1e999\n2 = 1e-999\n", "{1=inf, 2=0}"},
    // Where the text stops being readable the reading ends.
    {"1 = 1\n}\n2 = 2\n", "{1=1}"},
    {"1 = 1\nx = 2\n3 = 3\n", "{1=1}"},
    // Entries written with nothing after " = " (functions, other user data) are skipped.
    {"1 = \n2 = \"b\"\n", "{2='b'}"},
    {"\"a\" = \n\"b\" = 3\n", "{'b'=3}"},
    {"\"t\" = \n{\n\t\"f\" = \n}\n\"u\" = 1\n", "{'t'={}, 'u'=1}"},
};

class ReadText : public LibraryTest, public ::testing::WithParamInterface<ReadCase>
{
};

// Text that stops being readable is not a script error: ExecuteString has to succeed for these
// rows too, and the table holds what was read up to there.
TEST_P(ReadText, Case)
{
    Write("read/t.txt", GetParam().text);
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("t = System.ReadTable('read/t.txt')")) << AllTraces();
    EXPECT_EQ(RenderGlobal(vm, "t", false), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(ScriptTables, ReadText, ::testing::ValuesIn(kRead));

// Input that reads as an empty or a smaller table is named on the trace: which file, where the
// reading stopped and why. A file read to its end says nothing.
struct NamedCase
{
    const char* myLabel;
    std::string myBytes; // the file's bytes; none when it is not there
    bool myExists;
    const char* myTable;
    const char* myTrace; // "" when nothing is to be said
};

const NamedCase kNamed[] = {
    {"Missing", "", false, "{}",
     "Script table file read/t.txt cannot be read (No such file or directory); the table is empty.\n"},
    {"RandomBytes", std::string("\x8f\x01\xfe\x7f\x13\x80", 6), true, "{}",
     "Script table file read/t.txt stops being readable at line 1 (text that is no entry); the table holds "
     "the entries before it.\n"},
    {"ZeroByte", std::string("1 = 1\n2 = 2\n\0\xff\xfe 3 = 3\n", 21), true, "{1=1, 2=2}",
     "Script table file read/t.txt stops being readable at line 3 (a zero byte); the table holds the entries "
     "before it.\n"},
    {"StrayBrace", "1 = 1\n}\n2 = 2\n", true, "{1=1}",
     "Script table file read/t.txt stops being readable at line 2 (a \"}\" outside every table); the table "
     "holds the entries before it.\n"},
    {"NoEntry", "1 = 1\nx = 2\n", true, "{1=1}",
     "Script table file read/t.txt stops being readable at line 2 (text that is no entry); the table holds "
     "the entries before it.\n"},
    {"ReadToTheEnd", "1 = 1\n}\n  \n", true, "{1=1}", ""},
    {"PaddedWithZeros", std::string("1 = 1\n\0\0\0", 9), true, "{1=1}", ""},
};

class NamedReads : public LibraryTest, public ::testing::WithParamInterface<NamedCase>
{
};

TEST_P(NamedReads, Case)
{
    // A missing file is a case of its own, which an empty myBytes could not express: writing it
    // would create an empty file.
    if (GetParam().myExists)
        Write("read/t.txt", GetParam().myBytes);
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("t = System.ReadTable('read/t.txt')")) << AllTraces();
    EXPECT_EQ(RenderGlobal(vm, "t", false), GetParam().myTable);
    std::string traces = AllTraces();
    // Looks at the first character, which is the terminator for "". Those rows demand silence
    // about the file instead of a message.
    if (*GetParam().myTrace)
    {
        EXPECT_NE(traces.find(GetParam().myTrace), std::string::npos) << traces;
        // The first and the last occurrence are at the same position just when the phrase appears
        // once.
        EXPECT_EQ(traces.find("Script table file"), traces.rfind("Script table file")) << "traced once";
    }
    else
        EXPECT_EQ(traces.find("Script table file"), std::string::npos) << traces;
}

// Labels replace the row numbers in the test names, so they must be unique and made of characters
// that gtest accepts in a name, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(ScriptTables, NamedReads, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.myLabel); });

// Giving an archive to the text reader is no script error: the call succeeds with an empty table,
// and the trace is the one sign of the mix-up. It names the function that does read the file.
TEST_F(LibraryTest, AnArchiveGivenToTheTextReaderIsNamed)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("System.WriteArchiveTable('write/t.arc', 'a longer key', 'saved', {1, 2})"))
        << AllTraces();
    ASSERT_TRUE(vm->ExecuteString("t = System.ReadTable('write/t.arc')")) << AllTraces();
    EXPECT_EQ(RenderGlobal(vm, "t", false), "{}");
    EXPECT_NE(AllTraces().find("Script table file write/t.arc is an archive, which System.ReadTable does not "
                               "read (System.ReadArchiveTable does); the table is empty.\n"),
              std::string::npos)
        << AllTraces();
}

// Paths under write/ serve as destinations, read/ is a source but no destination, and outside/ is
// neither. A missing file is an error for ReadArchiveTable but gives an empty table from
// ReadTable, which the Count row checks. A double quote is refused in keys as well as values, and
// the message names the innermost key: "3" for the string inside inner. In the literals, \\\"
// reaches the script as \" and so becomes a quote inside a script string.
const ScriptCase kErrors[] = {
    {"System.WriteTable('write/t.txt')", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"System.WriteTable(1, {})", nullptr, "Invalid argument 1."},
    {"System.WriteTable('write/t.txt', 'x')", nullptr, "Invalid argument 2."},
    {"System.WriteTable('read/t.txt', {})", nullptr,
     "Invalid destination read/t.txt: Must be in a subdir of allowed destination paths."},
    {"System.WriteTable('write/t.txt', {[{}] = 1})", nullptr,
     "Error in written table (key is not string or number)"},
    {"System.WriteTable('write/t.txt', {[Vector.New()] = 1})", nullptr,
     "Error in written table (key is not string or number)"},
    {"System.WriteTable('write/t.txt', {a = 1, said = 'he said \\\"hi\\\"', z = 2})", nullptr,
     "Error in written table (the value of key \"said\" holds a double quote, which a table file cannot "
     "hold)"},
    {"System.WriteTable('write/t.txt', {inner = {[3] = 'a\\\"b'}})", nullptr,
     "Error in written table (the value of key \"3\" holds a double quote, which a table file cannot hold)"},
    {"System.WriteTable('write/t.txt', {['q\\\"k'] = 1})", nullptr,
     "Error in written table (the key \"q\"k\" holds a double quote, which a table file cannot hold)"},
    {"System.WriteArchiveTable('write/t.arc', '', '', {said = '\\\"'})", nullptr,
     "Error in written table (the value of key \"said\" holds a double quote, which a table file cannot "
     "hold)"},
    {"System.ReadTable()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"System.ReadTable(1)", nullptr, "Invalid argument 1."},
    {"System.ReadTable('outside/t.txt')", nullptr,
     "Invalid source outside/t.txt: Must be in a subdir of allowed source paths."},
    {"Count(System.ReadTable('read/none.txt'))", "0", nullptr},
    {"System.WriteArchiveTable('write/t.arc', '', '')", nullptr,
     "Invalid number of arguments, 4 expected, 3 got."},
    {"System.WriteArchiveTable('write/t.arc', 1, '', {})", nullptr, "Invalid argument 2."},
    {"System.WriteArchiveTable('write/t.arc', '', 1, {})", nullptr, "Invalid argument 3."},
    {"System.WriteArchiveTable('write/t.arc', '', '', 1)", nullptr, "Invalid argument 4."},
    {"System.WriteArchiveTable('outside/t.arc', '', '', {})", nullptr,
     "Invalid destination outside/t.arc: Must be in a subdir of allowed destination paths."},
    {"System.ReadArchiveTable('read/t.arc')", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"System.ReadArchiveTable('read/t.arc', 1)", nullptr, "Invalid argument 2."},
    {"System.ReadArchiveTable('read/../outside/t.arc', '')", nullptr,
     "Invalid source read/../outside/t.arc: Directory repostitioning not permitted."},
    {"System.ReadArchiveTable('read/text.txt', '')", nullptr, "RQ0002: Not a Wendax archive"},
    {"System.ReadArchiveTable('read/none.arc', '')", nullptr,
     "Script table file read/none.arc: cannot be opened: No such file or directory"},
    {"System.ReadTable('read/entry.txt')", nullptr, "Script table read/entry.txt ends inside an entry."},
    {"System.ReadTable('read/value.txt')", nullptr, "Script table read/value.txt ends inside a value."},
    {"System.ReadTable('read/string.txt')", nullptr, "Script table read/string.txt ends inside a string."},
    {"System.ReadTable('read/table.txt')", nullptr, "Script table read/table.txt ends inside a table."},
};

// Script source handed to CheckCase along with each row. Counting the entries lets a row about a
// table be compared as a plain number.
const char* const kCountHelper = R"(
function Count(t) local n = 0 for k, v in t do n = n + 1 end return n end
)";

// Runs the error rows against a folder that holds one readable text file and four that break off
// at different depths of the grammar.
class TableErrors : public LibraryCaseTest
{
protected:
    void SetUp() override
    {
        // An override replaces the base version, so the base set-up has to be called by hand,
        // ahead of the writes.
        LibraryCaseTest::SetUp();
        // A well-formed text table, so that ReadArchiveTable refuses it for not being an archive
        // and not because it is missing or damaged.
        Write("read/text.txt", "1 = 2\n");
        // Files cut short, as a failed save of old would leave them.
        Write("read/entry.txt", "1 = 1\n2 = ");
        // Breaks off inside the brackets of a vector. The entry file above ends straight after "=
        // " without a line end, which makes it an error where "2 = \n" would be a skipped entry.
        Write("read/value.txt", "1 = 1\n2 = (1, 2");
        Write("read/string.txt", "1 = \"ab");
        // The inner entry is complete and just the closing brace is missing, so the end of the
        // file is noticed at table level.
        Write("read/table.txt", "\"t\" = \n{\n\t1 = 1\n");
    }
};

TEST_P(TableErrors, Case)
{
    CheckCase(GetParam(), kCountHelper);
}

INSTANTIATE_TEST_SUITE_P(ScriptTables, TableErrors, ::testing::ValuesIn(kErrors));

class ScriptTableTest : public LibraryTest
{
};

// A script table constructor with values that expose rounding: 1234567 has seven significant
// digits, 0.000123456789 has nine, and 0.1 has no exact binary form. Positional entries, a false,
// a negative and a fractional key, an empty table and nested ones are mixed in. It calls Sample(),
// so it works just in a VM that defines that function.
const char* const kMixed = "{1, 2.5, 'text', false; n = 1234567, small = 0.000123456789, [-7] = 'minus',"
                           " v = Vector.New(0.1, -2, 3e10), q = Quatn.New(0.5, 0.5, -0.5, 0.5),"
                           " m = Sample(), inner = {deeper = {1, 2, {}}, ['a key'] = 'a value'},"
                           " [0.5] = {x = false}}";

// Writes and reads back first, then compares twice: the rounded renderings must agree and the
// exact ones must not.
TEST_F(ScriptTableTest, TheTextFormKeepsSixSignificantDigits)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString(std::string("t = ") + kMixed +
                                  " System.WriteTable('write/t.txt', t) u = System.ReadTable('write/t.txt')"))
        << AllTraces();
    // Column 4 of a matrix is not written and reads back as 0, 0, 0, 1.
    ASSERT_TRUE(vm->ExecuteString("m = Sample() Matrix.SetPerspective(m, Vector.New()) Matrix.SetScale(m, 1)"
                                  " t.m = m"));
    // Rounding a number to six digits a second time changes nothing, so the original and its copy
    // render alike.
    EXPECT_EQ(RenderGlobal(vm, "u", false), RenderGlobal(vm, "t", false));
    // Confirms that the exact rendering does notice a loss of digits, on which the archive tests
    // depend.
    EXPECT_NE(RenderGlobal(vm, "u", true), RenderGlobal(vm, "t", true)) << "1234567 comes back as 1234570";
    EXPECT_EQ(Eval(vm, "u.n"), "1234570");
}

// The same values as in the text test, compared bit for bit. The matrix has its fourth column
// reset before writing, because reading back gives 0, 0, 0, 1 there whatever it held.
TEST_F(ScriptTableTest, TheArchiveFormKeepsEveryBit)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString(std::string("t = ") + kMixed +
                                  " Matrix.SetPerspective(t.m, Vector.New())"
                                  " Matrix.SetScale(t.m, 1)"
                                  " System.WriteArchiveTable('write/t.arc', '', 'a table', t)"
                                  " u = System.ReadArchiveTable('write/t.arc', '')"))
        << AllTraces();
    EXPECT_EQ(RenderGlobal(vm, "u", true), RenderGlobal(vm, "t", true));
    EXPECT_EQ(Eval(vm, "System.IsArchive('write/t.arc')"), "1");
    // The description can be found in the raw bytes of the file on a line of its own, so it is
    // readable without unpacking the archive.
    EXPECT_NE(Read("write/t.arc").find("\na table\n"), std::string::npos);
}

// A key of any length serves; a wrong one, or an archive cut short, is an error that names the
// file and says which it is.
TEST_F(ScriptTableTest, AKeyedArchiveReadsOnlyWithItsKey)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString(std::string("t = ") + kMixed +
                                  " Matrix.SetPerspective(t.m, Vector.New())"
                                  " Matrix.SetScale(t.m, 1)"));
    // Lengths of 1, 2, 6, 56 and 80 characters. The wrong key below is the right one with an "x"
    // added, so the longest case also shows that characters at the far end of a key count.
    for (const std::string& key : {std::string("s"), std::string("ab"), std::string("secret"),
                                   std::string(56, 'k'), std::string(80, 'k')})
    {
        SCOPED_TRACE(key);
        // Drops the messages of the round before, which have the same wording for each key and
        // would satisfy the checks below.
        myTraces.Clear();
        ASSERT_TRUE(vm->ExecuteString("System.WriteArchiveTable('write/k.arc', '" + key + "', 'keyed', t)"))
            << AllTraces();
        EXPECT_EQ(Eval(vm, "System.ReadArchiveTable('write/k.arc', '')"), "<error>");
        EXPECT_TRUE(Reported("Script table file write/k.arc: RQ0005: zlib inflate error reading compressed "
                             "stream: wrong key: no key was given, and the data is enciphered or damaged"))
            << AllTraces();
        // The message expected next is the beginning of the one just checked, so the earlier trace
        // has to go before it can be mistaken for the new one.
        myTraces.Clear();
        EXPECT_EQ(Eval(vm, "System.ReadArchiveTable('write/k.arc', '" + key + "x')"), "<error>");
        EXPECT_TRUE(Reported("Script table file write/k.arc: RQ0005: zlib inflate error reading compressed "
                             "stream: wrong key"))
            << AllTraces();
        // Reading with the right key comes after two failed attempts, which shows that they left
        // the archive usable.
        ASSERT_TRUE(vm->ExecuteString("u = System.ReadArchiveTable('write/k.arc', '" + key + "')"))
            << AllTraces();
        EXPECT_EQ(RenderGlobal(vm, "u", true), RenderGlobal(vm, "t", true));
    }
    // The loop rewrote the same file each time, so this is the archive of the last key, 80 times
    // "k".
    std::string whole = Read("write/k.arc");
    // Takes 16 bytes off the end and leaves the header whole. The right key is used on the result,
    // so that the missing end is what the reader reports.
    Write("write/cut.arc", whole.substr(0, whole.size() - 16));
    EXPECT_EQ(Eval(vm, "System.ReadArchiveTable('write/cut.arc', '" + std::string(80, 'k') + "')"),
              "<error>");
    EXPECT_TRUE(
        Reported("Script table file write/cut.arc: RQ0007: decompression stream ended before expected: "
                 "the archive is truncated"))
        << AllTraces();
}

// Checks the layout with an independent reader, as a writer and a reader that shared a mistake
// would still agree with each other. It needs python3 on the path.
TEST_F(ScriptTableTest, TheArchivePayloadHoldsRawNumbersBetweenTheTextMarks)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(
        vm->ExecuteString("System.WriteArchiveTable('write/p.arc', '', 'd', {[1] = 1.5})"
                          " System.WriteArchiveTable('write/v.arc', '', 'd', {v = Vector.New(1, 2, 3)})"
                          " System.WriteArchiveTable('write/n.arc', '', 'd', {s = {false}})"));
    // Python unpacks the payload after the identification line, the description, the zero
    // byte and the version, and compares it with the layout built by struct.
    Write("check.py",
          "import sys, zlib, struct\n"
          "data = open(sys.argv[1], 'rb').read()\n"
          "first = data.index(b'\\n')\n"
          "second = data.index(b'\\n', first + 1)\n"
          "assert data[second + 1] == 0 and struct.unpack('<i', data[second + 2:second + 6])[0] == 1\n"
          "payload = zlib.decompress(data[second + 6:])\n"
          "d, f = (lambda x: struct.pack('<d', x)), (lambda x: struct.pack('<f', x))\n"
          "expected = eval(sys.argv[2])\n"
          "sys.exit(0 if payload == expected else 1)\n");
    std::string folder = Folder().string();
    // Gives 0 when the payload matches, which is the exit status the script ends with. The layout
    // goes through the shell in double quotes and is then evaluated by Python, so its escapes pass
    // three layers: \\\\n here is \\n for the shell, \n for Python and finally one newline byte.
    auto check = [&](const std::string& file, const std::string& layout)
    {
        return std::system(
            ("python3 '" + folder + "/check.py' '" + folder + "/" + file + "' \"" + layout + "\"").c_str());
    };
    // Key and value are raw little-endian doubles and the marks around them stay text, which makes
    // 8 + 3 + 8 + 1 = 20 bytes for this entry.
    EXPECT_EQ(check("write/p.arc", "d(1) + b' = ' + d(1.5) + b'\\\\n'"), 0);
    // A string key keeps its quotes, and the vector's components are 4-byte floats between the
    // same brackets and commas as in the text form.
    EXPECT_EQ(check("write/v.arc", "b'\\\"v\\\" = (' + f(1) + b', ' + f(2) + b', ' + f(3) + b')\\\\n'"), 0);
    // Nested tables keep the line ends, tabs and braces of the text form; the inner key 1 is again
    // 8 raw bytes.
    EXPECT_EQ(check("write/n.arc", "b'\\\"s\\\" = \\\\n{\\\\n\\\\t' + d(1) + b' = false\\\\n}\\\\n'"), 0);
}

// A table that cannot be written is a failed save: the old file stays as it was.
TEST_F(ScriptTableTest, AnUnwritableKeyFailsTheSaveAndKeepsTheOldFile)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The bad key sits one level down, so it comes to light after the outer entry has been
    // started; even so no file may be left behind.
    EXPECT_FALSE(vm->ExecuteString("System.WriteTable('write/bad.txt', {a = {[{}] = 1}})"));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "write/bad.txt"));
    EXPECT_TRUE(Reported("Error in written table (key is not string or number)"));
    ASSERT_TRUE(vm->ExecuteString("System.WriteArchiveTable('write/bad.arc', 'a key', 'd', {1, 2})"));
    std::string old = Read("write/bad.arc");
    EXPECT_FALSE(
        vm->ExecuteString("System.WriteArchiveTable('write/bad.arc', 'a key', 'd', {a = {[{}] = 1}})"));
    // Compared with == inside EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(Read("write/bad.arc") == old);
}

// Script text that sets the global to a string of that many "x", made by doubling.
std::string LongString(const std::string& name, std::size_t length)
{
    // Builds the length from its binary digits: piece doubles on each pass and is appended where
    // the bit is set. For 5, binary 101, the global takes 1 character on the first pass and 4 on
    // the third. A length near 64 MiB thus needs 26 passes instead of millions of appends, and the
    // script text stays short.
    std::string code = "local piece = 'x' " + name + " = '' ";
    for (std::size_t bit = 1; bit <= length; bit <<= 1)
    {
        if (length & bit)
            code += name + " = " + name + " .. piece ";
        code += "piece = piece .. piece ";
    }
    return code;
}

// What a writer writes, its reader reads: a table that fills a file (the text form) or a payload
// (the archive form) to the readers' limit loads again; one byte more is refused at writing,
// naming the limit, and the file saved before stays.
TEST_F(ScriptTableTest, ATableFileAtTheReadersLimitLoadsAndOneBytePastItIsNotWritten)
{
    struct Form
    {
        const char* myWrite;
        const char* myRead;
        const char* myFile;
        // The bytes of the entry besides the string: the key, " = ", the quotes and the line end.
        std::size_t myFraming;
    };
    // A string in {s} has the key 1. As text that costs 1 byte for the key, 3 for " = ", 2 quotes
    // and 1 line end, 7 in all; in an archive the key is an 8-byte number, which makes 14.
    const Form forms[] = {
        {"System.WriteTable('write/big.txt', {s})", "System.ReadTable('write/big.txt')", "write/big.txt", 7},
        {"System.WriteArchiveTable('write/big.arc', 'k', 'd', {s})",
         "System.ReadArchiveTable('write/big.arc', 'k')", "write/big.arc", 14},
    };
    // The limit comes from the format header, but the error text below spells it out as 67108864,
    // so changing the constant means changing that text too.
    const std::size_t limit = kMaxScriptTableArchiveBytes;
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.myWrite);
        GCPtr<PublicVM> vm = LibrariesVM();
        // The string is shorter than the limit by the framing, so the entry fills the limit to the
        // byte: 67108857 + 7 = 67108864 for the text form.
        ASSERT_TRUE(vm->ExecuteString(LongString("s", limit - form.myFraming)));
        // The strings are compared inside the script, and just the outcome is fetched, which
        // avoids rendering 64 MiB of text twice.
        ASSERT_TRUE(
            vm->ExecuteString(std::string(form.myWrite) + " u = " + form.myRead + " same = u[1] == s"))
            << AllTraces();
        EXPECT_EQ(Eval(vm, "same"), "1");
        std::string saved = Read(form.myFile);
        // Lets go of the copy that was read and lengthens s by one byte, which puts the entry one
        // past the limit.
        ASSERT_TRUE(vm->ExecuteString("u = nil s = s .. 'x'"));
        EXPECT_FALSE(vm->ExecuteString(form.myWrite));
        EXPECT_TRUE(
            Reported("Error in written table (it is larger than the 67108864 bytes a table file may hold)"))
            << AllTraces();
        EXPECT_TRUE(Read(form.myFile) == saved) << "the file saved before stays";
    }
}

TEST_F(ScriptTableTest, NestingIsBoundedOnBothSides)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The loop hangs 150 tables below the outermost one, each under key 1 of the one before.
    ASSERT_TRUE(vm->ExecuteString("deep = {} local l = deep for i = 1, 150 do l[1] = {} l = l[1] end"));
    EXPECT_FALSE(vm->ExecuteString("System.WriteTable('write/deep.txt', deep)"));
    EXPECT_TRUE(Reported("Error in written table (tables are nested too deeply)"));
    EXPECT_FALSE(vm->ExecuteString("System.WriteArchiveTable('write/deep.arc', '', '', deep)"));

    std::string deep;
    // The text opens 150 tables and closes none. The reader must give up at its bound while going
    // down, since getting to the end of the file would bring the message about ending inside a
    // table instead.
    for (int i = 0; i < 150; ++i)
        deep += std::string(i, '\t') + "1 = \n" + std::string(i, '\t') + "{\n";
    Write("read/deep.txt", deep);
    EXPECT_FALSE(vm->ExecuteString("t = System.ReadTable('read/deep.txt')"));
    EXPECT_TRUE(Reported("Script table read/deep.txt is nested deeper than 100 levels."));

    // As deep as the writers go reads back.
    ASSERT_TRUE(vm->ExecuteString("t = {} local l = t for i = 1, 99 do l[1] = {} l = l[1] end"
                                  " System.WriteArchiveTable('write/deep.arc', '', '', t)"
                                  " System.WriteTable('write/deep.txt', t)"
                                  " u = System.ReadArchiveTable('write/deep.arc', '')"
                                  " w = System.ReadTable('write/deep.txt')"))
        << AllTraces();
    // 99 tables inside the outermost make 100 levels, the deepest that the reader's message
    // allows.
    EXPECT_EQ(RenderGlobal(vm, "u", true), RenderGlobal(vm, "t", true));
    // The exact comparison is fair for the text form here, because the one number involved is the
    // key 1, which six digits hold without loss.
    EXPECT_EQ(RenderGlobal(vm, "w", true), RenderGlobal(vm, "t", true));
}

// ---- Random tables whose raw numbers begin with bytes that look like the marks ----

class RandomTables
{
public:
    // The same seed replays the same sequence of draws, so the seed shown with a failure is enough
    // to rebuild its table in the same build.
    explicit RandomTables(unsigned int seed) : myRandom(seed) {}

    // Pushes a table of at most depth further levels.
    void Push(lua_State* L, int depth)
    {
        lua_newtable(L);
        // Below(4) gives up to 3 entries on the innermost level and Below(10) up to 9 elsewhere.
        // None at all is possible, so empty tables occur as well.
        int entries = Below(depth == 0 ? 4 : 10);
        for (int i = 0; i < entries; ++i)
        {
            // The key goes on the stack before the value, as lua_rawset expects, and the call
            // removes both so that the table is on top again. A key drawn twice overwrites its
            // earlier entry.
            PushKey(L);
            PushValue(L, depth);
            lua_rawset(L, -3);
        }
    }

private:
    // Gives 0 to n - 1. n must be above zero, since it is used as a divisor.
    int Below(int n) { return static_cast<int>(myRandom() % static_cast<unsigned int>(n)); }

    // Of the bytes drawn, one third may be anything, one twelfth (2/3 * 1/8) is forced to zero and
    // the other seven twelfths are characters that have a meaning in the format.
    std::uint8_t MarkOrAny()
    {
        static const char kMarks[] = "\"f}{([<\t\n\r =,)]>";
        if (Below(3) == 0)
            return static_cast<std::uint8_t>(myRandom());
        if (Below(8) == 0)
            return 0;
        // One is subtracted from the size so that the literal's terminator is not drawn as a mark.
        return static_cast<std::uint8_t>(kMarks[Below(sizeof(kMarks) - 1)]);
    }

    double Number()
    {
        switch (Below(6))
        {
        case 0:
            return Below(100) - 50;
        case 1:
            return 1.0;
        default:
        {
            // Byte 0 is the lowest one, which comes first in the little-endian archive. Taking it
            // from MarkOrAny makes most raw numbers begin like a string, a bracket or a line end,
            // where a reader that guesses by the first byte would go wrong.
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<std::uint64_t>(i == 0 || Below(4) == 0 ? MarkOrAny() : myRandom() & 0xFF)
                        << (8 * i);
            double value;
            std::memcpy(&value, &bits, sizeof(value));
            // NaN cannot be a table key, and Number() also supplies keys, so it is replaced here.
            // Infinities are let through.
            return std::isnan(value) ? 0.25 : value;
        }
        }
    }

    // The same scheme for the 4-byte floats inside vectors, quaternions and matrices, with the
    // mark again in the byte that is stored first.
    float Component()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(i == 0 || Below(3) == 0 ? MarkOrAny() : myRandom() & 0xFF)
                    << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return std::isnan(value) ? 0.5f : value;
    }

    std::string Text()
    {
        // Letters and marks, never a quote, a zero or a digit (a numeric string key would
        // come back as a number).
        static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz ={}()[]<>,\t\nf";
        // Six characters and two quotes take 8 bytes, exactly the width of a raw number, and one
        // text in three is given that length. The rest have 0 to 11 characters, so the empty
        // string turns up as a key and as a value.
        int length = Below(3) == 0 ? 6 : Below(12);
        std::string text;
        for (int i = 0; i < length; ++i)
            text += kCharacters[Below(sizeof(kCharacters) - 1)];
        return text;
    }

    void PushKey(lua_State* L)
    {
        if (Below(2) == 0)
            lua_pushnumber(L, Number());
        else
        {
            std::string text = Text();
            lua_pushlstring(L, text.data(), text.size());
        }
    }

    void PushValue(lua_State* L, int depth)
    {
        // At depth 0 the draw stops at 6, which leaves out the nested table in the default branch
        // and so ends the recursion. Numbers have two cases and come up twice as often as each
        // other kind.
        switch (Below(depth > 0 ? 8 : 7))
        {
        case 0:
        case 1:
            lua_pushnumber(L, Number());
            break;
        case 2:
        {
            std::string text = Text();
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case 3:
            lua_pushfalse(L);
            break;
        case 4:
            UserDataTypeHandler<Vector>::Push(L, Vector(Component(), Component(), Component()));
            break;
        case 5:
            UserDataTypeHandler<Quatn>::Push(L, Quatn(Component(), Component(), Component(), Component()));
            break;
        case 6:
        {
            // Just the first three columns are randomised. The fourth keeps what the constructor
            // gave it, because archives do not carry it and random values there would not come
            // back.
            Matrix m;
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 3; ++column)
                    m.m[row][column] = Component();
            UserDataTypeHandler<Matrix>::Push(L, m);
            break;
        }
        default:
            Push(L, depth - 1);
            break;
        }
    }

    std::mt19937 myRandom;
};

TEST_F(ScriptTableTest, RandomTablesComeBackFromArchivesBitForBit)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    lua_State* L = VM::ourState;
    // Three further levels below the outermost stay far from the nesting bound, so a failure here
    // points at the encoding of values.
    for (unsigned int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE(seed);
        RandomTables tables(seed);
        // Sets the script global t from C++. With the globals, the name and the new table on the
        // stack, the globals are at -3 for lua_rawset, and the pop then removes them.
        CorePushValue(L, vm->GetGlobals());
        lua_pushstring(L, "t");
        tables.Push(L, 3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        // Even seeds use a key such as "key 2" and odd seeds none, so enciphered and plain
        // payloads are both covered.
        std::string key = seed % 2 ? "" : "key " + std::to_string(seed);
        ASSERT_TRUE(vm->ExecuteString("System.WriteArchiveTable('write/r.arc', '" + key +
                                      "', 'random', t)"
                                      " u = System.ReadArchiveTable('write/r.arc', '" +
                                      key + "')"))
            << AllTraces();
        // ASSERT stops at the first seed that differs, and the rendering compares the bits, so a
        // change in the last digit of one component is enough to fail.
        ASSERT_EQ(RenderGlobal(vm, "u", true), RenderGlobal(vm, "t", true));
    }
}
} // namespace
