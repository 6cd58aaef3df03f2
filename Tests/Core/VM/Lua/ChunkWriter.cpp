/*
 * Serializes a compiled function into the bytes of a precompiled chunk. WriteChunk emits a 21-byte
 * header, then Function writes the main prototype and recurses into nested ones, all appending to
 * one string that Take moves out. Code words come last in each function, so the main code can be
 * found by counting back from the end.
 */
#include "ChunkWriter.h"

#include <cstring>

namespace
{
class Writer
{
public:
    explicit Writer(bool bigEndian) : myBigEndian(bigEndian) {}

    void Byte(int b) { myOut += static_cast<char>(b); }

    void Raw(const void* p, size_t n)
    {
        const char* bytes = static_cast<const char*>(p);
        // Values arrive in host order, so reversing them gives big-endian only on a little-endian
        // host.
        if (myBigEndian)
            for (size_t i = n; i > 0; i--)
                myOut += bytes[i - 1];
        else
            myOut.append(bytes, n);
    }

    void Int(int32_t v) { Raw(&v, 4); }
    void Number(double v) { Raw(&v, 8); }

    void String(const TString* s)
    {
        if (!s)
        {
            Int(0);
            return;
        }
        // The length counts the terminator: "add" is stored as 4 and four bytes, leaving 0 for a
        // null string.
        Int(static_cast<int32_t>(s->len + 1));
        myOut.append(s->str, s->len + 1);
    }

    void Function(const Proto* f)
    {
        String(f->source);
        Int(f->lineDefined);
        Int(f->numparams);
        Byte(f->is_vararg);
        Int(f->maxstacksize);
        Int(f->nlocvars);
        for (int i = 0; i < f->nlocvars; i++)
        {
            String(f->locvars[i].varname);
            Int(f->locvars[i].startpc);
            Int(f->locvars[i].endpc);
        }
        Int(f->nlineinfo);
        for (int i = 0; i < f->nlineinfo; i++)
            Int(f->lineinfo[i]);
        Int(f->nkstr);
        for (int i = 0; i < f->nkstr; i++)
            String(f->kstr[i]);
        Int(f->nknum);
        for (int i = 0; i < f->nknum; i++)
            Number(f->knum[i]);
        Int(f->nkproto);
        for (int i = 0; i < f->nkproto; i++)
            Function(f->kproto[i]);
        Int(f->ncode);
        for (int i = 0; i < f->ncode; i++)
            Int(static_cast<int32_t>(f->code[i]));
    }

    std::string Take() { return std::move(myOut); }

private:
    bool myBigEndian;
    std::string myOut;
};
} // namespace

std::string WriteChunk(const Proto* f, bool bigEndian)
{
    Writer w(bigEndian);
    w.Byte(27);
    // One letter per call, because Raw would reverse a longer run in big-endian output.
    w.Raw("L", 1);
    w.Raw("u", 1);
    w.Raw("a", 1);
    w.Byte(0x40);
    w.Byte(bigEndian ? 0 : 1);
    for (int size : {4, 4, 4, 32, 6, 9, 8})
        w.Byte(size);
    w.Number(314159265.358979);
    w.Function(f);
    return w.Take();
}
