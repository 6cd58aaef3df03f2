// A small writer of precompiled chunks, to feed the loader in tests and fuzz seeds.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <cstdint>
#include <string>

// Writes f in the precompiled format: 4-byte ints and sizes, 8-byte numbers, in the
// byte order asked for.
std::string WriteChunk(const Proto* f, bool bigEndian = false);

// Offsets into the header of a chunk.
inline constexpr size_t kChunkVersionOffset = 4;
inline constexpr size_t kChunkEndianOffset = 5;
inline constexpr size_t kChunkNumberSizeOffset = 12;
inline constexpr size_t kChunkTestNumberOffset = 13;
inline constexpr size_t kChunkHeaderSize = 21;
