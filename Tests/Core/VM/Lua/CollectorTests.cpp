// Pooled memory, ownership counts, accounted stores and the collection step.
#include "ScriptRunner.h"
#include "SprockHost.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/Lua/LuaMemoryPatch.h"
#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lapi.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/luadebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
void* OwnerWord(void* block)
{
    return *(static_cast<void**>(block) - 1);
}

TEST(SprockMemory, PoolsServeTheirRequestSizes)
{
    void* pooled = LuaMemoryPatchRealloc(nullptr, nullptr, kTStringRequestSize);
    MemoryManager* pool = LuaMemoryPoolFor(kTStringRequestSize);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(OwnerWord(pooled), pool);
    void* heap = LuaMemoryPatchRealloc(nullptr, nullptr, kTStringRequestSize + 1);
    EXPECT_EQ(OwnerWord(heap), nullptr);
    std::memset(pooled, 0x5A, kTStringRequestSize);
    unsigned int inUse = pool->GetInUse();
    void* grown = LuaMemoryPatchRealloc(nullptr, pooled, 100);
    EXPECT_NE(grown, pooled);
    EXPECT_EQ(OwnerWord(grown), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[kTStringRequestSize - 1], 0x5A);
    EXPECT_EQ(pool->GetInUse(), inUse - 1);
    void* again = LuaMemoryPatchRealloc(nullptr, nullptr, kTStringRequestSize);
    LuaMemoryPatchReallocVector(nullptr, again, 0); // a vector release of a pool block
    EXPECT_EQ(pool->GetInUse(), inUse - 1);
    LuaMemoryPatchRealloc(nullptr, grown, 0);
    LuaMemoryPatchRealloc(nullptr, heap, 0);
    EXPECT_EQ(TStringMemoryManagement::Reserve(64), 64);
    EXPECT_EQ(pool->GetBlockSize(), kTStringRequestSize);
    EXPECT_EQ(pool->GetName(), "SizeBasedMemoryManagement: " + std::to_string(kTStringRequestSize));
    EXPECT_NO_THROW(LuaMemoryPatchCheckLeaks());
}

// A large block given back with its size (as strings go) serves the next large request that it
// can hold for the most part, whole or resized, with its bytes intact where both overlap;
// smaller requests and much larger ones do not take it.
TEST(SprockMemory, ALargeBlockGivenBackServesTheNextLargeRequest)
{
    constexpr size_t kLarge = 300 * 1024;
    auto* first = static_cast<unsigned char*>(LuaMemoryPatchRealloc(nullptr, nullptr, kLarge));
    std::memset(first, 0x3C, kLarge);
    LuaMemoryPatchReleaseSized(first, kLarge);
    void* small = LuaMemoryPatchRealloc(nullptr, nullptr, 1000);
    auto* again = static_cast<unsigned char*>(LuaMemoryPatchRealloc(nullptr, nullptr, kLarge - 1000));
#if defined(__GLIBC__)
    EXPECT_EQ(again, first);
#endif
    EXPECT_EQ(OwnerWord(again), nullptr);
    std::memset(again, 0x11, kLarge - 1000);
    LuaMemoryPatchReleaseSized(again, kLarge - 1000);
    auto* longer = static_cast<unsigned char*>(LuaMemoryPatchRealloc(nullptr, nullptr, kLarge + 4096));
    EXPECT_EQ(OwnerWord(longer), nullptr);
    EXPECT_EQ(longer[0], 0x11);
    EXPECT_EQ(longer[kLarge - 1001], 0x11);
    std::memset(longer, 0x22, kLarge + 4096);
    LuaMemoryPatchReleaseSized(longer, kLarge + 4096);
    auto* huge = static_cast<unsigned char*>(LuaMemoryPatchRealloc(nullptr, nullptr, 4 * kLarge));
    std::memset(huge, 0x33, 4 * kLarge);
    EXPECT_EQ(huge[4 * kLarge - 1], 0x33);
    LuaMemoryPatchReleaseSized(huge, 4 * kLarge);
    LuaMemoryPatchRealloc(nullptr, small, 0);
    EXPECT_NO_THROW(LuaMemoryPatchCheckLeaks());
}

TEST(SprockMemory, BlockTooBig)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_pushcfunction(L,
                      [](lua_State* S) -> int
                      {
                          LuaMemoryPatchRealloc(S, nullptr, 4294967290ull);
                          return 0;
                      });
    EXPECT_EQ(lua_call(L, 0, 0), LUA_ERRRUN);
}

class OwnershipTest : public ::testing::Test
{
protected:
    lua_State* L() { return myRunner.State(); }

    TObject Global(const char* name) { return *luaH_getglobal(L(), name); }

    int CountOf(const char* global)
    {
        TObject v = Global(global);
        return GetOwnership(&v);
    }

    ScriptRunner myRunner;
};

TEST_F(OwnershipTest, GlobalsPassTheirCountOn)
{
    myRunner.Run("t = {inner = {}, name = \"a string only here\"}");
    EXPECT_EQ(CountOf("t"), 1);
    TObject t = Global("t");
    TObject inner = *luaH_getstr(hvalue(&t), luaS_new(L(), "inner"));
    EXPECT_EQ(GetOwnership(&inner), 1);
    // A second holder of the same globals doubles every count below it.
    TObject g;
    ttype(&g) = LUA_TTABLE;
    hvalue(&g) = L()->gt;
    HoldValue(L(), &g, true);
    EXPECT_EQ(CountOf("t"), 2);
    EXPECT_EQ(GetOwnership(&inner), 2);
    HoldValue(L(), &g, false);
    myRunner.Run("u = t\nt = nil");
    EXPECT_EQ(CountOf("u"), 1);
    myRunner.Run("u = nil");
    EXPECT_EQ(GetOwnership(&t), 0);
    EXPECT_EQ(GetOwnership(&inner), 0);
}

// Stores that fill a held array in order, past the places that new small tables share, by a
// table made for each place and by one local table in every place: each store gives its value
// the array's count.
TEST_F(OwnershipTest, AnArrayFilledInOrderPassesItsCountOn)
{
    myRunner.Run("arr = {} for i = 1, 200 do arr[i] = {} end\n"
                 "one = {} local a, v = {}, one holder = a for i = 1, 200 do a[i] = v end");
    TObject arr = Global("arr");
    TObject last = *luaH_getnum(hvalue(&arr), 200);
    EXPECT_EQ(CountOf("arr"), 1);
    EXPECT_EQ(GetOwnership(&last), 1);
    EXPECT_EQ(CountOf("one"), 201);
    myRunner.Run("arr = nil holder = nil");
    EXPECT_EQ(GetOwnership(&last), 0);
    EXPECT_EQ(CountOf("one"), 1);
}

TEST_F(OwnershipTest, TwoHeldGlobalsTablesCountTwice)
{
    // A second globals table, held as a second VM would hold its own.
    lua_newtable(L());
    TObject second = *(L()->top - 1);
    HoldValue(L(), &second, true);
    lua_getglobals(L());
    TObject first = *(L()->top - 1);
    lua_pop(L(), 2);
    myRunner.Run("shared = {}");
    TObject shared = Global("shared");
    EXPECT_EQ(GetOwnership(&shared), 1);
    hvalue(L()->top) = hvalue(&second);
    ttype(L()->top) = LUA_TTABLE;
    L()->top++;
    lua_setglobals(L());
    luaA_pushobject(L(), &shared);
    lua_setglobal(L(), "alsoHere");
    EXPECT_EQ(GetOwnership(&shared), 2);
    lua_pushnil(L());
    lua_setglobal(L(), "alsoHere");
    EXPECT_EQ(GetOwnership(&shared), 1);
    luaA_pushobject(L(), &first);
    lua_setglobals(L());
    myRunner.Run("shared = nil");
    EXPECT_EQ(GetOwnership(&shared), 0);
    HoldValue(L(), &second, false);
}

// Stores into the fields of a global table and into a global, run as the interpreter runs
// them and one instruction at a time under a line hook: the counts come out the same.
TEST(OwnershipOfGlobalFields, StoresMoveTheCountsOfStrings)
{
    const char* script = "state = {name = 'an idle state', position = 0, other = 'never stored'}\n"
                         "count = 0\n"
                         "for i = 1, 3 do\n"
                         "    count = count + 1\n"
                         "    state.position = state.position + i\n"
                         "    state.name = 'a walking state'\n"
                         "    state.name = 'an idle state'\n"
                         "end\n"
                         "state.name = 'a walking state'\n"
                         "local word = 'a word from a local'\n"
                         "state.other = word\n";
    struct Expected
    {
        const char* text;
        int count;
    };
    const Expected kExpected[] = {
        {"a walking state", 1},     {"an idle state", 0}, {"never stored", 0},
        {"a word from a local", 1}, {"name", 1},          {"position", 1},
    };
    for (bool hooked : {false, true})
    {
        ScriptRunner runner;
        lua_State* L = runner.State();
        if (hooked)
            lua_setlinehook(L, [](lua_State*, lua_Debug*) {});
        ScriptResult result = runner.Run(script);
        lua_setlinehook(L, nullptr);
        EXPECT_EQ(result.errors, "");
        TObject state = *luaH_getglobal(L, "state");
        EXPECT_EQ(GetOwnership(&state), 1);
        EXPECT_EQ(nvalue(luaH_getstr(hvalue(&state), luaS_new(L, "position"))), 6);
        EXPECT_EQ(nvalue(luaH_getglobal(L, "count")), 3);
        for (const Expected& e : kExpected)
        {
            TObject s;
            ttype(&s) = LUA_TSTRING;
            tsvalue(&s) = luaS_new(L, e.text);
            EXPECT_EQ(GetOwnership(&s), e.count) << e.text << (hooked ? " under a line hook" : "");
        }
    }
}

TEST_F(OwnershipTest, MarkedStringTakesTheWeight)
{
    TString* s = luaS_new(L(), "a string with a mark");
    s->marked = 1; // as a collection step leaves it
    lua_newtable(L());
    Hash* t = hvalue(L()->top - 1);
    SetTableCount(t, 2);
    TObject k;
    setnvalue(&k, 1);
    TObject v;
    ttype(&v) = LUA_TSTRING;
    tsvalue(&v) = s;
    AccountedRawSet(L(), t, &k, &v);
    EXPECT_EQ(s->marked, -2);
    AccountedRawSet(L(), t, &k, &luaO_nilobject);
    EXPECT_EQ(s->marked, 0);
    SetTableCount(t, 0);
    lua_settop(L(), 0);
}

TEST_F(OwnershipTest, ReplacedPlainValuesMoveTheirCounts)
{
    // Entries that exist already (the last store finds a dead key) and take strings,
    // numbers, nil and false: in the globals and in a table they own.
    myRunner.Run("g = \"first text\"\nt = {x = \"field text\"}");
    TString* first = luaS_new(L(), "first text");
    TString* field = luaS_new(L(), "field text");
    EXPECT_EQ(first->marked, -1);
    EXPECT_EQ(field->marked, -1);
    myRunner.Run("g = \"second text\"\nt.x = \"second text\"");
    TString* second = luaS_new(L(), "second text");
    EXPECT_EQ(first->marked, 0);
    EXPECT_EQ(field->marked, 0);
    EXPECT_EQ(second->marked, -2);
    myRunner.Run("g = 1\nt.x = false");
    EXPECT_EQ(second->marked, 0);
    myRunner.Run("g = nil\nt.x = \"first text\"\ng = \"first text\"");
    EXPECT_EQ(first->marked, -2);
    myRunner.Run("g = nil\nt = nil");
    EXPECT_EQ(first->marked, 0);
}

TEST_F(OwnershipTest, MarkedTableMovesNoCounts)
{
    // As while a collection step runs native finalizers: the table carries a mark, not a count.
    TString* s = luaS_new(L(), "held twice");
    s->marked = -2;
    lua_newtable(L());
    Hash* inner = hvalue(L()->top - 1);
    lua_newtable(L());
    Hash* t = hvalue(L()->top - 1);
    SetTableCount(t, kMarkedCount);
    TObject k;
    setnvalue(&k, 1);
    TObject v;
    ttype(&v) = LUA_TSTRING;
    tsvalue(&v) = s;
    AccountedRawSet(L(), t, &k, &v);
    TObject table;
    ttype(&table) = LUA_TTABLE;
    hvalue(&table) = inner;
    AccountedRawSet(L(), t, &v, &table);
    AccountedRawSet(L(), t, &k, &luaO_nilobject);
    EXPECT_EQ(s->marked, -2);
    EXPECT_EQ(GetTableCount(inner), 0);
    EXPECT_EQ(GetTableCount(t), kMarkedCount);
    SetTableCount(t, 0);
    s->marked = 0;
    lua_settop(L(), 0);
}

TEST_F(OwnershipTest, SelfReferenceIsRefused)
{
    ScriptResult result = myRunner.Run("t = {}\nt.self = t");
    EXPECT_EQ(result.errors, "error: Assignment causes a circular table reference\n  <test: line 2>\n");
    EXPECT_EQ(CountOf("t"), 1);
    EXPECT_EQ(myRunner.Run("print(t.self, type(t))").output, "nil\ttable\n");
    // The state goes on: the same table takes ordinary stores.
    EXPECT_EQ(myRunner.Run("t.x = {}\nprint(t.x ~= nil)").output, "1\n");
}

TEST_F(OwnershipTest, RefusedStoreIsUndoneWhole)
{
    myRunner.Run("held = {}\nheld.old = {1}");
    TObject old = *luaH_getstr(hvalue(&(*luaH_getglobal(L(), "held"))), luaS_new(L(), "old"));
    ScriptResult result = myRunner.Run("local c = {}\nc.me = c\nheld.old = c");
    EXPECT_EQ(result.errors, "error: Assignment causes a circular table reference\n  <test: line 3>\n");
    // The entry keeps its old value and that value its count; the cycle is gone.
    EXPECT_EQ(myRunner.Run("print(held.old[1])").output, "1\n");
    EXPECT_EQ(GetOwnership(&old), 1);
    ScriptResult fresh = myRunner.Run("local c = {}\nc.me = c\nheld.new = c\nprint(held.new)");
    EXPECT_EQ(fresh.output, "");
    EXPECT_EQ(myRunner.Run("print(held.new)").output, "nil\n");
}

TEST_F(OwnershipTest, SharedTablesAreCountedPerPath)
{
    myRunner.Run("local s = {}\nh = {a = s, b = s}\nshared = s");
    TObject s = Global("shared");
    EXPECT_EQ(GetOwnership(&s), 3);
    myRunner.Run("h = nil");
    EXPECT_EQ(GetOwnership(&s), 1);
}

TEST_F(OwnershipTest, DeepNestingNeedsNoNativeRecursion)
{
    ScriptResult result =
        myRunner.Run("local t = {}\nlocal top = t\nfor i = 1, 200000 do local n = {} t.next = n t = n end\n"
                     "deep = top\ndeep = nil\ndeep = top\nprint(\"stored\")");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "stored\n");
    CollectStep(L(), false);
    myRunner.Run("deep = nil");
    myRunner.Run(
        "local t = {}\nlocal top = t\nfor i = 1, 200000 do local n = {} t.next = n t = n end\nkeep = top");
    CollectStep(L(), false); // marks nothing owned, but a deep local chain would be traced
}

class CollectorTest : public ::testing::Test
{
protected:
    lua_State* L() { return myRunner.State(); }

    int Tables() { return static_cast<int>(L()->tables.count); }

    // A table of 4,096 buckets, so that the sweep's slice misses most strings, and a "step"
    // function that runs a collection step where the scripts call it.
    void OpenStepInScripts()
    {
        luaS_resize(L(), &L()->strt, 4096);
        lua_register(L(), "step",
                     [](lua_State* S) -> int
                     {
                         CollectStep(S, false);
                         return 0;
                     });
    }

    int StringsStartingWith(const std::string& prefix)
    {
        int n = 0;
        for (int b = 0; b < L()->strt.size; b++)
            for (StringLink link = L()->strt.hash[b]; link != 0; link = luaS_target(link)->nexthash)
                n += std::string(luaS_target(link)->str).rfind(prefix, 0) == 0;
        return n;
    }

    ScriptRunner myRunner;
};

TEST_F(CollectorTest, MemoryStaysFlatWhileGlobalsAndUpvaluesSurvive)
{
    const char* setup = "config = {name = \"kept\", list = {1, 2, 3}}\n"
                        "local private = {secret = \"only an upvalue\"}\n"
                        "function reveal() return %private.secret end\n"
                        "count = 0\n"
                        "function tick()\n"
                        "  local garbage = {}\n"
                        "  for i = 1, 50 do garbage[i] = {i, \"s\" .. i .. count} end\n"
                        "  count = count + 1\n"
                        "end";
    ASSERT_EQ(myRunner.Run(setup).errors, "");
    unsigned long early = 0;
    for (int tick = 0; tick < 2000; tick++)
    {
        ASSERT_EQ(myRunner.Run("tick()").errors, "");
        CollectStep(L(), false);
        if (tick == 200)
            early = L()->nblocks;
    }
    EXPECT_LT(L()->nblocks, early + early / 4) << "memory grew from " << early;
    ScriptResult check = myRunner.Run("print(config.name, config.list[3], reveal(), count)");
    EXPECT_EQ(check.output, "kept\t3\tonly an upvalue\t2000\n");
}

// The sweeps pass over owned objects without looking at them: what a script stores into an
// owned table between two steps (a new table, a closure, a text, in place of an older one) lives
// by the table's count, and what it replaced goes at a later step.
TEST_F(CollectorTest, EntriesReplacedInsideOwnedTablesBetweenStepsLive)
{
    OpenStepInScripts();
    ASSERT_EQ(
        myRunner
            .Run("owned = {slots = {}, deep = {inner = {}}}\n"
                 "function replace(i)\n"
                 "  owned.table = {n = i, text = 'table ' .. i}\n"
                 "  owned.slots[Number.mod(i, 7)] = {i}\n"
                 "  owned.deep.inner[Number.mod(i, 3)] = function() return %i end\n"
                 "  owned.text = 'text ' .. i\n"
                 "  owned.deep.text = owned.text .. ' deep'\n"
                 "end\n"
                 "function check(i)\n"
                 "  return owned.table.n == i and owned.table.text == 'table ' .. i and\n"
                 "         owned.slots[Number.mod(i, 7)][1] == i and\n"
                 "         owned.deep.inner[Number.mod(i, 3)]() == i and owned.text == 'text ' .. i and\n"
                 "         owned.deep.text == 'text ' .. i .. ' deep' and\n"
                 "         (i < 7 or owned.slots[Number.mod(i - 6, 7)][1] == i - 6)\n"
                 "end")
            .errors,
        "");
    int early = 0;
    for (int round = 0; round < 600; round++)
    {
        std::string i = std::to_string(round);
        ASSERT_EQ(myRunner.Run("replace(" + i + ")").errors, "");
        CollectStep(L(), false);
        CollectStep(L(), false);
        ASSERT_EQ(myRunner.Run("print(check(" + i + "))").output, "1\n") << "round " << round;
        if (round == 100)
            early = Tables();
    }
    EXPECT_LE(Tables(), early) << "the replaced tables were freed";
    EXPECT_LT(StringsStartingWith("table "), 50) << "the replaced texts were freed";
}

TEST_F(CollectorTest, NothingIsCollectedWithoutAStep)
{
    int before = Tables();
    myRunner.Run("for i = 1, 1000 do local t = {} end");
    EXPECT_EQ(Tables(), before + 1000);
    CollectStep(L(), false);
    EXPECT_LE(Tables(), before);
}

TEST_F(CollectorTest, StackValuesSurviveAStep)
{
    lua_register(L(), "step",
                 [](lua_State* S) -> int
                 {
                     CollectStep(S, false);
                     return 0;
                 });
    ScriptResult result =
        myRunner.Run("local s = \"built \" .. 42\nlocal t = {s}\nstep()\nstep()\nprint(s, t[1])");
    EXPECT_EQ(result.output, "built 42\tbuilt 42\n");
}

TEST_F(CollectorTest, HeldReferencesBecomeCollected)
{
    lua_newtable(L());
    int held = lua_ref(L(), 0);
    lua_newtable(L());
    int locked = lua_ref(L(), 1);
    CollectStep(L(), false);
    EXPECT_EQ(lua_getref(L(), held), 0);
    EXPECT_EQ(lua_getref(L(), locked), 1);
    lua_settop(L(), 0);
}

int ourFinalized = 0;
void CountFinalize(void*)
{
    ourFinalized++;
}

TEST_F(CollectorTest, UserDataSweepAndFinalizeCadence)
{
    int tag = lua_newtag(L());
    SetUserDataGC(tag, CountFinalize);
    ourFinalized = 0;
    static char items[60];
    for (char& item : items)
    {
        lua_pushusertag(L(), &item, tag);
        lua_pop(L(), 1);
    }
    // The first of every 20 steps sweeps a slice of the user-data table; the next finalize.
    ResetCollectionCursors();
    unsigned int before = L()->udt.nuse;
    CollectStep(L(), false);
    unsigned int swept = before - L()->udt.nuse;
    EXPECT_GT(swept, 0u);
    EXPECT_LT(swept, before);
    EXPECT_EQ(ourFinalized, 0);
    CollectStep(L(), false);
    EXPECT_EQ(ourFinalized, static_cast<int>(swept));
    for (int i = 0; i < 18; i++)
        CollectStep(L(), false);
    EXPECT_EQ(L()->udt.nuse, before - swept) << "only the first of 20 steps sweeps";
    // With a period of 1 every step sweeps and finalizes.
    LuaCollectorControls::ourGCSweepPeriod = 1;
    for (int i = 0; i < 100 && L()->udt.nuse > 0; i++)
        CollectStep(L(), false);
    LuaCollectorControls::ourGCSweepPeriod = 20;
    EXPECT_EQ(L()->udt.nuse, 0u);
    EXPECT_EQ(ourFinalized, 60);
    SetUserDataGC(tag, nullptr);
}

TEST_F(CollectorTest, StringSweepTakesASliceOfTheBuckets)
{
    luaS_resize(L(), &L()->strt, 1024);
    ResetCollectionCursors();
    CollectStep(L(), false);
    EXPECT_EQ(GetStringSweepCursor(), 52); // 1024 / 20 + 1
    int size = L()->strt.size;             // the first step may have halved a table this empty
    CollectStep(L(), false);
    EXPECT_EQ(GetStringSweepCursor(), 52 + size / 20 + 1);
}

TEST_F(CollectorTest, StringsThatDieBeforeAStepGoAtThatStep)
{
    // Wherever the sweep's slice of 4,096 buckets stands, the step frees every string made
    // since the last one that nothing reaches; one on the stack while a step runs, and one
    // held by the globals, stay.
    OpenStepInScripts();
    ScriptResult made = myRunner.Run("local onstack = \"on the stack \" .. 1\n"
                                     "for i = 1, 500 do local gone = \"gone \" .. i end\n"
                                     "step()\n"
                                     "held = onstack .. \" and held\"");
    ASSERT_EQ(made.errors, "");
    EXPECT_EQ(StringsStartingWith("gone "), 1) << "the constant of the chunk, which was running";
    EXPECT_EQ(myRunner.Run("print(held)").output, "on the stack 1 and held\n");
}

TEST_F(CollectorTest, AYoungStringThatLivesThroughAStepGoesAtTheNext)
{
    // A text grown in a loop is reached by one step and dropped before the next: that step
    // frees it, wherever the sweep's slice stands; one still reached stays through later steps.
    OpenStepInScripts();
    ScriptResult made = myRunner.Run("local grown = \"grown\" .. 1\n"
                                     "kept = \"kept\" .. 2\n"
                                     "step()\n"
                                     "grown = nil\n"
                                     "step()\n"
                                     "step()");
    ASSERT_EQ(made.errors, "");
    EXPECT_EQ(StringsStartingWith("grown1"), 0);
    EXPECT_EQ(StringsStartingWith("kept2"), 1);
    EXPECT_EQ(myRunner.Run("print(kept)").output, "kept2\n");
}

// What the last paced step called from a script left in use, and its threshold.
unsigned long ourPacedStepLeft = 0;
unsigned long ourPacedStepThreshold = 0;

TEST_F(CollectorTest, APacedStepSweepsEveryStringOnceTheOldOnesWeigh)
{
    // Texts reached by two steps have joined the others, and a slice of 4,096 buckets misses
    // most of them. Dropped, they weigh more than a quarter of what is in use: a paced step
    // frees every one of them, wherever the slice stands, and leaves the threshold at twice
    // what it left in use. A held text keeps its count, a local one its life.
    OpenStepInScripts();
    lua_register(L(), "pacedstep",
                 [](lua_State* S) -> int
                 {
                     CollectPacedStep(S);
                     ourPacedStepLeft = S->nblocks;
                     ourPacedStepThreshold = S->GCthreshold;
                     return 0;
                 });
    ScriptResult made = myRunner.Run("local texts = {}\n"
                                     "for i = 1, 40 do texts[i] = String.strrep('dropped', 2000) .. i end\n"
                                     "held = 'held' .. String.strrep('!', 100)\n"
                                     "local kept = 'kept' .. String.strrep('?', 100)\n"
                                     "step()\n"
                                     "step()\n"
                                     "texts = nil\n"
                                     "pacedstep()\n"
                                     "print(kept == 'kept' .. String.strrep('?', 100))");
    ASSERT_EQ(made.errors, "");
    EXPECT_EQ(made.output, "1\n");
    EXPECT_EQ(StringsStartingWith("droppeddropped"), 0);
    EXPECT_EQ(ourPacedStepThreshold, 2 * ourPacedStepLeft);
    TObject held = *luaH_getglobal(L(), "held");
    EXPECT_EQ(GetOwnership(&held), 1);
    EXPECT_EQ(StringsStartingWith("held!"), 1);
    // Without such a weight the paced step sweeps a slice, as the engine's steps do.
    ResetCollectionCursors();
    int size = L()->strt.size;
    CollectPacedStep(L());
    EXPECT_EQ(GetStringSweepCursor(), size / LuaCollectorControls::ourGCStringSlices + 1);
}

TEST_F(CollectorTest, APacedStepWeighsTheOldStringsAgainstTheStringsKept)
{
    // Names that joined the others, dropped in a program whose memory is mostly numbers: a
    // small share of the bytes in use, but a large one of what the last whole sweep kept, so a
    // paced step frees every one of them. A few joined among many kept strings: a slice.
    OpenStepInScripts();
    lua_register(L(), "pacedstep",
                 [](lua_State* S) -> int
                 {
                     CollectPacedStep(S);
                     return 0;
                 });
    ResetCollectionCursors();
    ScriptResult kept = myRunner.Run("kept = {}\n"
                                     "for i = 1, 2000 do kept[i] = 'kept' .. ':' .. i end\n"
                                     "step()\n"
                                     "step()\n"
                                     "pacedstep()\n"
                                     "numbers = {}\n"
                                     "for i = 1, 100000 do numbers[i] = i end\n"
                                     "names = {}\n"
                                     "for i = 1, 2000 do names['name' .. ':' .. i] = i end\n"
                                     "step()\n"
                                     "step()\n"
                                     "names = nil");
    ASSERT_EQ(kept.errors, "");
    ASSERT_EQ(StringsStartingWith("name:"), 2000);
    ASSERT_LT(4 * L()->stringbytes, L()->nblocks) << "the strings are a small share of the bytes in use";
    CollectPacedStep(L());
    EXPECT_EQ(StringsStartingWith("name:"), 0);
    EXPECT_EQ(StringsStartingWith("kept:"), 2000);

    ScriptResult few = myRunner.Run("local few = {}\n"
                                    "for i = 1, 10 do few[i] = 'few ' .. i end\n"
                                    "step()\n"
                                    "step()");
    ASSERT_EQ(few.errors, "");
    int size = L()->strt.size;
    int begin = GetStringSweepCursor() >= size ? 0 : GetStringSweepCursor();
    CollectPacedStep(L());
    EXPECT_EQ(GetStringSweepCursor(),
              std::min(begin + size / LuaCollectorControls::ourGCStringSlices + 1, size));
    EXPECT_EQ(myRunner.Run("print(kept[1], kept[2000], numbers[100000])").output,
              "kept:1\tkept:2000\t100000\n");
}

TEST_F(CollectorTest, StringPoolSizeSizesTheTable)
{
    // Above what the pool holds: with strings alive in it, it only grows.
    // Run alone, nothing has reserved the pool yet: the size stays above the 16 asked below.
    const int held = std::max(16, static_cast<int>(LuaMemoryPoolFor(kTStringRequestSize)->GetReserveCount()));
    const int size = 1 << (std::bit_width(static_cast<unsigned int>(held)) + 1);
    EXPECT_EQ(SetStringPoolSize(L(), size), size);
    EXPECT_EQ(L()->strt.size, size);
    EXPECT_EQ(LuaCollectorControls::ourStringPoolSize, size);
    EXPECT_EQ(UpdatePools(), LuaCollectorControls::ourUserDataPoolSize + size);
    EXPECT_EQ(SetStringPoolSize(L(), 16), size) << "a pool in use does not shrink";
    LuaCollectorControls::ourStringPoolSize = 0;
}

TEST(SprockRunnerCollection, ALongScriptRunsInFlatMemory)
{
    // Objects made and dropped in a loop: without a stepper the core keeps them all; with the
    // runner's, what is in use stays within a few times what is alive.
    const char* const scripts[] = {
        "for i = 1, 200000 do\n"
        "    local f = function(x) return x end\n"
        "    local t = {f(i)}\n"
        "    local s = 'n' .. i\n"
        "end\n",
        "for i = 1, 300000 do\n"
        "    local s = 'item' .. i\n"
        "    local u = s .. ':' .. (i * 2)\n"
        "    local v = u .. '!'\n"
        "end\n",
        // Library calls alone, without a table, closure or concatenation of the script's own.
        "for i = 1, 400000 do\n"
        "    local s = String.format('%s %d', 'a line of text that the loop formats anew', i)\n"
        "end\n",
    };
    for (const char* script : scripts)
    {
        for (bool driven : {false, true})
        {
            ScriptRunner runner;
            lua_State* L = runner.State();
            if (driven)
                DriveSprockCollection(L);
            unsigned long before = L->nblocks;
            EXPECT_EQ(runner.Run(script).status, 0);
            unsigned long grown = L->nblocks - before;
            if (driven)
                EXPECT_LT(grown, 8ul * 1024 * 1024) << "in flat memory: " << script;
            else
                EXPECT_GT(grown, 30ul * 1024 * 1024) << "nothing is collected unasked: " << script;
        }
    }
}

TEST(SprockRunnerCollection, AStepLeavesTheThresholdAtTwiceTheBytesInUse)
{
    // gcinfo keeps Lua 4.0's meaning under the runner: once collectgarbage has put the threshold
    // at 0, a step runs as it returns, and the threshold is twice the count after it.
    ScriptRunner runner;
    DriveSprockCollection(runner.State());
    ScriptResult result =
        runner.Run("local garbage = {}\n"
                   "for i = 1, 2000 do garbage[i] = {tostring(i)} end\n"
                   "garbage = nil\n"
                   "local before = gcinfo()\n"
                   "collectgarbage()\n"
                   "local count, threshold = gcinfo()\n"
                   "print(count < before, threshold == 2 * count or threshold == 2 * count + 1)");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "1\t1\n");
}

TEST(SprockRunnerCollection, ATextGrownInChunksPilesNoCopiesUp)
{
    // Each longer copy of the text lives through two steps (made, then still in its local while
    // the next is made) before it dies; the runner frees the dead copies at its pace, so the
    // bytes in use stay within a few times the text and what was in use at the start.
    ScriptRunner runner;
    DriveSprockCollection(runner.State());
    ScriptResult result = runner.Run("local start, most = gcinfo(), 0\n"
                                     "local text, chunk = '', ''\n"
                                     "for i = 1, 40000 do\n"
                                     "    chunk = chunk .. 'word '\n"
                                     "    if Number.mod(i, 100) == 0 then\n"
                                     "        text = text .. chunk\n"
                                     "        chunk = ''\n"
                                     "        local count = gcinfo()\n"
                                     "        if count > most then most = count end\n"
                                     "    end\n"
                                     "end\n"
                                     "print(String.strlen(text), most - start < 4 * (start + 200))");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "200000\t1\n");
}

TEST_F(CollectorTest, CollectFullyCallsEveryFinalizer)
{
    int tag = lua_newtag(L());
    SetUserDataGC(tag, CountFinalize);
    ourFinalized = 0;
    static char a, b;
    lua_pushusertag(L(), &a, tag);
    lua_setglobal(L(), "owned");
    lua_pushusertag(L(), &b, tag);
    lua_pop(L(), 1);
    lua_settop(L(), 0);
    CollectFully(L());
    EXPECT_EQ(ourFinalized, 2);
    EXPECT_EQ(L()->tables.count, 0u);
    EXPECT_EQ(L()->closures.count, 0u);
    EXPECT_EQ(L()->rootproto, nullptr);
    EXPECT_EQ(L()->strt.nuse, 0u);
    SetUserDataGC(tag, nullptr);
    // lua_close follows a full collection, as when the last globals table goes.
}
} // namespace
