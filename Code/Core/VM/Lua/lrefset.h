// The references given back (lua_unref), handed out again lowest first. A last-in, first-out
// list scatters them: after a few thousand ticks of messages posted and delivered, the
// references that one world's messages take lie anywhere in a table of hundreds of thousands,
// and every lock and release waits on memory. Taken lowest first, the references made together
// lie together, as when they were first made.
//
// A bit per reference, and a bit per word of them that says the word has one set.
#pragma once

#include <cstdint>

struct lua_State;

struct FreeRefSet
{
    uint64_t* words;   // bit r % 64 of word r / 64: reference r is free
    uint64_t* summary; // bit w % 64 of summary word w / 64: word w has a free reference
    int wordCount;
    int summaryCount;
    int lowestSummary; // no summary word below this one has a bit set
};

void InitFreeRefSet(FreeRefSet& set);
void FreeFreeRefSet(lua_State* L, FreeRefSet& set);
// Room for the references below count; raises the state's memory error when there is none.
void ReserveFreeRefs(lua_State* L, FreeRefSet& set, int count);
// ref must lie below a count reserved before.
void AddFreeRef(FreeRefSet& set, int ref);
// The lowest free reference, taken out of the set; -1 when there is none.
int TakeLowestFreeRef(FreeRefSet& set);
