#include "LargeBlocks.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace
{
// The sanitizer's own allocator serves blocks up to this size from memory it keeps.
constexpr std::size_t kLargeBlock = 128 * 1024;
// A kept block is handed out for a request of at least this share of its size (a half), so that
// a small request does not take a 16 MiB block another input will want.
constexpr std::size_t kLeastShare = 2;
constexpr int kKeptBlocks = 16;
// What all kept blocks may hold together, well within the fuzzers' memory limit.
constexpr std::size_t kKeptBytes = 256u << 20;
// The sanitizer clears a shadow region of 64 KiB or more by mapping fresh pages over it, which
// costs the faults this is here to spare; a block is unpoisoned in pieces whose shadow is smaller.
constexpr std::size_t kUnpoisonPiece = 256 * 1024;

struct Kept
{
    void* myBlock = nullptr;
    std::size_t mySize = 0;
};

// Plain arrays: new and delete may not allocate.
struct Shelf
{
    Kept myBlocks[kKeptBlocks];
    int myCount = 0;
};

std::mutex& Lock()
{
    static std::mutex ourLock;
    return ourLock;
}

Shelf ourReady;   // deleted in earlier inputs: handed out again
Shelf ourResting; // deleted in this input
std::size_t ourKeptBytes = 0;

bool Holds(const Shelf& shelf, const void* block)
{
    for (int i = 0; i < shelf.myCount; i++)
        if (shelf.myBlocks[i].myBlock == block)
            return true;
    return false;
}

void Unpoison(void* block, std::size_t size)
{
    auto* bytes = static_cast<char*>(block);
    for (std::size_t done = 0; done < size; done += kUnpoisonPiece)
        __asan_unpoison_memory_region(bytes + done,
                                      size - done < kUnpoisonPiece ? size - done : kUnpoisonPiece);
}

// A kept block for the request, or null.
void* TakeKept(std::size_t size)
{
    std::lock_guard<std::mutex> hold(Lock());
    int best = -1;
    for (int i = 0; i < ourReady.myCount; i++)
    {
        const Kept& kept = ourReady.myBlocks[i];
        if (kept.mySize >= size && kept.mySize / kLeastShare <= size &&
            (best < 0 || kept.mySize < ourReady.myBlocks[best].mySize))
            best = i;
    }
    if (best < 0)
        return nullptr;
    void* block = ourReady.myBlocks[best].myBlock;
    ourKeptBytes -= ourReady.myBlocks[best].mySize;
    ourReady.myBlocks[best] = ourReady.myBlocks[--ourReady.myCount];
    return block;
}

void* Allocate(std::size_t size)
{
    if (size >= kLargeBlock)
    {
        if (void* block = TakeKept(size))
        {
            Unpoison(block, size);
            return block;
        }
    }
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    for (;;)
    {
        if (void* block = Allocate(size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void Release(void* block)
{
    if (!block)
        return;
    // What the sanitizer did not hand out it reports as free reports it.
    if (!__sanitizer_get_ownership(block))
    {
        std::free(block);
        return;
    }
    const std::size_t size = __sanitizer_get_allocated_size(block);
    if (size < kLargeBlock)
    {
        std::free(block);
        return;
    }
    void* dropped = nullptr;
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (Holds(ourResting, block) || Holds(ourReady, block))
        {
            std::fprintf(stderr, "ERROR: a large block at %p is deleted twice\n", block);
            __sanitizer_print_stack_trace();
            std::abort();
        }
        if (ourResting.myCount == kKeptBlocks || ourKeptBytes + size > kKeptBytes)
            dropped = block;
        else
        {
            __asan_poison_memory_region(block, size);
            ourResting.myBlocks[ourResting.myCount++] = {block, size};
            ourKeptBytes += size;
        }
    }
    if (dropped)
        std::free(dropped);
}
} // namespace

namespace FuzzLargeBlocks
{
void BeginInput()
{
    Kept dropped[kKeptBlocks];
    int droppedCount = 0;
    {
        std::lock_guard<std::mutex> hold(Lock());
        for (int i = 0; i < ourResting.myCount; i++)
        {
            if (ourReady.myCount == kKeptBlocks)
            {
                dropped[droppedCount++] = ourResting.myBlocks[i];
                ourKeptBytes -= ourResting.myBlocks[i].mySize;
            }
            else
                ourReady.myBlocks[ourReady.myCount++] = ourResting.myBlocks[i];
        }
        ourResting.myCount = 0;
    }
    for (int i = 0; i < droppedCount; i++)
        std::free(dropped[i].myBlock);
}
} // namespace FuzzLargeBlocks

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete(void* block) noexcept
{
    Release(block);
}

void operator delete[](void* block) noexcept
{
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}
