// The Bin script type: buffers shared by their handles, + appending to the left buffer, byte
// comparison, text, whole files as bytes within the script roots, and deciphered scripts.
#include "LibrariesTestSupport.h"

#include "Core/VM/ScriptValue.h"

#include <filesystem>

namespace
{
// A case is a single expression, so anything that needs local variables goes into a function here.
// B fills a new buffer by appending, as Bin.New takes no arguments. The others keep a name for the
// left operand in order to show whether + changed it.
const char* const kBinHelpers = R"(
function B(text) return Bin.New() + text end
function AppendShared() local a = Bin.New() local c = a + 'xy' return Bin.ToString(a) .. ' ' .. Equals(a, c) end
function Doubled() local a = B('ab') local b = a + a return Bin.ToString(a) .. ' ' .. Bin.ToString(b) end
function Joined() local a = B('ab') local b = B('cd') local c = a + b return Bin.ToString(a) .. ' ' .. Bin.ToString(b) end
)";

// The + operator appends to its left operand and returns that same buffer: Doubled reads "abab"
// under both names, while the right operand in Joined stays "cd". Compare takes its count as a
// whole number, so 1.9 looks at one byte, and never goes past the shorter buffer, so 'ab' equals
// 'abc' even at 10. A count of zero or less compares nothing and gives 0. Bytes count as unsigned,
// which puts 128 above 127.
const ScriptCase kBinCases[] = {
    {"Bin.ToString(Bin.New())", "", nullptr},
    {"tostring(B('abc'))", "abc", nullptr},
    {"type(Bin.New())", "class GCPtr<class Bin>", nullptr},
    {"Bin.TypeCheck(Bin.New())", "1", nullptr},
    {"Bin.TypeCheck(5, 1)", "false", nullptr},
    {"Bin.New(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"Equals(Bin.New(), Bin.New())", "false", nullptr},

    {"Bin.ToString(B('ab'))", "ab", nullptr},
    {"AppendShared()", "xy 1", nullptr},
    {"Doubled()", "abab abab", nullptr},
    {"Joined()", "abcd cd", nullptr},
    {"Bin.ToString(B('ab\\0cd'))", "ab", nullptr},
    {"Bin.New() + 5", nullptr, "Invalid RValue."},
    {"Bin.New() + {}", nullptr, "Invalid RValue."},
    {"'x' + Bin.New()", nullptr, "Invalid argument 1."},

    {"Bin.Compare(B('ab'), B('ac'), 2)", "-1", nullptr},
    {"Bin.Compare(B('ac'), B('ab'), 2)", "1", nullptr},
    {"Bin.Compare(B('ab'), B('ac'), 1.9)", "0", nullptr},
    {"Bin.Compare(B('ab'), B('cd'), 0)", "0", nullptr},
    {"Bin.Compare(B('\\128'), B('\\127'), 1)", "1", nullptr},
    {"Bin.Compare(B('ab'), B('abc'), 10)", "0", nullptr},
    {"Bin.Compare(B('ab'), B('b'), 10)", "-1", nullptr},
    {"Bin.Compare(B('ab'), B('b'), -3)", "0", nullptr},
    {"Bin.Compare(B('a'), B('a'))", nullptr, "Invalid number of arguments, 3 expected, 2 got."},
    {"Bin.Compare('a', B('a'), 1)", nullptr, "Invalid argument 1."},
    {"Bin.Compare(B('a'), 'a', 1)", nullptr, "Invalid argument 2."},
    {"Bin.Compare(B('a'), B('a'), '1')", nullptr, "Invalid argument 3."},

    {"Bin.ToString()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Bin.ToString('text')", nullptr, "Invalid argument 1."},
    {"Bin.DecryptScript(5)", nullptr, "Invalid argument 1."},

    {"Bin.ToString(Bin.ReadFile('read/hello.txt'))", "hello", nullptr},
    {"Bin.ToString(Bin.ReadFile('read/zero.bin'))", "ab", nullptr},
    {"Bin.ToString(Bin.ReadFile('read/missing.bin'))", "", nullptr},
    {"Bin.ReadFile(5)", nullptr, "Invalid argument 1."},
    {"Bin.ReadFile('outside/hello.txt')", nullptr,
     "Invalid source outside/hello.txt: Must be in a subdir of allowed source paths."},
    {"Bin.ReadFile('read/../outside/hello.txt')", nullptr,
     "Invalid source read/../outside/hello.txt: Directory repostitioning not permitted."},
    {"Bin.WriteFile('write/x.bin', B('x'))", "nil", nullptr},
    {"Bin.WriteFile('write/x.bin')", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Bin.WriteFile(Bin.New(), Bin.New())", nullptr, "Invalid argument 1."},
    {"Bin.WriteFile('write/x.bin', 'x')", nullptr, "Invalid argument 2."},
    {"Bin.WriteFile('read/x.bin', B('x'))", nullptr,
     "Invalid destination read/x.bin: Must be in a subdir of allowed destination paths."},
};

class BinCases : public LibraryCaseTest
{
protected:
    // This replaces the setup of the base, so the base version has to be called by hand, and it
    // comes before the files are written.
    void SetUp() override
    {
        LibraryCaseTest::SetUp();
        Write("read/hello.txt", "hello");
        // The length is given because a string built from the bare literal would end at the zero
        // byte and the file would hold only "ab".
        Write("read/zero.bin", std::string("ab\0cd", 5));
        // The file does exist, so the cases that read it are refused for their path and not for a
        // missing file.
        Write("outside/hello.txt", "hello");
    }
};

TEST_P(BinCases, Case)
{
    CheckCase(GetParam(), kBinHelpers);
}

INSTANTIATE_TEST_SUITE_P(Bin, BinCases, ::testing::ValuesIn(kBinCases));

class BinTest : public LibraryTest
{
};

TEST_F(BinTest, FilesKeepEveryByteAndRefusedPathsCreateNothing)
{
    // The 13 bytes include a zero at the start and one in the middle, where handling as C text
    // would cut the data short, and two bytes above 127, which a text conversion could alter.
    std::string bytes("\0\1zero\0\xff\x80 end", 13);
    Write("read/all.bin", bytes);
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("b = Bin.ReadFile('read/all.bin') Bin.WriteFile('write/copy.bin', b)"
                                  " e = Bin.New() Bin.WriteFile('write/empty.bin', e)"));
    EXPECT_EQ(Read("write/copy.bin"), bytes);
    // Writing an empty buffer must still create the file. This is checked by itself, as empty
    // contents alone say little about whether it is there.
    EXPECT_TRUE(std::filesystem::exists(Folder() / "write/empty.bin"));
    EXPECT_EQ(Read("write/empty.bin"), "");
    EXPECT_EQ(GlobalText(GCPtr<VM>(vm), "b"), bytes) << "the text form holds every byte";

    // Both attempts aim at the same file, once directly and once by stepping out of the permitted
    // folder, so one check afterwards covers them both.
    EXPECT_FALSE(vm->ExecuteString("Bin.WriteFile('outside/copy.bin', b)"));
    EXPECT_FALSE(vm->ExecuteString("Bin.WriteFile('write/../outside/copy.bin', b)"));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "outside/copy.bin"));
}

TEST_F(BinTest, AValuePassedOnSharesTheBuffer)
{
    // The two VMs have separate globals but work on the same Lua state, so a value can be carried
    // from one to the other through the stack.
    GCPtr<PublicVM> first = LibrariesVM();
    GCPtr<PublicVM> second = LibrariesVM();
    ASSERT_TRUE(first->ExecuteString("a = Bin.New() + 'one'"));
    lua_State* L = VM::ourState;
    ScriptValue value;
    value.Assign(CoreRawGetString(L, first->GetGlobals(), "a"), true);
    ScriptValue copy;
    // The clone copies the handle and not the bytes, which is what the last check of this test
    // relies on.
    VM::Clone(value, copy, true);
    // The table is pushed first, then the key, then the value, which puts the table at -3 for
    // lua_rawset. That call removes the key and the value, and the final pop removes the table,
    // leaving the stack as it was.
    CorePushValue(L, second->GetGlobals());
    lua_pushstring(L, "b");
    copy.Push();
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // The second VM appends through its own handle, and the first one must then read "one two"
    // from a.
    ASSERT_TRUE(second->ExecuteString("c = b + ' two'"));
    EXPECT_EQ(Eval(first, "Bin.ToString(a)"), "one two");
}

TEST_F(BinTest, DecryptScriptDeciphersWithTheScriptKey)
{
    // The file holds the enciphered form, so the plain text can only come back through the
    // deciphering. It must return in full, with the comment and the closing line break.
    Write("read/script.bin", EncipherForTest("x = 1 -- a script\n"));
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "Bin.DecryptScript(Bin.ReadFile('read/script.bin'))"), "x = 1 -- a script\n");
}
} // namespace
