/*
 * Rebuilds a function prototype, with the functions nested in it, from a precompiled chunk.
 * luaU_undump checks the header first, because that settles the byte order used for each later
 * number, then LoadFunction reads one record and calls itself through LoadConstants for the nested
 * ones. The fields must be read in exactly the order used here, since the chunk carries no markers
 * between them. A Loader passed by reference holds the input, the byte order and the nesting
 * depth. Failures raise a Lua error that names the chunk, so the helpers return only on success.
 */
#include "Core/VM/Lua/lundump.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstring.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Nested function records are read recursively; deeper chunks are refused.
constexpr int kMaxChunkNesting = 200;

struct Loader
{
    lua_State* L;
    ZIO* Z;
    const char* name;
    // Stays false until LoadHeader has read the byte-order mark; no multi-byte value may be loaded
    // before that.
    bool swap;
    // Number of function records now open, the main function counting as 1.
    int depth;
};
} // namespace

[[noreturn]] static void unexpectedEOZ(Loader& S)
{
    luaO_verror(S.L, "unexpected end of file in `%.99s'", S.name);
}

[[noreturn]] static void badcode(Loader& S)
{
    luaO_verror(S.L, "bad code in `%.99s'", S.name);
}

static int ezgetc(Loader& S)
{
    int c = zgetc(S.Z);
    if (c == EOZ)
        unexpectedEOZ(S);
    return c;
}

static void ezread(Loader& S, void* b, size_t n)
{
    if (luaZ_read(S.Z, b, n) != 0)
        unexpectedEOZ(S);
}

// Reads one scalar and, for a chunk of the other byte order, reverses its bytes in place: 01 02 03
// 04 becomes 04 03 02 01. Text must go through ezread instead, or it would come out backwards.
static void LoadBlock(Loader& S, void* b, size_t size)
{
    ezread(S, b, size);
    if (S.swap)
    {
        unsigned char* p = static_cast<unsigned char*>(b);
        for (size_t i = 0; i < size / 2; i++)
        {
            unsigned char t = p[i];
            p[i] = p[size - 1 - i];
            p[size - 1 - i] = t;
        }
    }
}

static int32_t LoadInt(Loader& S)
{
    int32_t x;
    LoadBlock(S, &x, sizeof(x));
    return x;
}

// Sizes are 32 bits in the chunk, whatever the width of size_t on the host.
static uint32_t LoadSize(Loader& S)
{
    uint32_t x;
    LoadBlock(S, &x, sizeof(x));
    return x;
}

static Number LoadNumber(Loader& S)
{
    Number x;
    LoadBlock(S, &x, sizeof(x));
    return x;
}

// A count of records of at least `least' bytes each, bounded by what the input still holds.
static int LoadCount(Loader& S, size_t least)
{
    int32_t n = LoadInt(S);
    // Runs before the caller allocates, so an absurd count is refused without asking for memory.
    // The product is taken in 64 bits and cannot wrap: 3 records of 4 bytes need 12, so 11
    // remaining bytes are too few.
    if (n < 0 || static_cast<uint64_t>(n) * least > S.Z->n)
        unexpectedEOZ(S);
    return n;
}

static TString* LoadString(Loader& S)
{
    // A size of 0 means no string and gives null, whereas an empty string has size 1 for its
    // terminator. "abc" is stored with size 4 and made with length 3.
    uint32_t size = LoadSize(S);
    if (size == 0)
        return nullptr;
    if (size > S.Z->n)
        unexpectedEOZ(S);
    char* s = luaO_openspace(S.L, size);
    ezread(S, s, size);
    return luaS_newlstr(S.L, s, size - 1); // the count includes the terminator
}

static Proto* LoadFunction(Loader& S);

static void LoadCode(Loader& S, Proto* tf)
{
    // An empty function is refused here because the check of the last instruction below reads
    // index size - 1.
    int size = LoadCount(S, kChunkInstructionSize);
    if (size == 0)
        badcode(S);
    tf->code = luaM_newvector(S.L, size, Instruction);
    tf->ncode = size;
    for (int i = 0; i < size; i++)
        tf->code[i] = static_cast<Instruction>(LoadInt(S));
    if (tf->code[size - 1] != CREATE_0(OP_END))
        badcode(S);
}

static void LoadLocals(Loader& S, Proto* tf)
{
    int n = LoadCount(S, kChunkSizeTSize + 2 * kChunkIntSize);
    tf->locvars = luaM_newvector(S.L, n, LocVar);
    tf->nlocvars = n;
    // Names are cleared before any is loaded, so an error halfway through leaves null in the
    // remaining entries and not stray pointers.
    for (int i = 0; i < n; i++)
    {
        tf->locvars[i].varname = nullptr;
        tf->locvars[i].startpc = tf->locvars[i].endpc = 0;
    }
    for (int i = 0; i < n; i++)
    {
        tf->locvars[i].varname = LoadString(S);
        tf->locvars[i].startpc = LoadInt(S);
        tf->locvars[i].endpc = LoadInt(S);
        if (tf->locvars[i].varname == nullptr)
            badcode(S);
    }
}

static void LoadLines(Loader& S, Proto* tf)
{
    int n = LoadCount(S, kChunkIntSize);
    tf->lineinfo = luaM_newvector(S.L, n, int);
    tf->nlineinfo = n;
    for (int i = 0; i < n; i++)
        tf->lineinfo[i] = LoadInt(S);
}

static void LoadConstants(Loader& S, Proto* tf)
{
    int n = LoadCount(S, kChunkSizeTSize);
    tf->kstr = luaM_newvector(S.L, n, TString*);
    for (int i = 0; i < n; i++)
        tf->kstr[i] = nullptr;
    // The count is set only once the slots are null, so it never covers unset pointers; the nested
    // functions below follow the same order.
    tf->nkstr = n;
    for (int i = 0; i < n; i++)
    {
        tf->kstr[i] = LoadString(S);
        if (tf->kstr[i] == nullptr)
            badcode(S);
    }
    n = LoadCount(S, kChunkNumberSize);
    tf->knum = luaM_newvector(S.L, n, Number);
    tf->nknum = n;
    for (int i = 0; i < n; i++)
        tf->knum[i] = LoadNumber(S);
    // A function record is at least this long: an empty source, five ints, a byte and
    // five empty counts.
    n = LoadCount(S, kChunkSizeTSize + 9 * kChunkIntSize + 1);
    tf->kproto = luaM_newvector(S.L, n, Proto*);
    for (int i = 0; i < n; i++)
        tf->kproto[i] = nullptr;
    tf->nkproto = n;
    for (int i = 0; i < n; i++)
        tf->kproto[i] = LoadFunction(S);
}

static Proto* LoadFunction(Loader& S)
{
    // Counts a level on entry and gives it back on return, so only nesting adds up and sibling
    // functions do not. The 201st level is refused. An error skips the decrement, which is
    // harmless because the Loader is abandoned with it.
    if (++S.depth > kMaxChunkNesting)
        badcode(S);
    Proto* tf = luaF_newproto(S.L);
    tf->source = LoadString(S);
    if (tf->source == nullptr)
        badcode(S);
    tf->lineDefined = LoadInt(S);
    int numparams = LoadInt(S);
    tf->is_vararg = static_cast<short>(ezgetc(S));
    int maxstack = LoadInt(S);
    // The limits are tested on the full ints, before the narrowing to short below: 65537 would
    // otherwise turn into 1 and pass.
    if (numparams < 0 || numparams > MAXPARAMS || maxstack < 0 || maxstack > MAXSTACK || tf->is_vararg > 1)
        badcode(S);
    tf->numparams = static_cast<short>(numparams);
    tf->maxstacksize = static_cast<short>(maxstack);
    LoadLocals(S, tf);
    LoadLines(S, tf);
    LoadConstants(S, tf);
    LoadCode(S, tf);
    // Comes after LoadCode, which sets the ncode passed here.
    luaF_protook(S.L, tf, tf->ncode);
    S.depth--;
    return tf;
}

static void TestSize(Loader& S, int s, const char* what)
{
    int r = ezgetc(S);
    if (r != s)
        luaO_verror(S.L, "virtual machine mismatch in `%.99s':\n  %.20s is %d but read %d", S.name, what, s,
                    r);
}

static void LoadHeader(Loader& S)
{
    const char* s = SIGNATURE;
    // The first signature byte was already consumed by luaU_undump. A mismatch ends the loop with
    // s still on the expected character, so a nonzero *s afterwards means failure.
    while (*s != 0 && ezgetc(S) == *s)
        ++s;
    if (*s != 0)
        luaO_verror(S.L, "bad signature in `%.99s'", S.name);
    // The high four bits are the major version and the low four the minor, so 0x40 prints as 4.0
    // and plain comparison orders versions correctly.
    int version = ezgetc(S);
    if (version > VERSION)
        luaO_verror(S.L, "`%.99s' too new:\n  read version %d.%d; expected at most %d.%d", S.name,
                    version >> 4, version & 0x0F, VERSION >> 4, VERSION & 0x0F);
    if (version < VERSION0)
        luaO_verror(S.L, "`%.99s' too old:\n  read version %d.%d; expected at least %d.%d", S.name,
                    version >> 4, version & 0x0F, VERSION0 >> 4, VERSION0 & 0x0F);
    S.swap = (ezgetc(S) != 1); // the reader is little-endian
    TestSize(S, kChunkIntSize, "sizeof(int)");
    TestSize(S, kChunkSizeTSize, "sizeof(size_t)");
    TestSize(S, kChunkInstructionSize, "sizeof(Instruction)");
    TestSize(S, SIZE_INSTRUCTION, "SIZE_INSTRUCTION");
    TestSize(S, SIZE_OP, "SIZE_OP");
    TestSize(S, SIZE_B, "SIZE_B");
    TestSize(S, kChunkNumberSize, "sizeof(Number)");
    // The first multi-byte value read, so it tries out the byte order as well as the number
    // format. Only the whole parts are compared, which tolerates a difference in the fraction.
    Number f = LoadNumber(S);
    if (!std::isfinite(f) || std::trunc(f) != std::trunc(TEST_NUMBER))
        luaO_verror(S.L, "unknown number format in `%.99s':\n  read %.16g; expected %.16g", S.name, f,
                    TEST_NUMBER);
}

Proto* luaU_undump(lua_State* L, ZIO* Z)
{
    const char* name = zname(Z);
    // A leading '@' is dropped from the name for error messages only.
    Loader S{L, Z, (*name == '@') ? name + 1 : name, false, 0};
    int c = zgetc(Z);
    if (c != ID_CHUNK)
        luaO_verror(L, "bad signature in `%.99s'", S.name);
    LoadHeader(S);
    Proto* tf = LoadFunction(S);
    // The input must end right after the main function; trailing bytes are an error.
    if (zgetc(Z) != EOZ)
        luaO_verror(L, "`%.99s' apparently contains more than one chunk", S.name);
    // Runs on the finished prototype, and a refusal gives the same error as a malformed record.
    if (!luaU_checkcode(tf, 0))
        badcode(S);
    return tf;
}
