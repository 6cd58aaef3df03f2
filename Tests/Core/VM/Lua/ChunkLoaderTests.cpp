// Precompiled chunks: written by the test writer, loaded from files, damaged on purpose.
#include "ChunkWriter.h"
#include "ScriptRunner.h"

#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/luadebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{
// The statements give the chunk something to carry: 1.5 is a number constant, add and f are nested
// functions, %up is an upvalue and the loop yields an OP_FORPREP. Tests spell out the resulting
// constants, line numbers and output, so an edit here has to be followed in their expected text.
const char kProgram[] = "local t = {}\n"
                        "for i = 1, 3 do t[i] = i * 1.5 end\n"
                        "function add(a, b) return a + b end\n"
                        "local up = 10\n"
                        "f = function(x) return %up + x end\n"
                        "print(t[3], add(2, 3), f(1), \"text\", false)\n";

// Compiles kProgram afresh for each test and holds it both as a live prototype and as chunk bytes.
// Tests damage copies of myChunk and use myProto to work out where, so the offsets hold only while
// both describe the same function.
class ChunkLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        myFolder = std::filesystem::temp_directory_path() / ("sprock-chunks-" + std::to_string(getpid()));
        std::filesystem::create_directories(myFolder);
        lua_State* L = myRunner.State();
        ASSERT_EQ(lua_loadbuffer(L, kProgram, sizeof(kProgram) - 1, "=chunk"), 0);
        // The closure stays on the stack after loading, which keeps the prototype reachable for as
        // long as myProto points to it.
        myProto = clvalue(L->top - 1)->f.l;
        myChunk = WriteChunk(myProto);
    }

    void TearDown() override { std::filesystem::remove_all(myFolder); }

    // A file of the same name is overwritten. The temporary stream closes at the end of its
    // statement, so the bytes are written out before the path is returned.
    std::string Save(const std::string& bytes, const char* name = "chunk.out")
    {
        std::string path = (myFolder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs a damaged chunk in a fresh state; returns what the error handler reported.
    std::string Damaged(const std::string& bytes)
    {
        ScriptRunner runner;
        std::string path = Save(bytes);
        ScriptResult result = runner.RunFile(path);
        EXPECT_EQ(result.status, LUA_ERRSYNTAX);
        EXPECT_EQ(result.output, "");
        // Refusing a chunk must leave the state usable, so the same runner then has to run
        // ordinary source.
        EXPECT_EQ(runner.Run("print(1)").output, "1\n");
        std::string errors = result.errors;
        // The path changes with the process id; putting NAME in its place lets the expected
        // messages be fixed strings.
        size_t at = errors.find(path);
        if (at != std::string::npos)
            errors.replace(at, path.size(), "NAME");
        return errors;
    }

    // The offset of the main function's code words (the last part of the chunk).
    size_t CodeOffset() const { return myChunk.size() - 4 * static_cast<size_t>(myProto->ncode); }

    // The word is copied in host byte order, which matches myChunk because WriteChunk reverses
    // nothing by default. The caller must keep pc between 0 and ncode - 1.
    std::string WithInstruction(int pc, Instruction i) const
    {
        std::string bytes = myChunk;
        std::memcpy(&bytes[CodeOffset() + 4 * static_cast<size_t>(pc)], &i, 4);
        return bytes;
    }

    // Searches the main function only, not the nested ones, and gives the first match or -1. Check
    // for -1 before calling WithInstruction: its cast to size_t would wrap and put the word just
    // before the code.
    int FindOpcode(OpCode op) const
    {
        for (int pc = 0; pc < myProto->ncode; pc++)
            if (GET_OPCODE(myProto->code[pc]) == op)
                return pc;
        return -1;
    }

    ScriptRunner myRunner;
    std::filesystem::path myFolder;
    const Proto* myProto = nullptr;
    std::string myChunk;
};

TEST_F(ChunkLoaderTest, WrittenChunkRunsAsTheSourceDoes)
{
    ScriptRunner source;
    std::string expected = source.Run(kProgram).output;
    // Traced through kProgram: t[3] is 3 * 1.5 = 4.5, add(2, 3) is 5, and f(1) is the captured 10
    // plus 1. Pinning the text keeps two equally wrong runs from passing as equal.
    ASSERT_EQ(expected, "4.5\t5\t11\ttext\tfalse\n");
    for (bool bigEndian : {false, true})
    {
        ScriptRunner runner;
        ScriptResult result = runner.RunFile(Save(WriteChunk(myProto, bigEndian)));
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output, expected) << (bigEndian ? "big-endian" : "little-endian");
    }
}

// Python's struct reads the written chunks as the published format describes them.
TEST_F(ChunkLoaderTest, AnOutsideReaderAgreesWithTheFormat)
{
    if (std::system("python3 -c pass > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    for (bool bigEndian : {false, true})
    {
        std::string chunk = Save(WriteChunk(myProto, bigEndian));
        std::string listing = (myFolder / "listing.txt").string();
        std::string command =
            std::string("python3 ") + SPROCK_TEST_TOOLS + "/read_chunk.py " + chunk + " > " + listing;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(listing);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        // Strings appear in order of first use. The integers 1, 3, 2 and 10 are missing from the
        // numbers because they travel inside instructions; only 1.5 needs a constant.
        EXPECT_EQ(first,
                  "function =chunk:0 params=0 vararg=0 strings=['add', 'f', 'print', 'text'] numbers=[1.5]");
        EXPECT_EQ(second, "  function =chunk:3 params=2 vararg=0 strings=[] numbers=[]");
    }
}

TEST_F(ChunkLoaderTest, ChunksInMemoryAreSourceOnly)
{
    ScriptRunner runner;
    ScriptResult result = runner.Run(myChunk);
    EXPECT_EQ(result.status, LUA_ERRSYNTAX);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(result.errors.rfind("error: invalid control char;\n  last token read: `0x1B'", 0), 0u)
        << result.errors;
}

TEST_F(ChunkLoaderTest, HeaderChecks)
{
    struct HeaderCase
    {
        size_t offset;
        char value;
        const char* message;
    };
    // Each case changes one byte of an otherwise valid header, so only the check on that byte can
    // fail. Offset 3 is the last letter of the signature, 7 the size of size_t and 10 the opcode
    // width. The version byte holds major and minor in its two hex digits: 0x41 reads as 4.1.
    const HeaderCase cases[] = {
        {3, 'b', "error: bad signature in `NAME'\n"},
        {kChunkVersionOffset, 0x41, "error: `NAME' too new:\n  read version 4.1; expected at most 4.0\n"},
        {kChunkVersionOffset, 0x31, "error: `NAME' too old:\n  read version 3.1; expected at least 4.0\n"},
        {kChunkNumberSizeOffset, 4,
         "error: virtual machine mismatch in `NAME':\n  sizeof(Number) is 8 but read 4\n"},
        {7, 8, "error: virtual machine mismatch in `NAME':\n  sizeof(size_t) is 4 but read 8\n"},
        {10, 7, "error: virtual machine mismatch in `NAME':\n  SIZE_OP is 6 but read 7\n"},
    };
    for (const HeaderCase& c : cases)
    {
        std::string bytes = myChunk;
        bytes[c.offset] = c.value;
        EXPECT_EQ(Damaged(bytes), c.message);
    }
}

TEST_F(ChunkLoaderTest, WrongTestNumber)
{
    // The declared number size stays 8, so the size check passes and only the comparison of the
    // value itself can fail.
    std::string bytes = myChunk;
    double one = 1.0;
    std::memcpy(&bytes[kChunkTestNumberOffset], &one, 8);
    EXPECT_EQ(Damaged(bytes),
              "error: unknown number format in `NAME':\n  read 1; expected 314159265.358979\n");
}

TEST_F(ChunkLoaderTest, EveryTruncationIsAnError)
{
    // Tries each proper prefix, from one byte up to one byte short of the whole chunk. A cut may
    // surface as a short read or as refused code, so both messages are accepted.
    for (size_t n = 1; n < myChunk.size(); n++)
    {
        std::string message = Damaged(myChunk.substr(0, n));
        EXPECT_TRUE(message == "error: unexpected end of file in `NAME'\n" ||
                    message.rfind("error: bad code", 0) == 0)
            << n << ": " << message;
    }
}

TEST_F(ChunkLoaderTest, TrailingBytes)
{
    EXPECT_EQ(Damaged(myChunk + "x"), "error: `NAME' apparently contains more than one chunk\n");
}

TEST_F(ChunkLoaderTest, LastInstructionMustBeEnd)
{
    // The instruction count is unchanged, so the chunk still reads to its end and only the check
    // of the code can refuse it. A return does not stand in for the closing OP_END.
    EXPECT_EQ(Damaged(WithInstruction(myProto->ncode - 1, CREATE_U(OP_RETURN, 0))),
              "error: bad code in `NAME'\n");
}

TEST_F(ChunkLoaderTest, BadIndicesAreRefused)
{
    int pushint = FindOpcode(OP_PUSHINT);
    int getglobal = FindOpcode(OP_GETGLOBAL);
    int jump = FindOpcode(OP_FORPREP);
    ASSERT_GE(pushint, 0);
    ASSERT_GE(getglobal, 0);
    ASSERT_GE(jump, 0);
    // Each pair is a position in the main code and the word to put there; the position is stored
    // as an Instruction only so that both fit one array. The main function has four strings, one
    // number, two nested functions and no upvalues, so 999, 99 and upvalue 0 all lie out of range.
    const Instruction damaged[][2] = {
        {static_cast<Instruction>(getglobal), CREATE_U(OP_GETGLOBAL, 999)},  // string constant
        {static_cast<Instruction>(pushint), CREATE_U(OP_PUSHNUM, 999)},      // number constant
        {static_cast<Instruction>(pushint), CREATE_U(OP_PUSHUPVALUE, 0)},    // upvalue of the main chunk
        {static_cast<Instruction>(pushint), CREATE_U(OP_GETLOCAL, 200)},     // local beyond the stack
        {static_cast<Instruction>(jump), CREATE_S(OP_FORPREP, 100000)},      // jump out of the code
        {static_cast<Instruction>(jump), CREATE_S(OP_JMP, -2)},              // jump to a different level
        {static_cast<Instruction>(pushint), CREATE_U(OP_PUSHNIL, 250)},      // stack overflow
        {static_cast<Instruction>(pushint), CREATE_U(OP_POP, 10)},           // stack underflow
        {static_cast<Instruction>(pushint), CREATE_AB(OP_CLOSURE, 99, 0)},   // nested function
        {static_cast<Instruction>(pushint), CREATE_AB(OP_SETTABLE, 100, 1)}, // table below the frame
    };
    for (const auto& d : damaged)
        EXPECT_EQ(Damaged(WithInstruction(static_cast<int>(d[0]), d[1])), "error: bad code in `NAME'\n")
            << "pc " << d[0] << " instruction " << d[1];
}

// A chunk may hold opcodes past the last one, which do nothing; the interpreter's own fused
// opcodes take those values in the code it runs, so none of them may run in their place.
TEST_F(ChunkLoaderTest, OpcodesPastTheLastDoNothing)
{
    // The addition works on the value at the top of the stack, so skipping it leaves the stack
    // balanced and x at 2. An output of 3 would mean that the addition, or something equal to it,
    // still ran.
    const char program[] = "local x = 2\nx = x + 1\nprint(x)\n";
    lua_State* L = myRunner.State();
    ASSERT_EQ(lua_loadbuffer(L, program, sizeof(program) - 1, "=chunk"), 0);
    const Proto* proto = clvalue(L->top - 1)->f.l;
    int addi = -1;
    for (int pc = 0; pc < proto->ncode; pc++)
        if (GET_OPCODE(proto->code[pc]) == OP_ADDI)
            addi = pc;
    ASSERT_GE(addi, 0);
    std::string chunk = WriteChunk(proto);
    // CodeOffset() describes the fixture's own program, so the offset is worked out again for this
    // one.
    size_t codeOffset = chunk.size() - 4 * static_cast<size_t>(proto->ncode);
    // Covers each value the opcode field can hold beyond the defined ones: with SIZE_OP at 6, from
    // NUM_OPCODES up to 63.
    for (int opcode = NUM_OPCODES; opcode < (1 << SIZE_OP); opcode++)
        for (bool hooked : {false, true})
        {
            // The addition's word, with its argument, under an opcode that does nothing.
            Instruction unknown = proto->code[addi];
            SET_OPCODE(unknown, opcode);
            std::string bytes = chunk;
            std::memcpy(&bytes[codeOffset + 4 * static_cast<size_t>(addi)], &unknown, 4);
            ScriptRunner runner;
            // Code under a line hook runs one instruction at a time, so the unknown opcodes are
            // tried that way as well.
            if (hooked)
                lua_setlinehook(runner.State(), [](lua_State*, lua_Debug*) {});
            ScriptResult result = runner.RunFile(Save(bytes));
            EXPECT_EQ(result.errors, "") << "opcode " << opcode << (hooked ? " under a line hook" : "");
            EXPECT_EQ(result.output, "2\n") << "opcode " << opcode << (hooked ? " under a line hook" : "");
        }
}

TEST_F(ChunkLoaderTest, HugeCountsAreBoundedByTheInput)
{
    // The count of local variables follows the source name, line, parameters, vararg flag
    // and stack size of the main function.
    size_t localsCount = kChunkHeaderSize + 4 + myProto->source->len + 1 + 4 + 4 + 1 + 4;
    // For the source name "=chunk", six characters long, the offset comes to 21 + 4 + 7 + 4 + 4 +
    // 1 + 4 = 45.
    std::string bytes = myChunk;
    // Close to the largest 32-bit int and far beyond what the file can hold. The expected error is
    // the plain end-of-file one, not a failed allocation.
    int32_t huge = 0x7FFFFFF0;
    std::memcpy(&bytes[localsCount], &huge, 4);
    EXPECT_EQ(Damaged(bytes), "error: unexpected end of file in `NAME'\n");
    // Read as unsigned, a negative count would be enormous; it must end in the same error. It
    // overwrites the same four bytes, so nothing of the first damage remains.
    int32_t negative = -5;
    std::memcpy(&bytes[localsCount], &negative, 4);
    EXPECT_EQ(Damaged(bytes), "error: unexpected end of file in `NAME'\n");
}
} // namespace
