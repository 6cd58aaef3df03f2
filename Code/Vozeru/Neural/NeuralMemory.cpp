#include "Vozeru/Neural/NeuralMemory.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WENDAX_NEURAL_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENDAX_NEURAL_HEAP 1
#endif
#endif

#ifndef WENDAX_NEURAL_HEAP
namespace
{
constexpr std::size_t kGranule = 16; // every slot is aligned to this, as the heap's blocks are
constexpr std::size_t kLargestSlot = 512;
constexpr std::size_t kBlockSize = 256 * 1024;
// Slots of this size or more (neurons) start on a cache line, blocks being aligned to one.
constexpr std::size_t kLine = 64;
constexpr std::size_t kLineAlignedSlot = 2 * kLine;

struct FreeSlot
{
    FreeSlot* next;
};

class SlotStore
{
public:
    void* Take(std::size_t size)
    {
        const std::size_t rounded = Round(size);
        FreeSlot*& list = myFree[rounded / kGranule];
        if (list)
        {
            FreeSlot* slot = list;
            list = slot->next;
            return slot;
        }
        if (rounded >= kLineAlignedSlot)
        {
            const std::size_t skip = (kLine - reinterpret_cast<std::uintptr_t>(myNext) % kLine) % kLine;
            if (skip + rounded <= myRoom)
            {
                myNext += skip;
                myRoom -= skip;
            }
            else
                myRoom = 0;
        }
        if (rounded > myRoom)
        {
            auto* block = static_cast<std::byte*>(std::aligned_alloc(kLine, kBlockSize));
            if (!block)
                throw std::bad_alloc();
            myBlocks.emplace_back(block);
            myNext = block;
            myRoom = kBlockSize;
        }
        void* slot = myNext;
        myNext += rounded;
        myRoom -= rounded;
        return slot;
    }

    void Give(void* slot, std::size_t size)
    {
        FreeSlot*& list = myFree[Round(size) / kGranule];
        list = new (slot) FreeSlot{list};
    }

    static bool Serves(std::size_t size) { return size <= kLargestSlot; }

private:
    static std::size_t Round(std::size_t size)
    {
        return size == 0 ? kGranule : (size + kGranule - 1) / kGranule * kGranule;
    }

    FreeSlot* myFree[kLargestSlot / kGranule + 1] = {};
    struct FreeBlock
    {
        void operator()(std::byte* block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<std::byte[], FreeBlock>> myBlocks;
    std::byte* myNext = nullptr;
    std::size_t myRoom = 0;
};

// Never destroyed, so that a neuron that outlives the other statics can still give its slot.
SlotStore& Store()
{
    static SlotStore* ourStore = new SlotStore;
    return *ourStore;
}
} // namespace
#endif

// Under AddressSanitizer every object comes from the heap, so that the sanitizer still
// sees each one's bounds and lifetime.
void* TakeNeuralSlot(std::size_t size)
{
#ifdef WENDAX_NEURAL_HEAP
    return ::operator new(size);
#else
    return SlotStore::Serves(size) ? Store().Take(size) : ::operator new(size);
#endif
}

void GiveNeuralSlot(void* slot, std::size_t size)
{
    if (!slot)
        return;
#ifdef WENDAX_NEURAL_HEAP
    ::operator delete(slot);
#else
    if (SlotStore::Serves(size))
        Store().Give(slot, size);
    else
        ::operator delete(slot);
#endif
    (void)size;
}
