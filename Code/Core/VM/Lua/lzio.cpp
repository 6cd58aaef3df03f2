/*
 * Feeds one reader from two sources: a block of memory, which has nothing behind it once used up,
 * and a C file, refilled through the stream's own buffer.
 */
#include "Core/VM/Lua/lzio.h"

#include <cstring>

static int zmfilbuf(ZIO*)
{
    return EOZ;
}

void luaZ_mopen(ZIO* z, const char* b, size_t size, const char* name)
{
    z->n = size;
    z->p = reinterpret_cast<const unsigned char*>(b);
    z->filbuf = zmfilbuf;
    z->u = nullptr;
    z->name = name;
}

static int zFfilbuf(ZIO* z)
{
    size_t n = std::fread(z->buffer, 1, ZBSIZE, static_cast<FILE*>(z->u));
    if (n == 0)
        return EOZ;
    // The fill hands out the first byte itself, so 256 bytes read leave n at 255 and p one past
    // the start.
    z->n = n - 1;
    z->p = z->buffer;
    return *(z->p++);
}

void luaZ_Fopen(ZIO* z, FILE* f, const char* name)
{
    z->n = 0;
    z->p = z->buffer;
    z->filbuf = zFfilbuf;
    z->u = f;
    z->name = name;
}

size_t luaZ_read(ZIO* z, void* b, size_t n)
{
    unsigned char* out = static_cast<unsigned char*>(b);
    while (n)
    {
        if (z->n == 0)
        {
            int c = z->filbuf(z);
            if (c == EOZ)
                return n;
            z->n++; // put the character back
            z->p--;
        }
        // A request for 300 bytes from a fresh file takes 256 here, then 44 after the next fill.
        size_t m = (n <= z->n) ? n : z->n;
        std::memcpy(out, z->p, m);
        z->n -= m;
        z->p += m;
        out += m;
        n -= m;
    }
    return 0;
}
