// Compiled code of small sources, instruction by instruction.
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lundump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// The main function of a source, one "OPNAME args" per line; jumps show their target pc.
std::string Disassemble(const Proto* f)
{
    // Concatenates the text of the whole function, so one string comparison covers opcodes,
    // operands and order at once.
    std::string out;
    char line[64];
    for (int pc = 0; pc < f->ncode; pc++)
    {
        Instruction i = f->code[pc];
        OpCode op = GET_OPCODE(i);
        const char* name = luaP_opnames[op];
        // The opcode's operand mode decides how the instruction word is unpacked: no operand, one
        // unsigned, one signed, or an A and B pair.
        switch (static_cast<OpMode>(luaK_opproperties[op].mode))
        {
        case iO:
            std::snprintf(line, sizeof(line), "%s\n", name);
            break;
        case iU:
            std::snprintf(line, sizeof(line), "%s %d\n", name, GETARG_U(i));
            break;
        case iS:
            // Jump offsets count from the instruction after the jump, hence the `+ 1`. In the
            // NumericFor case FORLOOP sits at pc 6 with offset -3 and prints `->4`, the first
            // instruction of the body. The range test relies on the for-loop opcodes being
            // numbered next to each other.
            if (ISJUMP(op) || (op >= OP_FORPREP && op <= OP_LFORLOOP))
                std::snprintf(line, sizeof(line), "%s ->%d\n", name, pc + 1 + GETARG_S(i));
            else
                std::snprintf(line, sizeof(line), "%s %d\n", name, GETARG_S(i));
            break;
        case iAB:
            std::snprintf(line, sizeof(line), "%s %d %d\n", name, GETARG_A(i), GETARG_B(i));
            break;
        }
        out += line;
    }
    return out;
}

// Owns the state that holds the compiled function. A pointer returned by Compile dies with
// lua_close, so the Compiler must outlive each use of it. The sources are compiled and never run,
// so no library is needed.
class Compiler
{
public:
    Compiler() : myState(lua_open(0)) {}
    ~Compiler() { lua_close(myState); }

    const Proto* Compile(const std::string& source)
    {
        int status = lua_loadbuffer(myState, source.data(), source.size(), "=listing");
        // A source that does not compile gives null; the tests assert on that before they touch
        // the prototype.
        if (status != 0)
            return nullptr;
        // The loaded main function is on top of the stack. It is read there and not popped, so the
        // stack keeps it reachable for the collector while the test inspects it.
        const TObject* o = myState->top - 1;
        return clvalue(o)->f.l;
    }

private:
    lua_State* myState;
};

struct ListingCase
{
    const char* name;
    const char* source;
    const char* listing;
};

// gtest prints a failing parameter through this operator, so the report shows the case name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ListingCase& c)
{
    return out << c.name;
}

// Operands of GETGLOBAL, SETGLOBAL and PUSHSTRING index the function's string constants in order
// of first appearance: in `x = false and f()`, x is 0 and f is 1. Locals are numbered by stack
// slot, so in TableFor the table is slot 0, k is 1 and v is 2. A nil condition depends on what
// precedes it: alone it becomes a plain JMP, but after `local a` it merges into `PUSHNIL 2` and a
// JMPF remains to test it at run time.
const ListingCase kListings[] = {
    {"LocalFalse", "local x = false", "PUSHFALSE\nEND\n"},
    {"FalseAndKeepsItsValue", "x = false and f()",
     "PUSHFALSE\nJMPONF ->4\nGETGLOBAL 1\nCALL 0 1\nSETGLOBAL 0\nEND\n"},
    {"NilAndKeepsTheJump", "x = nil and f()",
     "PUSHNIL 1\nJMPONF ->4\nGETGLOBAL 1\nCALL 0 1\nSETGLOBAL 0\nEND\n"},
    {"NilOrLosesThePush", "x = nil or 2", "PUSHINT 2\nSETGLOBAL 0\nEND\n"},
    {"FalseOrLosesThePush", "x = false or 2", "PUSHINT 2\nSETGLOBAL 0\nEND\n"},
    {"IfFalseJumpsOver", "if false then x = 1 end", "JMP ->3\nPUSHINT 1\nSETGLOBAL 0\nEND\n"},
    {"IfNilAloneJumpsOver", "if nil then x = 1 end", "JMP ->3\nPUSHINT 1\nSETGLOBAL 0\nEND\n"},
    {"IfNilAfterLocalMerges", "local a\nif nil then x = 1 end",
     "PUSHNIL 2\nJMPF ->4\nPUSHINT 1\nSETGLOBAL 0\nEND\n"},
    {"WhileOneHasNoTest", "while 1 do x = 1 end", "PUSHINT 1\nSETGLOBAL 0\nJMP ->0\nEND\n"},
    {"WhileNilJumpsOver", "while nil do x = 1 end", "JMP ->4\nPUSHINT 1\nSETGLOBAL 0\nJMP ->0\nEND\n"},
    {"EqualNilIsCompared", "if x == nil then y = 1 end",
     "GETGLOBAL 0\nPUSHNIL 1\nJMPNE ->5\nPUSHINT 1\nSETGLOBAL 1\nEND\n"},
    {"NotEqualNilIsCompared", "if x ~= nil then y = 1 end",
     "GETGLOBAL 0\nPUSHNIL 1\nJMPEQ ->5\nPUSHINT 1\nSETGLOBAL 1\nEND\n"},
    {"NotFoldsIntoTheJump", "if not x then y = 1 end",
     "GETGLOBAL 0\nJMPT ->4\nPUSHINT 1\nSETGLOBAL 1\nEND\n"},
    {"ComparisonAsValue", "y = (a < b)",
     "GETGLOBAL 1\nGETGLOBAL 2\nJMPLT ->4\nPUSHNILJMP\nPUSHINT 1\nSETGLOBAL 0\nEND\n"},
    {"NotAsValue", "y = not a", "GETGLOBAL 1\nNOT\nSETGLOBAL 0\nEND\n"},
    {"AndOfComparisons", "y = a < b and c",
     "GETGLOBAL 1\nGETGLOBAL 2\nJMPGE ->6\nGETGLOBAL 3\nJMP ->8\nPOP 1\nPUSHNILJMP\nPUSHINT 1\nSETGLOBAL "
     "0\nEND\n"},
    {"TailCall", "return f()", "GETGLOBAL 0\nTAILCALL 0 0\nEND\n"},
    {"ConcatChain", "x = a .. b .. c", "GETGLOBAL 1\nGETGLOBAL 2\nGETGLOBAL 3\nCONCAT 3\nSETGLOBAL 0\nEND\n"},
    {"NegativeConstants", "x = -1\ny = -1.5\nz = 2 - 1",
     "PUSHINT -1\nSETGLOBAL 0\nPUSHNEGNUM 0\nSETGLOBAL 1\nPUSHINT 2\nADDI -1\nSETGLOBAL 2\nEND\n"},
    {"FieldStore", "t.x = 1", "GETGLOBAL 0\nPUSHSTRING 1\nPUSHINT 1\nSETTABLE 3 3\nEND\n"},
    {"FieldAndIndexedReads", "local a, k\nx = a.f\ny = a[k]",
     "PUSHNIL 2\nGETLOCAL 0\nGETDOTTED 1\nSETGLOBAL 0\nGETLOCAL 0\nGETINDEXED 1\nSETGLOBAL 2\nEND\n"},
    {"MethodCall", "o:m(1)", "GETGLOBAL 0\nPUSHSELF 1\nPUSHINT 1\nCALL 0 0\nEND\n"},
    {"NumericFor", "for i = 1, 3 do x = i end",
     "PUSHINT 1\nPUSHINT 3\nPUSHINT 1\nFORPREP ->7\nGETLOCAL 0\nSETGLOBAL 0\nFORLOOP ->4\nEND\n"},
    {"TableFor", "for k, v in t do x = v end",
     "GETGLOBAL 0\nLFORPREP ->5\nGETLOCAL 2\nSETGLOBAL 1\nLFORLOOP ->2\nEND\n"},
    {"BreakPopsAndJumps", "while 1 do local a = 1 break end",
     "PUSHINT 1\nPOP 1\nJMP ->6\nPUSHNIL 1\nPOP 1\nJMP ->0\nEND\n"},
    {"RecordConstructor", "t = {x = 1, y = 2}",
     "CREATETABLE 2\nPUSHSTRING 1\nPUSHINT 1\nPUSHSTRING 2\nPUSHINT 2\nSETMAP 2\nSETGLOBAL 0\nEND\n"},
    {"Upvalue", "local a\nf = function() return %a end",
     "PUSHNIL 1\nGETLOCAL 0\nCLOSURE 0 1\nSETGLOBAL 0\nEND\n"},
};

class ListingTest : public ::testing::TestWithParam<ListingCase>
{
};

TEST_P(ListingTest, MatchesTheCodeGenerationRules)
{
    Compiler compiler;
    const Proto* f = compiler.Compile(GetParam().source);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Disassemble(f), GetParam().listing);
    // The same code must also pass luaU_checkcode, so a change to the generator has to agree with
    // the checker as well as with the listing.
    EXPECT_TRUE(luaU_checkcode(f, 0));
}

INSTANTIATE_TEST_SUITE_P(Sprock, ListingTest, ::testing::ValuesIn(kListings),
                         [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// Both ends are included; from above to gives an empty string.
std::string Pushes(int from, int to)
{
    std::string out;
    char line[32];
    for (int i = from; i <= to; i++)
    {
        std::snprintf(line, sizeof(line), "PUSHINT %d\n", i);
        out += line;
    }
    return out;
}

// Puts commas between items and none at the end: 3 gives `t = {1,2,3}` and 0 gives `t = {}`.
std::string ListOf(int n)
{
    std::string source = "t = {";
    for (int i = 1; i <= n; i++)
    {
        source += std::to_string(i);
        if (i < n)
            source += ",";
    }
    return source + "}";
}

// Exactly one full batch: the flush must not be followed by an empty second SETLIST.
TEST(ListingFlush, SixtyTwoItemsMakeOneSetlist)
{
    Compiler compiler;
    const Proto* f = compiler.Compile(ListOf(62));
    ASSERT_NE(f, nullptr);
    std::string expected = "CREATETABLE 62\n" + Pushes(1, 62);
    expected += "SETLIST 0 62\nSETGLOBAL 0\nEND\n";
    EXPECT_EQ(Disassemble(f), expected);
}

// SETLIST takes a batch number and an item count. Item 63 is alone in batch 1, so it lands at 1 *
// 62 + 1 = 63.
TEST(ListingFlush, SixtyThreeItemsFlushAtSixtyTwo)
{
    Compiler compiler;
    const Proto* f = compiler.Compile(ListOf(63));
    ASSERT_NE(f, nullptr);
    std::string expected = "CREATETABLE 63\n" + Pushes(1, 62);
    expected += "SETLIST 0 62\nPUSHINT 63\nSETLIST 1 1\nSETGLOBAL 0\nEND\n";
    EXPECT_EQ(Disassemble(f), expected);
}

// A pair holds two stack slots, so 31 pairs fill the same 62 slots as a full list batch. The 32nd
// pair is left for a second SETMAP.
TEST(ListingFlush, RecordsFlushEveryThirtyOnePairs)
{
    std::string source = "t = {";
    for (int i = 1; i <= 32; i++)
    {
        source += "a";
        source += std::to_string(i);
        source += " = 0,";
    }
    source += "}";
    Compiler compiler;
    const Proto* f = compiler.Compile(source);
    ASSERT_NE(f, nullptr);
    std::string listing = Disassemble(f);
    // The newline in the searched text ends the operand, so `SETMAP 1` cannot match a longer
    // number such as 12.
    EXPECT_NE(listing.find("SETMAP 31\n"), std::string::npos);
    EXPECT_NE(listing.find("SETMAP 1\n"), std::string::npos);
}

TEST(ListingLines, LineInformationFollowsTheSource)
{
    Compiler compiler;
    const Proto* f = compiler.Compile("x = 1\n\n\ny = 2\n");
    ASSERT_NE(f, nullptr);
    // Guards the fixed indices below. `x = 1` takes pc 0 and 1, so the second statement starts at
    // pc 2; its line is 1 + 2 skipped + 1 = 4. MAX_INT closes the list.
    ASSERT_EQ(f->nlineinfo, 4);
    EXPECT_EQ(f->lineinfo[0], 0);  // pc 0 starts line 1
    EXPECT_EQ(f->lineinfo[1], -2); // two lines skipped
    EXPECT_EQ(f->lineinfo[2], 2);  // pc 2 starts line 4
    EXPECT_EQ(f->lineinfo[3], MAX_INT);
}
} // namespace
