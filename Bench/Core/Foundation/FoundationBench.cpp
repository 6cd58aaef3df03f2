// Pools against the general heap, and tag matching, at the sizes the engine uses.
#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr unsigned int kBlockSize = 192; // about an agent's size

void BM_PoolAllocFree(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    // The pool is built outside the timed loop with batch as its second argument, so its
    // construction is not part of the figures.
    MemoryManager pool(kBlockSize, batch, "Bench");
    std::vector<void*> blocks(batch);
    for (auto _ : state)
    {
        // The whole batch is taken before any block goes back, so up to batch blocks are out at
        // once instead of one block being reused over and over.
        for (int i = 0; i < batch; ++i)
            blocks[i] = pool.Alloc(kBlockSize);
        benchmark::DoNotOptimize(blocks.data());
        for (int i = 0; i < batch; ++i)
            pool.Free(blocks[i]);
    }
    // An item is one allocation with its free: 1,000 iterations at batch 16 count as 16,000 items.
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(1024);

void BM_NewDelete(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    std::vector<char*> blocks(batch);
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            blocks[i] = new char[kBlockSize];
        benchmark::DoNotOptimize(blocks.data());
        for (int i = 0; i < batch; ++i)
            delete[] blocks[i];
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_NewDelete)->Arg(16)->Arg(1024);

AttributeCollection MakeTags(int count, int offset)
{
    AttributeCollection tags;
    for (int i = 0; i < count; ++i)
        tags += "tag" + std::to_string(i + offset);
    return tags;
}

void BM_AttributeMatch(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    AttributeCollection self = MakeTags(size, 0);
    // Half of self's tags, plus one that self lacks: at size 8 self holds tag0 to tag7 and other
    // tag4 to tag8, so four are shared and tag8 is not.
    AttributeCollection other = MakeTags(size / 2 + 1, size / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(self.Match(other, mode));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AttributeMatch)->ArgsProduct({{2, 8, 64}, {1, 2, 3, 4}});
} // namespace
