#include "Core/VM/Lua/LuaMemoryPatch.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryExhaustion.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/Lua/ldo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <string>
#include <vector>

namespace
{
// The pools live from program start to exit, in this order, whatever states come and go.
// Each starts empty, with the block size its reservations use, and takes its name at its first
// reservation; a pool made with another size would refuse a first reservation that comes while
// blocks are already in use.
constexpr unsigned int BlockSize(size_t requestSize)
{
    return static_cast<unsigned int>(requestSize);
}
MemoryManager ourTStringPool(BlockSize(kTStringRequestSize), 0, std::string());
MemoryManager ourProtoPool(BlockSize(kProtoRequestSize), 0, std::string());
MemoryManager ourInstructionPool(BlockSize(kInstructionRequestSize), 0, std::string());
MemoryManager ourLocVarPool(BlockSize(kLocVarRequestSize), 0, std::string());
MemoryManager ourTStringPointerPool(BlockSize(kPointerRequestSize), 0, std::string());
MemoryManager ourNumberPool(BlockSize(kNumberRequestSize), 0, std::string());
MemoryManager ourProtoPointerPool(BlockSize(kPointerRequestSize), 0, std::string());
MemoryManager ourIntPool(BlockSize(kIntRequestSize), 0, std::string());

// Untracked allocations; no allocation path records any.
std::vector<void*> theMallocs;

// Block sizes are bounded as on the 32-bit original: the request plus its 4-byte owner
// word must stay below this.
constexpr uint64_t kLargestBlockWithHeader = 4294967292ull;
constexpr uint64_t kOwnerWordSize32 = 4;

std::string PoolName(unsigned int blockSize)
{
    return "SizeBasedMemoryManagement: " + std::to_string(blockSize);
}

int ReservePool(MemoryManager& pool, int n, unsigned int blockSize)
{
    if (n < 0)
        n = 0;
    return static_cast<int>(pool.Reserve(static_cast<unsigned int>(n), blockSize, PoolName(blockSize)));
}

bool TooBig(size_t size)
{
    return static_cast<uint64_t>(size) + kOwnerWordSize32 > kLargestBlockWithHeader;
}

void** HeaderOf(void* block)
{
    return static_cast<void**>(block) - 1;
}

MemoryManager* OwnerOf(void* block)
{
    return static_cast<MemoryManager*>(*HeaderOf(block));
}

// The pool for each request size up to the largest pooled one; null for the heap.
constexpr size_t kLargestPooledRequest =
    std::max({kTStringRequestSize, kProtoRequestSize, kInstructionRequestSize, kLocVarRequestSize,
              kNumberRequestSize, kClosureRequestSize, kTableRequestSize});

const std::array<MemoryManager*, kLargestPooledRequest + 1>& PoolsBySize()
{
    static const std::array<MemoryManager*, kLargestPooledRequest + 1> ourPools = []
    {
        std::array<MemoryManager*, kLargestPooledRequest + 1> pools{};
        pools[kClosureRequestSize] = &ourTStringPool;
        pools[kTableRequestSize] = &ourTStringPool;
        pools[kInstructionRequestSize] = &ourInstructionPool;
        pools[kNumberRequestSize] = &ourNumberPool;
        pools[kLocVarRequestSize] = &ourLocVarPool;
        pools[kProtoRequestSize] = &ourProtoPool;
        pools[kTStringRequestSize] = &ourTStringPool;
        return pools;
    }();
    return ourPools;
}

// In the engine, memory running out ends it (the handler names the script and line); a
// language state of the libraries' tests hears it as the language's memory error.
[[noreturn]] void OutOfMemory(lua_State* L)
{
    if (HasMemoryExhaustionHandler())
        MemoryRanOut();
    luaD_breakrun(L, LUA_ERRMEM);
}

// The last large string block given back, kept for the next large request. The C library
// maps a block of this size from the system and unmaps it when freed, so that the next one,
// a text one piece longer than the one just dropped, would fault in fresh pages all over
// again; resized from the spare block, it keeps the pages the spare had. A block past a few
// megabytes is freed as before: the C library then serves the requests below its size from
// its heap, as a large vector grown step by step wants.
constexpr size_t kLeastSpareBlock = 128 * 1024;
constexpr size_t kLargestSpareBlock = 4 * 1024 * 1024;
void* theSpareBlock = nullptr; // with its owner word
size_t theSpareSize = 0;       // what the block can hold, owner word included

#if defined(__GLIBC__)
// The spare block for a new request of bytes (owner word included), or null: one too small
// by more than half is freed, as its pages would not cover most of the request.
void* TakeSpare(size_t bytes)
{
    if (theSpareBlock == nullptr || bytes < kLeastSpareBlock)
        return nullptr;
    void* spare = theSpareBlock;
    size_t spareSize = theSpareSize;
    theSpareBlock = nullptr;
    theSpareSize = 0;
    if (spareSize >= bytes && spareSize / 2 <= bytes)
        return spare;
    if (spareSize >= bytes / 2 && spareSize < bytes)
    {
        void* grown = std::realloc(spare, bytes);
        if (grown != nullptr)
            return grown;
    }
    std::free(spare);
    return nullptr;
}

// Keeps a large heap block (its raw address) as the spare; true when it was kept.
bool KeepSpare(void* raw)
{
    size_t size = malloc_usable_size(raw);
    if (size < kLeastSpareBlock || size > kLargestSpareBlock)
        return false;
    std::free(theSpareBlock);
    theSpareBlock = raw;
    theSpareSize = size;
    return true;
}
#else
void* TakeSpare(size_t)
{
    return nullptr;
}
bool KeepSpare(void*)
{
    return false;
}
#endif

void* HeapResize(lua_State* L, void* block, size_t size)
{
    if (TooBig(size))
    {
        if (L)
            luaD_error(L, "memory allocation error: block too big");
        return nullptr;
    }
    void* raw = block ? HeaderOf(block) : nullptr;
    void* grown;
    if (raw != nullptr)
        grown = std::realloc(raw, size + kOwnerWordSize);
    else if ((grown = TakeSpare(size + kOwnerWordSize)) == nullptr)
        grown = std::malloc(size + kOwnerWordSize);
    if (!grown)
    {
        if (L)
            OutOfMemory(L);
        return nullptr;
    }
    void** header = static_cast<void**>(grown);
    *header = nullptr;
    return header + 1;
}

void Release(void* block)
{
    if (block)
        ourIntPool.Free(block); // any pool: the owner word picks the right one
}

void* PoolAlloc(lua_State* L, MemoryManager* pool)
{
    try
    {
        // The pool's full block, whatever was asked, so that a block made before the pool's
        // first reservation can still be copied whole when it moves to the heap.
        return pool->Alloc(pool->GetBlockSize());
    }
    catch (const std::bad_alloc&)
    {
        if (L)
            OutOfMemory(L);
        return nullptr;
    }
}
} // namespace

MemoryManager* LuaMemoryPoolFor(size_t size)
{
    return size <= kLargestPooledRequest ? PoolsBySize()[size] : nullptr;
}

void* LuaMemoryPatchRealloc(lua_State* L, void* block, size_t size)
{
    if (size == 0)
    {
        Release(block);
        return nullptr;
    }
    if (block == nullptr)
    {
        if (MemoryManager* pool = LuaMemoryPoolFor(size))
            return PoolAlloc(L, pool);
        return HeapResize(L, nullptr, size);
    }
    MemoryManager* owner = OwnerOf(block);
    if (owner == nullptr)
        return HeapResize(L, block, size);
    // A pool block never grows in place: it moves to the heap.
    void* moved = HeapResize(L, nullptr, size);
    if (moved == nullptr)
        return nullptr;
    size_t keep = owner->GetBlockSize();
    std::memcpy(moved, block, size < keep ? size : keep);
    owner->Free(block);
    return moved;
}

void LuaMemoryPatchReleaseSized(void* block, size_t size)
{
    if (block != nullptr && size + kOwnerWordSize >= kLeastSpareBlock && OwnerOf(block) == nullptr &&
        KeepSpare(HeaderOf(block)))
        return;
    Release(block);
}

void* LuaMemoryPatchReallocVector(lua_State* L, void* block, size_t size)
{
    if (size == 0)
    {
        Release(block);
        return nullptr;
    }
    if (block != nullptr && OwnerOf(block) != nullptr)
        return LuaMemoryPatchRealloc(L, block, size);
    return HeapResize(L, block, size);
}

void LuaMemoryPatchCheckLeaks()
{
    RELEASE_ASSERT(theMallocs.empty());
}

int TStringMemoryManagement::Reserve(int n)
{
    return ReservePool(ourTStringPool, n, static_cast<unsigned int>(kTStringRequestSize));
}

int TStringMemoryManagement::ReserveOnDemand(int n)
{
    return static_cast<int>(ourTStringPool.ReserveOnDemand(
        static_cast<unsigned int>(std::max(n, 0)), static_cast<unsigned int>(kTStringRequestSize),
        PoolName(static_cast<unsigned int>(kTStringRequestSize))));
}

int ProtoMemoryManagement::Reserve(int n)
{
    return ReservePool(ourProtoPool, n, static_cast<unsigned int>(kProtoRequestSize));
}

int InstructionMemoryManagement::Reserve(int n)
{
    return ReservePool(ourInstructionPool, n, static_cast<unsigned int>(kInstructionRequestSize));
}

int LocVarMemoryManagement::Reserve(int n)
{
    return ReservePool(ourLocVarPool, n, static_cast<unsigned int>(kLocVarRequestSize));
}

int TStringPointerMemoryManagement::Reserve(int n)
{
    return ReservePool(ourTStringPointerPool, n, static_cast<unsigned int>(kPointerRequestSize));
}

int NumberMemoryManagement::Reserve(int n)
{
    return ReservePool(ourNumberPool, n, static_cast<unsigned int>(kNumberRequestSize));
}

int ProtoPointerMemoryManagement::Reserve(int n)
{
    return ReservePool(ourProtoPointerPool, n, static_cast<unsigned int>(kPointerRequestSize));
}

int IntMemoryManagement::Reserve(int n)
{
    return ReservePool(ourIntPool, n, static_cast<unsigned int>(kIntRequestSize));
}
