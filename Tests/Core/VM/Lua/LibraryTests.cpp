// The libraries as Sprock scripts see them: the reduced base, String, Number and Debug.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>

namespace
{
// Runs script snippets through ScriptRunner and compares the text they print and the errors they
// report with exact expected text. One part is a fixed table of cases, played one by one by a
// parameterized test. The other tests each build one long script in a loop. For character classes
// and formatting, the expected output grows in the same loop, with answers taken from the C
// library, so both strings must keep the same order. The pattern test instead holds its reference
// search in the script itself and prints a line only where the two disagree.
struct LibraryCase
{
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Line breaks in the text count, because messages and Debug.getinfo report line numbers: in
    // DebugGetinfoLevel the call stands on the second line, so currentline is 2.
    const char* source;
    // Compared byte for byte. print puts a tab between values, so the empty last value in
    // StringFunctions shows as a tab right before the newline.
    const char* output;
    // Empty means that the script must report nothing. Output and errors can both be filled, since
    // a script goes on after a failure inside call: PatternErrors prints four nils and reports
    // four messages.
    const char* errors;
};

// gtest finds this by argument lookup when it prints the parameter of a failed case, so it has to
// stay in the namespace of LibraryCase. Without it the report would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const LibraryCase& c)
{
    return out << c.name;
}

// A comparison that holds prints 1. A call in the middle of an argument list gives just its first
// value, while the last call gives all of its values: BalancedAndAnchors prints 2 without the end
// of the %b() match, baa without the count from gsub, and then both 3 and 3 for c$, which comes
// last. An error outside call ends the script, so such a row expects the message and whatever was
// printed before it.
const LibraryCase kLibraries[] = {
    {"RemovedGlobalsAreNil",
     "print(rawset, rawget, settagmethod, gettagmethod, dofile, collectgarbage, copytagmethods, globals)\n"
     "print(getglobal, setglobal, newtag, rawgettable, rawsettable, settag, tag)",
     "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\nnil\tnil\tnil\tnil\tnil\tnil\tnil\n", ""},
    {"CallingARemovedFunction", "rawset({}, 1, 2)", "",
     "error: attempt to call global `rawset' (a nil value)\n  <test: line 1>\n"},
    {"KeptGlobals",
     "print(type(call), type(dostring), type(error), type(foreach), type(foreachi), type(gcinfo), "
     "type(next), type(tonumber), type(tostring), type(assert), type(getn), type(sort), "
     "type(tinsert), type(tremove), type(_ALERT), _VERSION)",
     "function\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction\tfun"
     "ction\t"
     "function\tfunction\tfunction\tfunction\tLua 4.0\n",
     ""},
    {"GcinfoGivesTwoNumbers", "local a, b = gcinfo()\nprint(type(a), type(b), b >= a)", "number\tnumber\t1\n",
     ""},
    {"DostringWithoutResults", "print(type(dostring(\"x = 1\")))", "userdata\n", ""},
    {"ErrorWithoutMessage", "print(call(error, {}, \"x\"))", "nil\n", ""},
    {"CallDeprecatedOption", "call(print, {}, \"p\")", "\n", "error: deprecated option `p' in `call'\n"},
    {"StringFunctions",
     "print(String.strlen(\"abc\"), String.strsub(\"abcdef\", -3), String.strsub(\"abc\", 2, 100), "
     "String.strlower(\"ABC\"), String.ascii(\"a\"), String.strrep(\"x\", 0))",
     "3\tdef\tbc\tabc\t97\t\n", ""},
    {"TextsPastTheBuffer",
     "local r = String.strrep(\"ab\", 1000)\n"
     "print(String.strlen(r), String.strsub(r, 1999), r == String.strrep(\"abab\", 500), "
     "String.strrep(\"\", 5) == \"\", String.strrep(\"x\", -3) == \"\")\n"
     "local g = String.gsub(String.strrep(\"ab\", 700), \"b\", \"cd\")\n"
     "print(String.strlen(g), String.strsub(g, 1, 6), String.strsub(g, -3), "
     "String.format(\"%s|%s\", g, g) == g .. \"|\" .. g, String.strupper(r) == String.strrep(\"AB\", 1000))",
     "2000\tab\t1\t1\t1\n2100\tacdacd\tacd\t1\t1\n", ""},
    {"StrrepPastTheLargestBlock", "String.strrep(\"abc\", 2000000000)", "",
     "error: memory allocation error: block too big\n"},
    {"StrbyteOutOfRange", "String.strbyte(\"a\", 5)", "",
     "error: bad argument #2 to `strbyte' (out of range)\n"},
    {"StrcharInvalid", "String.strchar(256)", "", "error: bad argument #1 to `strchar' (invalid value)\n"},
    {"FormatOptionInvalid", "String.format(\"%y\", 1)", "", "error: invalid option in `format'\n"},
    {"FormatUnsignedCoversThirtyTwoBits",
     "print(String.format(\"%u %x %X %o\", 3000000000, 4294967295, 2147483648, 4294967295))\n"
     "print(String.format(\"%x %u %x %08x\", -1, 2.9, 1e12, 255))",
     "3000000000 ffffffff 80000000 37777777777\nffffffff 2 ffffffff 000000ff\n", ""},
    {"FormatWidthTooLong", "String.format(\"%123d\", 1)", "",
     "error: invalid format (width or precision too long)\n"},
    {"PatternErrors",
     "print(call(String.strfind, {\"a\", \"%\"}, \"x\"), call(String.strfind, {\"a\", \"[a\"}, \"x\"), "
     "call(String.strfind, {\"a\", \"(a\"}, \"x\"), call(String.gsub, {\"a\", \"a\", {}}, \"x\"))",
     "nil\tnil\tnil\tnil\n",
     "error: malformed pattern (ends with `%')\nerror: malformed pattern (missing `]')\nerror: unfinished "
     "capture\nerror: bad argument #3 to `?' (string or function expected)\n"},
    {"MalformedPatternMessage", "String.strfind(\"a\", \"[a\")", "",
     "error: malformed pattern (missing `]')\n"},
    // A pattern is read as far as a try gets: never tried, or failing before its fault, it
    // raises nothing; captures past the limit are refused before any character is read.
    {"PatternFaultsOnlyWhereATryReachesThem",
     "local s, n = String.gsub(\"abc\", \"%\", \"x\", 0)\n"
     "print(s, n, String.strfind(\"abc\", \"x%\"), String.strfind(\"abc\", \"%d%\", 4))\n"
     "String.gsub(\"abc\", \"(((((((((((((((((((((((((((((((((%d)))))))))))))))))))))))))))))))))\", \"x\")",
     "abc\t0\tnil\tnil\n", "error: too many captures\n"},
    // Searches that try every start to the end of a long subject end with their answer however
    // many steps they take (no stop is in force here), and a simple pattern goes through a
    // subject of any size.
    {"LongSearchesEndWithTheirAnswer",
     "s = String.strrep(\"<abcdefghi\", 4000)\n"
     "print(String.strlen(s), String.strfind(s, \"<.->\"), String.gsub(s, \"<(.-)>\", \"%1\") == s)\n"
     "local r, n = String.gsub(s .. \">x\", \"<(.-)>\", \"[%1]\")\n"
     "print(String.strfind(s .. \">\", \"<.->\"), String.strlen(r), n, String.strsub(r, 1, 12), "
     "String.strsub(r, -3))\n"
     "print(String.strfind(String.strrep(\"a\", 5000), \".-b\"), "
     "String.strfind(String.strrep(\"a\", 20000) .. \"b\", \".-.-b\"))\n"
     "print(String.strfind(String.strrep(\"a\", 34000000), \"%d\"))",
     "40000\tnil\t1\n1\t40002\t1\t[abcdefghi<a\ti]x\nnil\t1\t20001\nnil\n", ""},
    {"BalancedAndAnchors",
     "print(String.strfind(\"x(a(b)c)y\", \"%b()\"), String.gsub(\"aaa\", \"^a\", \"b\"), "
     "String.strfind(\"abc\", \"c$\"))",
     "2\tbaa\t3\t3\n", ""},
    {"MathTrigInDegrees",
     "print(Number.cos(0), Number.tan(45) > 0.99, Number.asin(1), Number.acos(1), Number.atan(1), "
     "Number.atan2(1, 0))",
     "1\t1\t90\t0\t45\t90\n", ""},
    {"MathMisc",
     "print(Number.abs(-2), Number.ceil(1.2), Number.frexp(8), Number.ldexp(1, 3), Number.rad(180) == "
     "Number.PI, Number.min(3, 1), Number.log10(1000), Number.exp(0))",
     "2\t2\t0.5\t8\t1\t1\t3\t1\n", ""},
    {"RandomRanges",
     "Number.randomseed(7)\nlocal ok = 1\nfor i = 1, 200 do\n local r = Number.random(3, 5)\n if r < 3 "
     "or r > 5 then ok = false end\n local f = Number.random()\n if f < 0 or f >= 1 then ok = false "
     "end\nend\nprint(ok)",
     "1\n", ""},
    {"RandomWholeIntRange",
     "Number.randomseed(7)\nlocal ok = 1\nfor i = 1, 50 do\n local r = Number.random(-2147483648, "
     "2147483647)\n"
     " if r < -2147483648 or r > 2147483647 or r ~= Number.floor(r) then ok = false end\nend\nprint(ok)",
     "1\n", ""},
    {"RandomTooManyArguments", "Number.random(1, 2, 3)", "", "error: wrong number of arguments\n"},
    {"RandomSecondEmpty", "Number.random(5, 2)", "",
     "error: bad argument #2 to `random' (interval is empty)\n"},
    {"DebugGetinfoLevel",
     "print(Debug.getinfo(100))\nlocal t = Debug.getinfo(1, \"l\")\nprint(t.currentline, t.source)",
     "nil\n2\tnil\n", ""},
    {"DebugGetinfoFunction",
     "function f() end\nlocal t = Debug.getinfo(f)\nprint(t.what, t.linedefined, t.short_src, "
     "t.func == f, t.nups)",
     "Lua\t1\ttest\t1\t0\n", ""},
    {"DebugGetinfoBadArgument", "Debug.getinfo(\"x\")", "",
     "error: bad argument #1 to `getinfo' (function or level expected)\n"},
    {"DebugGetinfoBadOption", "Debug.getinfo(1, \"q\")", "",
     "error: bad argument #2 to `getinfo' (invalid option)\n"},
    {"DebugLocals",
     "function f(a)\n local b = 2\n print(Debug.getlocal(1, 1), Debug.getlocal(1, 2), "
     "Debug.getlocal(1, 3))\n print(Debug.setlocal(1, 2, 5), b)\nend\nf(1)",
     "a\tb\tnil\nb\t5\n", ""},
    {"DebugLocalLevelOutOfRange", "Debug.getlocal(50, 1)", "",
     "error: bad argument #1 to `getlocal' (level out of range)\n"},
    {"DebugLocalNegativeLevel", "Debug.getlocal(-2147483648, 1)", "",
     "error: bad argument #1 to `getlocal' (level out of range)\n"},
    {"DebugSetLocalNegativeLevel", "Debug.setlocal(-1e300, 1, 0)", "",
     "error: bad argument #1 to `setlocal' (level out of range)\n"},
    {"DebugLocalNegativeIndex",
     "function f(a)\n local b = 2\n print(Debug.getlocal(1, -2147483648), Debug.setlocal(1, -1e300, 5), b)\n"
     "end\nf(1)",
     "nil\tnil\t2\n", ""},
    {"TinsertBeforeTheList", "tinsert({1}, 0, 'a')", "",
     "error: bad argument #2 to `tinsert' (position out of range)\n"},
    {"TinsertCountCannotGrow", "tinsert({n = 1e300}, 'a')", "",
     "error: bad argument #1 to `tinsert' (table too large)\n"},
    {"TremoveBeforeTheList", "tremove({1, 2}, -2147483648)", "",
     "error: bad argument #2 to `tremove' (position out of range)\n"},
    {"CountFieldOutOfRange",
     "local t = {n = 0/0}\ntinsert(t, 'a')\nprint(getn(t), t[1], getn({n = 1e300}), getn({n = -1e300}))",
     "1\ta\t2147483647\t-2147483648\n", ""},
    {"DebugHooks",
     "local events = {n = 0}\nfunction h(e) %events.n = %events.n + 1 end\nprint(Debug.setcallhook(h))\n"
     "function g() end\ng()\nprint(Debug.setcallhook(nil) == h, events.n > 0)\nlocal before = events.n\ng()\n"
     "print(events.n == before)",
     "nil\n1\t1\n1\n", ""},
    {"DebugHookNeedsFunction", "Debug.setlinehook(1)", "",
     "error: bad argument #1 to `setlinehook' (function expected)\n"},
};

// Holds no state; it only ties the parameter type to TEST_P.
class LibraryTest : public ::testing::TestWithParam<LibraryCase>
{
};

TEST_P(LibraryTest, ResultsAndMessages)
{
    const LibraryCase& c = GetParam();
    // gtest runs this body once for each row, so every row gets a runner of its own.
    ScriptRunner runner(false);
    ScriptResult result = runner.Run(c.source);
    // EXPECT lets the errors be compared even when the output differs, and the error text often
    // explains the difference.
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
}

// Names each instance after its row, as in Sprock/LibraryTest.ResultsAndMessages/DebugHooks. A
// filter can then pick one row, and its name stays the same when rows are added above it, which an
// index would not.
INSTANTIATE_TEST_SUITE_P(Sprock, LibraryTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });
} // namespace

namespace
{
struct LibraryCharClass
{
    // Must be lower case, since the test gets the negated class by turning it into upper case.
    char letter;
    // Takes a byte as an int from 0 to 255. Like the <cctype> functions it may return any nonzero
    // value for a member, so the result has to be compared with 0, not with 1.
    int (*inClass)(int);
};

// Decides membership for %z, for which <cctype> has no function; the signature is the one the
// table needs.
int LibraryIsZero(int c)
{
    return c == 0;
}

// The order here sets the order of the rows in both the script and the expected text. Ten classes
// with three rows each make the first 30 lines of output.
const LibraryCharClass kLibraryCharClasses[] = {
    {'a', std::isalpha}, {'c', std::iscntrl}, {'d', std::isdigit}, {'l', std::islower},  {'p', std::ispunct},
    {'s', std::isspace}, {'u', std::isupper}, {'w', std::isalnum}, {'x', std::isxdigit}, {'z', LibraryIsZero},
};

// A row of 256 digits, one a byte: 1 where the byte is in the class.
std::string LibraryClassRow(int (*inClass)(int), bool negated)
{
    std::string row;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. Comparing with 0 first turns any nonzero answer into true, and != negated then flips
    // it on demand: for '5' and isdigit, true != false gives 1 in the plain row and true != true
    // gives 0 in the negated one.
    for (int c = 0; c < 256; c++)
        row += ((inClass(c) != 0) != negated) ? '1' : '0';
    return row;
}

// Every byte against every class of the patterns, plain, negated and in a set, and every
// byte through strlower and strupper, as the C library's <cctype> sees them.
TEST(LibraryCharacters, ClassesAndCaseFollowTheCLibrary)
{
    // The script's row function is the counterpart of LibraryClassRow: it makes a one-byte subject
    // of each value from 0 to 255 and prints the 256 digits as one line.
    std::string source =
        "function row(pattern)\n local s = ''\n for b = 0, 255 do\n"
        "  if String.strfind(String.strchar(b), pattern) ~= nil then s = s .. '1' else s = s .. '0' end\n"
        " end\n print(s)\nend\n";
    std::string expected;
    for (const LibraryCharClass& c : kLibraryCharClasses)
    {
        // For 'd' this gives 'D', the letter of the negated class.
        char upper = static_cast<char>(c.letter - 'a' + 'A');
        // For d this adds row('^%d$'), row('^%D$') and row('^[%d]$'). The leading std::string
        // matters: adding a char to a bare literal would move a pointer instead of joining text.
        source += std::string("row('^%") + c.letter + "$')\nrow('^%" + upper + "$')\nrow('^[%" + c.letter +
                  "]$')\n";
        // The third row equals the first, because a set that holds one class has the same members
        // as the class.
        expected += LibraryClassRow(c.inClass, false) + "\n" + LibraryClassRow(c.inClass, true) + "\n" +
                    LibraryClassRow(c.inClass, false) + "\n";
    }
    // Strings are counted from 1, so byte b lies at position b + 1 and the reading loop runs from
    // 1 to 256. 'A' is byte 65, is read at position 66 and prints 97 and 65.
    source += "local all = ''\nfor b = 0, 255 do all = all .. String.strchar(b) end\n"
              "local lower, upper = String.strlower(all), String.strupper(all)\n"
              "for b = 1, 256 do print(String.strbyte(lower, b), String.strbyte(upper, b)) end\n";
    // Counts bytes from 0 where the script counts positions from 1, which gives the same 256 lines
    // in the same order. std::to_string writes the unsigned char as a number, since it is promoted
    // to int.
    for (int c = 0; c < 256; c++)
        expected += std::to_string(static_cast<unsigned char>(std::tolower(c))) + "\t" +
                    std::to_string(static_cast<unsigned char>(std::toupper(c))) + "\n";
    ScriptRunner runner(false);
    ScriptResult result = runner.Run(source);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, expected);
}

// Each form takes one int. A form with a place must begin with exactly "%2$", because the test
// cuts three characters off it.
const char* const kLibraryIntegerForms[] = {"%d",    "%i",    "%1d",  "%5d",   "%-5d",  "%05d", "%-05d",
                                            "%0-6d", "%2$d",  "%12d", "%-12d", "%012d", "%+d",  "% 5d",
                                            "%.3d",  "%8.4d", "%#5d", "%00d",  "%99d"};
// The smallest int is written as a subtraction because 2147483648 does not fit a 32-bit int, so
// that literal would have another type.
const int kLibraryIntegers[] = {0, 1, -1, 7, -42, 99999, -100000, 2147483647, -2147483647 - 1};
// A precision cuts the text before the width pads it: %8.3s turns "word" into five spaces and
// "wor".
const char* const kLibraryStringForms[] = {"%s",    "%1s",  "%6s",   "%-6s", "%2$s",
                                           "%-12s", "%.2s", "%8.3s", "%-0s", "%30s"};
// Read in step with kLibraryStringLengths, so a new text needs its length at the same index.
const char* const kLibraryStrings[] = {"", "a", "word", "seventeen letters", "with\0zero"};
// Kept apart from the texts because strlen would stop at the zero byte and give 4, not 9, for the
// last one.
const size_t kLibraryStringLengths[] = {0, 1, 4, 17, 9};

// Turns a text into a double-quoted script literal. A zero byte is written with three digits, so
// that a digit after it could not be read as part of the escape. Other bytes are copied unchanged,
// so the texts must hold no quotes, backslashes or line breaks.
std::string LibraryQuoted(const char* text, size_t length)
{
    std::string quoted = "\"";
    for (size_t i = 0; i < length; i++)
        quoted += text[i] == 0 ? std::string("\\000") : std::string(1, text[i]);
    return quoted + "\"";
}

// Every form of %d and %s, the plain ones and those the C library alone writes, with
// numbers at both ends of the range and texts with and without a zero byte, as the C
// library's formatter writes them.
TEST(LibraryFormat, IntegersAndTextsAsTheCLibraryWritesThem)
{
    std::string source;
    std::string expected;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // 19 forms with 9 numbers give 171 lines. The formats passed to snprintf are built at run
    // time, which -Wformat-nonliteral would report, so the warning is off around these two loops.
    for (const char* form : kLibraryIntegerForms)
        for (int value : kLibraryIntegers)
        {
            // "%2$d" takes the second argument, as the first place can hold no other.
            bool second = std::string(form).find('$') != std::string::npos;
            // snprintf gets a single value, so its form must take the first one: skipping "%2$"
            // turns "%2$d" into "%d".
            std::string plain = second ? "%" + std::string(form + 3) : form;
            // With "%2$d" and 7 the script line is print(String.format('[%2$d]', 0, 7)), where the
            // 0 only fills the first place. The brackets make padding visible at both ends.
            source += "print(String.format('[" + std::string(form) + "]', " + (second ? "0, " : "") +
                      std::to_string(value) + "))\n";
            // The widest form, %99d, needs 101 characters with its brackets, plus the ending zero.
            char written[256];
            std::snprintf(written, sizeof(written), ("[" + plain + "]").c_str(), value);
            expected += std::string(written) + "\n";
        }
    for (const char* form : kLibraryStringForms)
        for (size_t i = 0; i < std::size(kLibraryStrings); i++)
        {
            bool second = std::string(form).find('$') != std::string::npos;
            std::string plain = second ? "%" + std::string(form + 3) : form;
            // The filler for the first place is an empty text here, and the tested text goes in as
            // a literal with its full length.
            source += "print(String.format('[" + std::string(form) + "]', " + (second ? "'', " : "") +
                      LibraryQuoted(kLibraryStrings[i], kLibraryStringLengths[i]) + "))\n";
            char written[256];
            // snprintf ends a text at its first zero byte, so "with\0zero" is expected as "with",
            // and under %6s as two spaces and "with".
            std::snprintf(written, sizeof(written), ("[" + plain + "]").c_str(), kLibraryStrings[i]);
            expected += std::string(written) + "\n";
        }
#pragma GCC diagnostic pop
    ScriptRunner runner(false);
    ScriptResult result = runner.Run(source);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, expected);
}

// strfind and gsub over a subject find what a match tried at each place in turn finds: an
// anchored strfind from each place, which tries that place alone, builds the expected results.
TEST(LibraryPatterns, SearchesFindWhatATryAtEachPlaceFinds)
{
    // No pattern may begin with ^, since the script puts one in front and a second would count as
    // an ordinary character. They are pasted into double-quoted literals, so a quote or backslash
    // would also change them.
    const char* const patterns[] = {"%s+",         "%s", "%d+", "%D",        "(%a+)",  "((%u+))",
                                    "(%w+):",      "x",  "%%",  "%.",        "[ab]+",  ".",
                                    "%S+",         "a*", "a-b", "a?b",       "$",      "%w+$",
                                    "(%d+)-(%d+)", "%z", "()",  "%[(%u+)%]", "(%l)%1", "%bxy"};
    // The doubled backslash leaves \000 for the script to read, which gives %z a zero byte to
    // find.
    const char* const subjects[] = {
        "",        "a",         "  two  words ",          "2026-12-01 10:07 [INFO] worker3: took 12 ms",
        "%%..x.%", "aaab ab b", "with\\000zero and Caps", "xx yy xay"};
    // expected walks i from 1 to one past the end, so that an empty match at the end counts too. A
    // match with text moves i past it: %d+ at the start of "2026-12" ends at 4, so the next try is
    // at 5. An empty match has its end before its start, so the character at i is copied and i
    // moves by one. For "a*" on "a" this gives "<><>" with a count of 2. The first match is kept
    // as well, to be compared with a plain strfind.
    std::string source =
        "function expected(s, p)\n"
        "  local out, i, n, first, firstEnd, firstCapture = '', 1, 0, nil, nil, nil\n"
        "  while i <= String.strlen(s) + 1 do\n"
        "    local a, e, c = String.strfind(s, '^' .. p, i)\n"
        "    local step = 1\n"
        "    if a ~= nil then\n"
        "      if first == nil then first, firstEnd, firstCapture = a, e, c end\n"
        "      local v = c\n"
        "      if v == nil then v = '' end\n"
        "      out = out .. '<' .. v .. '>'\n"
        "      n = n + 1\n"
        "      if e >= a then step = e - i + 1 end\n"
        "    end\n"
        "    if a == nil or e < a then out = out .. String.strsub(s, i, i) end\n"
        "    i = i + step\n"
        "  end\n"
        "  return out, n, first, firstEnd, firstCapture\n"
        "end\n"
        "-- called with the first capture, or with none\n"
        "function wrap(c) if c == nil then c = '' end return '<' .. c .. '>' end\n"
        "function check(s, p)\n"
        "  local out, n, first, firstEnd, firstCapture = expected(s, p)\n"
        "  local got, count = String.gsub(s, p, wrap)\n"
        "  local a, e, c = String.strfind(s, p)\n"
        "  if got ~= out or count ~= n or a ~= first or e ~= firstEnd or c ~= firstCapture then\n"
        "    print('differs', p, s, got, out, count, n, a, first, e, firstEnd, c, firstCapture)\n"
        "  end\n"
        "end\n";
    // 24 patterns with 8 subjects make 192 checks.
    for (const char* pattern : patterns)
        for (const char* subject : subjects)
            source += "check(\"" + std::string(subject) + "\", \"" + pattern + "\")\n";
    // check prints nothing when the results agree, so this line shows that the script came to its
    // end.
    source += "print('done')\n";
    ScriptRunner runner(false);
    ScriptResult result = runner.Run(source);
    EXPECT_EQ(result.errors, "");
    // A disagreement adds a "differs" line with the pattern, the subject and both sets of results,
    // so the failure itself shows which search went another way.
    EXPECT_EQ(result.output, "done\n");
}
} // namespace
