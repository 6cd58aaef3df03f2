// Fixed-block pools for objects made and destroyed in large numbers. Every block carries
// the pool that made it in an owner word in front of it, so a block given back through
// any pool reaches its own. Returned blocks stay on a free list up to the reserved count.
#pragma once

#include "Core/Foundation/GCObject.h"

#include <cstddef>
#include <string>

// The byte count of one owner word as the pools account for it in their totals and trace
// lines. The word itself is pointer-sized (kOwnerWordSize); the accounted figure keeps the
// reports comparable across builds.
inline constexpr unsigned int kAccountedOwnerWordBytes = 4;
inline constexpr std::size_t kOwnerWordSize = sizeof(void*);

class MemoryManager : public GCObject
{
public:
    MemoryManager(unsigned int blockSize, unsigned int count, const std::string& name);
    ~MemoryManager() override;
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // Sets the number of reserved blocks; returns the number reserved after the call. A
    // pool with blocks in use never shrinks and never changes its block size.
    unsigned int Reserve(unsigned int count, unsigned int blockSize, const std::string& name);
    // Reserve's rules and figures, but no block is taken ahead: the reserved count bounds the
    // blocks kept on the free list as they are given back, for a program that cannot tell how
    // many it will use.
    unsigned int ReserveOnDemand(unsigned int count, unsigned int blockSize, const std::string& name);
    // A block of at least the pool's block size (size is never above it).
    void* Alloc(unsigned int size);
    // Returns a block to the pool that owns it; null is ignored.
    void Free(void* block);
    // Releases every free block and forgets the reservation.
    void Clear();

    unsigned int GetBlockSize() const { return myBlockSize; }
    unsigned int GetInUse() const { return myInUse; }
    unsigned int GetReserveCount() const { return myReserveCount; }
    unsigned int GetFreeRoom() const { return myFreeRoom; }
    const std::string& GetName() const { return myName; }

    // A block with a null owner word, which Free gives straight back to the system heap.
    static void* AllocUnowned(std::size_t size);

    // Over all pools: (block size + accounted owner word) x reserved count.
    static long long ourTotalBytes;

private:
    unsigned int SetReserve(unsigned int count, unsigned int blockSize, const std::string& name, bool ahead);
    void ReleaseFreeList();
    void* NewBlock(std::size_t size);
    long long GetAccountedBytes() const;

    unsigned int myFreeRoom = 0;
    unsigned int myBlockSize;
    unsigned int myInUse = 0;
    unsigned int myReserveCount = 0;
    std::string myName;
    void* myFreeList = nullptr;
};
