/*
 * Keeps the free reference numbers in a two-level bitmap, so a search for the lowest one skips
 * 4096 references with each empty summary word. Room has to be reserved before a number is added,
 * since adding checks no bounds. Adding and taking keep both levels and the starting point of the
 * search in step.
 */
#include "Core/VM/Lua/lrefset.h"

#include "Core/VM/Lua/LuaMemoryPatch.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr int kBits = 64;

// Grows a vector of words to count words, the new ones zero; never shrinks it.
void GrowWords(lua_State* L, uint64_t*& words, int& size, int count)
{
    if (count <= size)
        return;
    auto* bigger = static_cast<uint64_t*>(LuaMemoryPatchReallocVector(L, words, count * sizeof(uint64_t)));
    std::memset(bigger + size, 0, (count - size) * sizeof(uint64_t));
    words = bigger;
    size = count;
}
} // namespace

void InitFreeRefSet(FreeRefSet& set)
{
    set.words = nullptr;
    set.summary = nullptr;
    set.wordCount = 0;
    set.summaryCount = 0;
    set.lowestSummary = 0;
}

void FreeFreeRefSet(lua_State* L, FreeRefSet& set)
{
    LuaMemoryPatchReallocVector(L, set.words, 0);
    LuaMemoryPatchReallocVector(L, set.summary, 0);
    InitFreeRefSet(set);
}

void ReserveFreeRefs(lua_State* L, FreeRefSet& set, int count)
{
    int words = (count + kBits - 1) / kBits;
    if (words <= set.wordCount)
        return;
    // At least doubling keeps a run of small reservations from reallocating each time.
    words = std::max(words, 2 * set.wordCount);
    // The summary first: when the words cannot grow, the summary has room to spare, never too little.
    GrowWords(L, set.summary, set.summaryCount, (words + kBits - 1) / kBits);
    GrowWords(L, set.words, set.wordCount, words);
}

void AddFreeRef(FreeRefSet& set, int ref)
{
    // Reference 4200 is bit 40 of word 65, and word 65 is bit 1 of summary word 1.
    int word = ref / kBits;
    set.words[word] |= uint64_t{1} << (ref % kBits);
    set.summary[word / kBits] |= uint64_t{1} << (word % kBits);
    set.lowestSummary = std::min(set.lowestSummary, word / kBits);
}

int TakeLowestFreeRef(FreeRefSet& set)
{
    for (int s = set.lowestSummary; s < set.summaryCount; s++)
    {
        if (set.summary[s] == 0)
            continue;
        set.lowestSummary = s;
        int word = s * kBits + std::countr_zero(set.summary[s]);
        uint64_t& bits = set.words[word];
        int ref = word * kBits + std::countr_zero(bits);
        // Clears the lowest set bit, the one ref was made from: binary 1100 becomes 1000.
        bits &= bits - 1;
        if (bits == 0)
            set.summary[s] &= ~(uint64_t{1} << (word % kBits));
        return ref;
    }
    // The next call need not scan these empty words again; AddFreeRef lowers the start when a
    // reference comes back.
    set.lowestSummary = set.summaryCount;
    return -1;
}
