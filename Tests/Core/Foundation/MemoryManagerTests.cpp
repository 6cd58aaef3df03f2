/*
 * Checks the bookkeeping of block pools: how many blocks are reserved, in use and kept on the free
 * list, and when a block comes from or returns to the heap. A pool serves requests from its free
 * list first and takes fresh heap blocks after that; a returned block is kept while the
 * reservation has room. MemoryManager::ourTotalBytes is shared by all pools, so tests compare it
 * with a value taken beforehand. Reservations also announce themselves through the trace, where a
 * recording sink picks them up.
 */
#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct RecordingSink : TraceInterface
{
    void Trace(const AttributeCollection&, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};
} // namespace

TEST(MemoryManagerTest, ReservedBlocksAreHandedOutThenFreshOnes)
{
    // Made before the pool, because the pool's constructor already traces its reservation.
    RecordingSink sink;
    long long totalBefore = MemoryManager::ourTotalBytes;
    MemoryManager pool(200, 5, "Agent");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "Memory managed reservation for type Agent: 5 types, 1020 bytes\n");
    // Each block is accounted with 4 bytes beyond its size: 5 * (200 + 4) = 1020.
    EXPECT_EQ(MemoryManager::ourTotalBytes - totalBefore, 1020);
    // Free room is the number of blocks the free list could still take back; all five are on it
    // already.
    EXPECT_EQ(pool.GetFreeRoom(), 0u);

    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(pool.Alloc(200));
    // The sixth block, fresh from the heap, counts as in use like the others.
    EXPECT_EQ(pool.GetInUse(), 6u);
    EXPECT_EQ(pool.GetFreeRoom(), 5u);
    for (void* block : blocks)
        pool.Free(block);
    EXPECT_EQ(pool.GetInUse(), 0u);
    EXPECT_EQ(pool.GetFreeRoom(), 0u) << "five kept on the free list, the sixth went back to the heap";
}

TEST(MemoryManagerTest, ReserveRulesWithBlocksInUse)
{
    MemoryManager pool(32, 5, "Message");
    void* a = pool.Alloc(32);
    void* b = pool.Alloc(32);
    // Made after the pool, so it sees only what the Reserve calls below trace.
    RecordingSink sink;

    EXPECT_EQ(pool.Reserve(3, 0, ""), 5u) << "a pool in use never shrinks";
    // The whole request is refused, not just the new size: the count stays at 5 rather than
    // growing to 8.
    EXPECT_EQ(pool.Reserve(8, 64, ""), 5u) << "nor changes its block size";
    EXPECT_EQ(pool.Reserve(5, 0, ""), 5u);
    EXPECT_TRUE(sink.lines.empty()) << "an unchanged reservation traces nothing";

    EXPECT_EQ(pool.Reserve(8, 0, ""), 8u);
    EXPECT_EQ(pool.GetInUse(), 2u);
    EXPECT_EQ(pool.GetFreeRoom(), 2u) << "3 free blocks + 3 added = 6 of 8 reserved";
    pool.Free(a);
    pool.Free(b);
    // The two returned blocks fill the last places: 6 + 2 = 8.
    EXPECT_EQ(pool.GetFreeRoom(), 0u);
}

TEST(MemoryManagerTest, AReservationOnDemandKeepsBlocksOnlyAsTheyComeBack)
{
    RecordingSink sink;
    long long totalBefore = MemoryManager::ourTotalBytes;
    MemoryManager pool(40, 0, std::string());
    EXPECT_EQ(pool.ReserveOnDemand(3, 40, "Strings"), 3u);
    ASSERT_EQ(sink.lines.size(), 1u);
    // 3 * (40 + 4) = 132. This is the only line, so the pool made with no blocks traced nothing.
    EXPECT_EQ(sink.lines[0], "Memory managed reservation for type Strings: 3 types, 132 bytes\n");
    EXPECT_EQ(MemoryManager::ourTotalBytes - totalBefore, 132) << "accounted as any reservation";
    EXPECT_EQ(pool.GetFreeRoom(), 3u) << "room for three, none taken ahead";

    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Alloc(40));
    for (void* block : blocks)
        pool.Free(block);
    EXPECT_EQ(pool.GetInUse(), 0u);
    EXPECT_EQ(pool.GetFreeRoom(), 0u) << "three kept, the fourth went back to the heap";
    // The kept blocks serve the next requests, the last given back first.
    void* again = pool.Alloc(40);
    // Blocks 0, 1 and 2 were kept in that order and block 3 found no room, so the last one kept is
    // blocks[2].
    EXPECT_EQ(again, blocks[2]);
    EXPECT_EQ(pool.GetFreeRoom(), 1u);
    // With a block in use, the reservation only grows, and still takes nothing ahead.
    EXPECT_EQ(pool.ReserveOnDemand(2, 0, ""), 3u);
    EXPECT_EQ(pool.ReserveOnDemand(5, 0, ""), 5u);
    EXPECT_EQ(pool.GetFreeRoom(), 3u) << "two kept + room for three more";
    pool.Free(again);
    // The returned block joins the two still kept, and 5 - 3 leaves room for two.
    EXPECT_EQ(pool.GetFreeRoom(), 2u) << "three kept of five";
}

TEST(MemoryManagerTest, ReservingZeroReleasesEverything)
{
    long long totalBefore = MemoryManager::ourTotalBytes;
    MemoryManager pool(16, 4, "Handle");
    // Nothing is in use, so this pool may shrink, unlike one with blocks handed out.
    EXPECT_EQ(pool.Reserve(0, 0, ""), 0u);
    EXPECT_EQ(MemoryManager::ourTotalBytes, totalBefore);
    void* block = pool.Alloc(16); // fresh from the heap, kept by nobody on return
    pool.Free(block);
    EXPECT_EQ(pool.GetInUse(), 0u);
}

TEST(MemoryManagerTest, ABlockFreedThroughAnotherPoolReturnsToItsOwner)
{
    MemoryManager a(24, 1, "A");
    MemoryManager b(24, 1, "B");
    void* block = a.Alloc(24);
    // A block knows the pool it came from, so the pool it is freed through does not matter.
    b.Free(block);
    EXPECT_EQ(a.GetInUse(), 0u);
    EXPECT_EQ(a.GetFreeRoom(), 0u);
    EXPECT_EQ(b.GetFreeRoom(), 0u);
    // A reserved a single block, so getting the same address back shows that it returned to A's
    // list.
    EXPECT_EQ(a.Alloc(24), block) << "it went back on A's free list";
    a.Free(block);
}

TEST(MemoryManagerTest, UnownedBlocksGoStraightToTheHeap)
{
    MemoryManager pool(8, 1, "Any");
    void* unowned = MemoryManager::AllocUnowned(8);
    // Must leave the pool's in-use count alone, since the pool never handed this block out.
    pool.Free(unowned);
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetInUse(), 0u);
    EXPECT_EQ(pool.GetFreeRoom(), 0u);
}

TEST(MemoryManagerTest, SmallRequestsStillGetWholeBlocks)
{
    // A block made for a small request can come back on the free list and then be handed
    // out for a full one; the sanitizer build catches an undersized block here.
    MemoryManager pool(256, 1, "Mixed");
    // Takes the only reserved block, so the small request below has to be served fresh from the
    // heap.
    void* reserved = pool.Alloc(256);
    void* small = pool.Alloc(8);
    pool.Free(small);
    void* again = pool.Alloc(256);
    EXPECT_EQ(again, small);
    // Writes the full block size, which would run past a block made for only 8 bytes.
    std::memset(again, 0xAB, 256);
    pool.Free(again);
    pool.Free(reserved);
}
