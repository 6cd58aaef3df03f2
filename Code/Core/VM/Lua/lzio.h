// Buffered input streams for the compiler and the chunk loader.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr int EOZ = -1;
// Bytes read per fill of a file stream.
inline constexpr size_t ZBSIZE = 256;

struct ZIO
{
    size_t n;               // bytes still unread in the buffer
    const unsigned char* p; // current position in the buffer
    int (*filbuf)(ZIO* z);
    void* u; // data of the fill function
    const char* name;
    unsigned char buffer[ZBSIZE];
};

inline int zgetc(ZIO* z)
{
    if (z->n > 0)
    {
        z->n--;
        return *(z->p++);
    }
    return z->filbuf(z);
}

inline const char* zname(const ZIO* z)
{
    return z->name;
}

// A stream over memory; its n is the whole of the remaining input.
void luaZ_mopen(ZIO* z, const char* b, size_t size, const char* name);
void luaZ_Fopen(ZIO* z, FILE* f, const char* name);
// Reads n bytes; returns how many were missing.
size_t luaZ_read(ZIO* z, void* b, size_t n);
