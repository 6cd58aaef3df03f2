// Neurons and their functions come from slots laid out in creation order, so that what one
// creature's step reads lies together whatever the heap hands out between them.
#include "Support/AddressSanitizer.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/NeuralMemory.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The address sanitizer's build takes every slot from the heap, so that it sees each one.
constexpr bool kSlotsFromTheHeap = Testing::kAddressSanitizer;

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

TEST(NeuralMemory, NeuronsOfACreatureLieTogether)
{
    if (kSlotsFromTheHeap)
        GTEST_SKIP() << "under AddressSanitizer every object comes from the heap";
    // The lists a creature's dendrites grow between its neurons take nothing from the slots.
    std::vector<std::unique_ptr<Neuron>> neurons;
    std::vector<std::vector<double>> lists;
    for (int i = 0; i < 50; i++)
    {
        neurons.push_back(
            std::make_unique<Neuron>(new AccumulatorFunctionSum, new TransferFunctionSine, true));
        lists.emplace_back(64, 0.0);
    }
    std::uintptr_t first = Address(neurons.front().get());
    std::uintptr_t last = Address(neurons.back().get());
    const std::size_t perNeuron =
        sizeof(Neuron) + sizeof(AccumulatorFunctionSum) + sizeof(TransferFunctionSine);
    EXPECT_LT(last - first, 50 * (perNeuron + 64 + 2 * 16)) << "neurons and functions side by side";
    // What a step reads of a neuron, at its start, lies in one cache line.
    for (const auto& neuron : neurons)
        EXPECT_EQ(Address(neuron.get()) % 64, 0u);
}

TEST(NeuralMemory, SlotsAreReusedLastFreedFirstBySize)
{
    if (kSlotsFromTheHeap)
        GTEST_SKIP() << "under AddressSanitizer every object comes from the heap";
    struct Case
    {
        std::size_t size;
        std::size_t sameSlot;  // a size that shares the slot
        std::size_t otherSlot; // a size that does not
    };
    const Case cases[] = {{24, 32, 48}, {100, 112, 120}, {512, 500, 400}};
    for (const Case& c : cases)
    {
        void* a = TakeNeuralSlot(c.size);
        void* b = TakeNeuralSlot(c.size);
        GiveNeuralSlot(a, c.size);
        GiveNeuralSlot(b, c.size);
        void* other = TakeNeuralSlot(c.otherSlot);
        EXPECT_NE(other, a) << c.size;
        EXPECT_NE(other, b) << c.size;
        EXPECT_EQ(TakeNeuralSlot(c.sameSlot), b) << c.size;
        EXPECT_EQ(TakeNeuralSlot(c.size), a) << c.size;
        GiveNeuralSlot(other, c.otherSlot);
        GiveNeuralSlot(a, c.size);
        GiveNeuralSlot(b, c.sameSlot);
    }
}

TEST(NeuralMemory, LargeObjectsComeFromTheHeap)
{
    // Past the largest slot: the heap's own block, given back to it.
    for (std::size_t size : {513, 4096, 1 << 20})
    {
        auto* block = static_cast<unsigned char*>(TakeNeuralSlot(size));
        ASSERT_NE(block, nullptr);
        block[0] = 1;
        block[size - 1] = 2;
        GiveNeuralSlot(block, size);
    }
    GiveNeuralSlot(nullptr, 16);
}
} // namespace
