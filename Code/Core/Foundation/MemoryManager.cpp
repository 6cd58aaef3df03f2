/*
 * Hands out heap blocks with an owner word just in front of the address the caller sees, and keeps
 * returned ones on a linked list threaded through the blocks' own memory. The free room counts the
 * places still open on that list: it falls when a block joins and rises when one leaves. Freeing
 * follows the owner word, so the pool it is called on does not matter.
 */
#include "Core/Foundation/MemoryManager.h"

#include "Core/Foundation/MemoryExhaustion.h"
#include "Core/Foundation/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <new>

long long MemoryManager::ourTotalBytes = 0;

namespace
{
MemoryManager*& OwnerOf(void* block)
{
    return *reinterpret_cast<MemoryManager**>(static_cast<char*>(block) - kOwnerWordSize);
}

void*& NextFree(void* block)
{
    return *static_cast<void**>(block);
}

void ReleaseToSystem(void* block)
{
    // The system heap knows the block by its allocation address, one owner word earlier.
    std::free(static_cast<char*>(block) - kOwnerWordSize);
}
} // namespace

MemoryManager::MemoryManager(unsigned int blockSize, unsigned int count, const std::string& name)
    : myBlockSize(blockSize), myName(name)
{
    Reserve(count, 0, std::string());
}

MemoryManager::~MemoryManager()
{
    Clear();
}

void* MemoryManager::NewBlock(std::size_t size)
{
    // A free-list block must be able to hold the next-free link, whatever was asked.
    size = std::max({size, static_cast<std::size_t>(myBlockSize), sizeof(void*)});
    void* allocation = std::malloc(kOwnerWordSize + size);
    if (!allocation)
        MemoryRanOut();
    void* block = static_cast<char*>(allocation) + kOwnerWordSize;
    OwnerOf(block) = this;
    return block;
}

void* MemoryManager::AllocUnowned(std::size_t size)
{
    void* allocation = std::malloc(kOwnerWordSize + std::max(size, sizeof(void*)));
    if (!allocation)
        MemoryRanOut();
    void* block = static_cast<char*>(allocation) + kOwnerWordSize;
    OwnerOf(block) = nullptr;
    return block;
}

long long MemoryManager::GetAccountedBytes() const
{
    return static_cast<long long>(myBlockSize + kAccountedOwnerWordBytes) * myReserveCount;
}

void MemoryManager::ReleaseFreeList()
{
    while (myFreeList)
    {
        void* block = myFreeList;
        // The link lies inside the block, so it must be read before the block is released.
        myFreeList = NextFree(block);
        ReleaseToSystem(block);
    }
}

unsigned int MemoryManager::Reserve(unsigned int count, unsigned int blockSize, const std::string& name)
{
    return SetReserve(count, blockSize, name, true);
}

unsigned int MemoryManager::ReserveOnDemand(unsigned int count, unsigned int blockSize,
                                            const std::string& name)
{
    return SetReserve(count, blockSize, name, false);
}

unsigned int MemoryManager::SetReserve(unsigned int count, unsigned int blockSize, const std::string& name,
                                       bool ahead)
{
    // A call with the current count changes nothing, not even the block size or name.
    if (count == myReserveCount)
        return myReserveCount;

    unsigned int toAdd;
    if (myInUse != 0)
    {
        if (count <= myReserveCount)
            return myReserveCount;
        if (blockSize != 0 && blockSize != myBlockSize)
            return myReserveCount;
        toAdd = count - myReserveCount;
        // The old share of the total is computed from the current count and block size, so it must
        // come off before either changes; the new share is added below.
        ourTotalBytes -= GetAccountedBytes();
    }
    else
    {
        ReleaseFreeList();
        ourTotalBytes -= GetAccountedBytes();
        myFreeRoom = 0;
        myReserveCount = 0;
        if (blockSize != 0)
            myBlockSize = blockSize;
        if (!name.empty())
            myName = name;
        toAdd = count;
    }

    // Reserving 10 blocks in an idle pool sets the room to 10. Taken ahead, the loop fills the
    // list and brings it back to 0; on demand, it stays 10 for blocks given back later.
    myFreeRoom += toAdd;
    myReserveCount = count;
    for (unsigned int i = 0; ahead && i < toAdd; ++i)
    {
        void* block = NewBlock(myBlockSize);
        NextFree(block) = myFreeList;
        myFreeList = block;
        --myFreeRoom;
    }
    ourTotalBytes += GetAccountedBytes();

    std::string line = "Memory managed reservation for type " + myName + ": " +
                       std::to_string(myReserveCount) + " types, " +
                       std::to_string(static_cast<int>(GetAccountedBytes())) + " bytes\n";
    // Every start reserves a few dozen pools; their lines are for whoever asks for debug lines.
    TraceText(GetDebugChannels(), line.c_str());
    return myReserveCount;
}

void* MemoryManager::Alloc(unsigned int size)
{
    ++myInUse;
    if (myFreeList)
    {
        void* block = myFreeList;
        myFreeList = NextFree(block);
        ++myFreeRoom;
        return block;
    }
    return NewBlock(size);
}

void MemoryManager::Free(void* block)
{
    if (!block)
        return;
    MemoryManager* owner = OwnerOf(block);
    if (!owner)
    {
        ReleaseToSystem(block);
        return;
    }
    --owner->myInUse;
    // With 2 blocks reserved ahead and 3 handed out, the first two leave the list and raise the
    // room to 2, while the third comes from the heap. The first two given back refill the list;
    // the last finds no room and goes to the system.
    if (owner->myFreeRoom > 0)
    {
        NextFree(block) = owner->myFreeList;
        owner->myFreeList = block;
        --owner->myFreeRoom;
    }
    else
    {
        ReleaseToSystem(block);
    }
}

void MemoryManager::Clear()
{
    ReleaseFreeList();
    // Must precede zeroing the count, from which the amount is computed.
    ourTotalBytes -= GetAccountedBytes();
    myFreeRoom = 0;
    myInUse = 0;
    myReserveCount = 0;
}
