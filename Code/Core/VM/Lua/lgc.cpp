#include "Core/VM/Lua/lgc.h"

#include <algorithm>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/VM/Lua/LuaMemoryPatch.h"
#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

int LuaCollectorControls::ourGCUserDataSlices = 20;
int LuaCollectorControls::ourGCSweepPeriod = 20;
int LuaCollectorControls::ourGCStringSlices = 20;
int LuaCollectorControls::ourStringPoolSize = 0;
int LuaCollectorControls::ourUserDataPoolSize = 0;
double LuaCollectorControls::ourGCTime = 0;

namespace
{
using Controls = LuaCollectorControls;

// Used for the string table's floor while no pool size is set.
constexpr int kDefaultStringPoolSize = 256;
// The concatenation buffer is halved while it is larger than this.
constexpr size_t kBufferFloor = 512;
// A paced step sweeps the whole string table once the strings that joined the others since
// the last such sweep come to this share (one in four) of the bytes of the strings that sweep
// kept: the pass then costs a few visits for each string that joined, and a string that died
// after it joined waits no more than a few steps, where its slice may be forty steps away.
// (A share of the bytes in use let the dead wait through every step of a program whose
// strings are a small part of its memory, and the threshold, twice what is left in use, rose
// with them.)
constexpr unsigned long kOldStringShare = 4;
// A finalize phase handles at least this many user data.
constexpr int kMinimumFinalizeBudget = 50;

std::vector<LuaUserDataGC> ourUserDataGC;

// Collection state that lives across steps (and across states).
int ourStringCursor = 0;
int ourUserDataCursor = 0;
int ourLastUserDataSlice = 0;
int ourFinalizeCursor = -1;
unsigned int ourStepCounter = 0;
// The bytes of the strings that have joined the others (reached by two steps running) since
// the last sweep of the whole string table: those that have died since wait for their slice.
unsigned long ourOldStringBytes = 0;
// The bytes of the strings that the last sweep of the whole string table kept.
unsigned long ourWholeSweepKeptBytes = 0;

struct Marker
{
    std::vector<Hash*> tables;
    std::vector<Closure*> closures;
    std::vector<Proto*> protos;

    void MarkString(TString* s)
    {
        if (s->marked == 0)
            s->marked = 1;
    }

    void MarkClosure(Closure* cl)
    {
        if (GetClosureCount(cl) == 0)
        {
            SetClosureCount(cl, kMarkedCount);
            closures.push_back(cl);
        }
    }

    void MarkValue(const TObject* o)
    {
        switch (ttype(o))
        {
        case LUA_TSTRING:
        case LUA_TUSERDATA:
            MarkString(tsvalue(o));
            break;
        case LUA_TTABLE:
        {
            Hash* h = hvalue(o);
            if (GetTableCount(h) == 0)
            {
                SetTableCount(h, kMarkedCount);
                tables.push_back(h);
            }
            break;
        }
        case LUA_TFUNCTION:
            MarkClosure(clvalue(o));
            break;
        case LUA_TMARK:
            MarkClosure(infovalue(o)->func);
            break;
        default:
            break;
        }
    }

    void MarkProto(Proto* root)
    {
        protos.push_back(root);
        while (!protos.empty())
        {
            Proto* p = protos.back();
            protos.pop_back();
            if (p->marked != 0)
                continue; // owned, or marked already
            p->marked = 1;
            if (p->source)
                MarkString(p->source);
            for (int i = 0; i < p->nkstr; i++)
                MarkString(p->kstr[i]);
            for (int i = 0; i < p->nlocvars; i++)
                if (p->locvars[i].varname)
                    MarkString(p->locvars[i].varname);
            for (int i = 0; i < p->nkproto; i++)
                protos.push_back(p->kproto[i]);
        }
    }

    // Work lists instead of recursion, so that deep structures cannot exhaust the stack.
    void Drain()
    {
        while (!tables.empty() || !closures.empty())
        {
            if (!tables.empty())
            {
                Hash* h = tables.back();
                tables.pop_back();
                if (isslotform(h))
                {
                    for (int i = 0; i < h->size; i++)
                        MarkValue(&h->slots[i]); // the keys are numbers
                    continue;
                }
                for (int i = 0; i < h->size; i++)
                {
                    Node* n = node(h, i);
                    if (ttype(key(n)) == LUA_TNIL)
                        continue;
                    if (ttype(val(n)) == LUA_TNIL)
                        luaH_remove(h, key(n)); // a dead key keeps nothing alive
                    MarkValue(key(n));
                    MarkValue(val(n));
                }
                continue;
            }
            Closure* cl = closures.back();
            closures.pop_back();
            if (!cl->isC)
                MarkProto(cl->f.l);
            for (int i = 0; i < cl->nupvalues; i++)
                MarkValue(&cl->upvalue[i]);
        }
    }
};

bool IsCollectable(const TObject* o)
{
    switch (ttype(o))
    {
    case LUA_TSTRING:
    case LUA_TUSERDATA:
        return tsvalue(o)->marked == 0;
    case LUA_TTABLE:
        return GetTableCount(hvalue(o)) == 0;
    case LUA_TFUNCTION:
        return GetClosureCount(clvalue(o)) == 0;
    default:
        return false;
    }
}

void MarkAll(lua_State* L)
{
    Marker m;
    for (int t = 0; t <= L->last_tag; t++)
        for (int e = 0; e < TM_N; e++)
            if (luaT_gettm(L, t, e))
                m.MarkClosure(luaT_gettm(L, t, e));
    for (StkId o = L->stack; o < L->top; o++)
        m.MarkValue(o);
    for (int i = 0; i < L->refSize; i++)
        if (L->refArray[i].st == LOCK)
            m.MarkValue(&L->refArray[i].o);
    // The globals stay alive even when the program holds no count on them.
    if (L->gt)
    {
        TObject g;
        ttype(&g) = LUA_TTABLE;
        hvalue(&g) = L->gt;
        m.MarkValue(&g);
    }
    // Upvalues carry no counts, so those of owned closures are marked from here.
    const ObjectList<Closure>& closures = L->closures;
    for (size_t k = closures.firstowned; k < closures.count; k++)
    {
        if (k + kObjectFetchAhead < closures.count)
            __builtin_prefetch(&closures.items[k + kObjectFetchAhead]->nupvalues);
        Closure* cl = closures.items[k];
        for (int i = 0; i < cl->nupvalues; i++)
            m.MarkValue(&cl->upvalue[i]);
    }
    m.Drain();
    for (int i = 0; i < L->refSize; i++)
        if (L->refArray[i].st == HOLD && IsCollectable(&L->refArray[i].o))
            L->refArray[i].st = COLLECTED;
}

void Shrink(lua_State* L, stringtable* tb, int floor)
{
    if (tb->nuse < static_cast<lu_hash>(tb->size / 4) && tb->size > floor && tb->size > 1)
        luaS_resize(L, tb, tb->size / 2);
}

int StringFloor()
{
    return Controls::ourStringPoolSize ? Controls::ourStringPoolSize : kDefaultStringPoolSize;
}

void FreeString(lua_State* L, TString* ts)
{
    L->nblocks -= sizestring(ts->len);
    L->stringbytes -= sizestring(ts->len);
    LuaMemoryPatchReleaseSized(ts, sizestring(ts->len));
}

// How far ahead the sweep of a string vector asks the memory for what it will read: the
// strings' headers, and then the buckets their headers name. The strings were made all over
// the heap and the buckets lie all over the table, so that each read would otherwise wait on
// a miss of its own.
constexpr size_t kHeaderLookahead = 8;
constexpr size_t kBucketLookahead = 4;

// Frees the strings of the vector that nothing reaches now and keeps the others at its front.
// Each is unlinked from its bucket, whose chain is short. Returns the bytes of those kept.
unsigned long SweepStringVector(lua_State* L, PointerVector<TString>& strings)
{
    unsigned long keptBytes = 0;
    ShrinkVector(strings);
    stringtable* tb = &L->strt;
    size_t kept = 0;
    for (size_t k = 0; k < strings.count; k++)
    {
        if (k + kHeaderLookahead < strings.count)
            __builtin_prefetch(strings.items[k + kHeaderLookahead]);
        if (k + kBucketLookahead < strings.count)
            __builtin_prefetch(&tb->hash[luaS_bucketof(*tb, strings.items[k + kBucketLookahead])]);
        TString* ts = strings.items[k];
        if (ts->marked != 0)
        {
            strings.items[kept++] = ts;
            keptBytes += sizestring(ts->len);
            continue;
        }
        StringLink* into = nullptr;
        StringLink* p = &tb->hash[luaS_bucketof(*tb, ts)];
        while (*p && luaS_target(*p) != ts)
        {
            into = p;
            p = &luaS_target(*p)->nexthash;
        }
        if (!*p)
            continue;
        luaS_unlink(into, p);
        tb->nuse--;
        FreeString(L, ts);
    }
    strings.count = kept;
    return keptBytes;
}

// The strings made since the last step, and those of them that lived through it, that nothing
// reaches now; the others wait for the sweep as every string does. The young that live on are
// unmarked once the sweep has passed, so that the next step sees whether they are still reached.
void SweepYoungStrings(lua_State* L)
{
    ourOldStringBytes += SweepStringVector(L, L->recentstrings);
    L->recentstrings.count = 0; // reached twice: they join the others
    SweepStringVector(L, L->youngstrings);
}

void UnmarkRecentStrings(lua_State* L)
{
    PointerVector<TString> lived = L->youngstrings;
    for (size_t k = 0; k < lived.count; k++)
        if (lived.items[k]->marked == 1)
            lived.items[k]->marked = 0;
    L->youngstrings = L->recentstrings;
    L->recentstrings = lived;
}

void ClearStringMarks(lua_State* L)
{
    stringtable* tb = &L->strt;
    for (int b = 0; b < tb->size; b++)
        for (StringLink link = tb->hash[b]; link != 0; link = luaS_target(link)->nexthash)
            if (luaS_target(link)->marked == 1)
                luaS_target(link)->marked = 0;
}

// How much of the string table a sweep covers: the step's slice, every bucket (freeing what
// nothing reaches), or every bucket and every string (the state is closing).
enum class StringSweep
{
    Slice,
    Whole,
    Everything
};

void SweepStrings(lua_State* L, StringSweep extent)
{
    stringtable* tb = &L->strt;
    bool all = extent == StringSweep::Everything;
    int begin = 0;
    int end = tb->size;
    if (extent == StringSweep::Slice)
    {
        if (ourStringCursor >= tb->size)
            ourStringCursor = 0;
        begin = ourStringCursor;
        end = std::min(begin + tb->size / Controls::ourGCStringSlices + 1, tb->size);
        ourStringCursor = end;
    }
    for (int b = begin; b < end; b++)
    {
        StringLink* into = nullptr;
        StringLink* p = &tb->hash[b];
        while (*p)
        {
            TString* ts = luaS_target(*p);
            if (all || ts->marked == 0)
            {
                luaS_unlink(into, p);
                tb->nuse--;
                FreeString(L, ts);
            }
            else
            {
                if (ts->marked == 1)
                    ts->marked = 0;
                into = p;
                p = &ts->nexthash;
            }
        }
    }
    Shrink(L, tb, all ? 1 : StringFloor());
    if (all)
        ourStringCursor = tb->size; // the next step starts again at 0
}

void SweepUserData(lua_State* L, bool all)
{
    stringtable* tb = &L->udt;
    int slice = all ? tb->size : tb->size / Controls::ourGCUserDataSlices + 1;
    ourLastUserDataSlice = slice;
    if (ourUserDataCursor >= tb->size || all)
        ourUserDataCursor = 0;
    int examined = 0;
    while (examined < slice && ourUserDataCursor < tb->size)
    {
        StringLink* into = nullptr;
        StringLink* p = &tb->hash[ourUserDataCursor++];
        while (*p)
        {
            TString* ts = luaS_target(*p);
            examined++;
            if (all || ts->marked == 0)
            {
                luaS_unlink(into, p);
                tb->nuse--;
                L->nblocks -= sizeudata(ts->len);
                int tag = ts->u.d.tag;
                if (tag < 0 || tag > L->last_tag)
                    tag = 0;
                ts->nexthash = reinterpret_cast<StringLink>(L->TMtable[tag].collected);
                L->TMtable[tag].collected = ts;
            }
            else
            {
                if (ts->marked == 1)
                    ts->marked = 0;
                into = p;
                p = &ts->nexthash;
            }
        }
    }
    Shrink(L, tb, all ? 1 : Controls::ourUserDataPoolSize);
}

void FinalizeUserData(lua_State* L, bool all)
{
    int period = Controls::ourGCSweepPeriod;
    int budget = ourLastUserDataSlice / (period > 1 ? period - 1 : 1) + 1;
    if (budget < kMinimumFinalizeBudget)
        budget = kMinimumFinalizeBudget;
    if (ourFinalizeCursor < 0 || ourFinalizeCursor > L->last_tag || all)
        ourFinalizeCursor = L->last_tag;
    L->GCthreshold = 2 * L->nblocks;
    int start = ourFinalizeCursor;
    int handled = 0;
    auto down = [L](int tag) { return tag == 0 ? L->last_tag : tag - 1; };
    for (;;)
    {
        TM& entry = L->TMtable[ourFinalizeCursor];
        while (entry.collected)
        {
            TString* ts = entry.collected;
            entry.collected = luaS_target(ts->nexthash);
            LuaUserDataGC gc = GetUserDataGC(ts->u.d.tag);
            if (gc)
                gc(ts->u.d.value);
            luaM_free(L, ts);
            handled++;
            if (!all && handled > budget)
            {
                ourFinalizeCursor = down(ourFinalizeCursor);
                return;
            }
        }
        ourFinalizeCursor = down(ourFinalizeCursor);
        if (ourFinalizeCursor == start)
            return;
    }
}

// Frees the objects without count and mark and unmarks the marked ones. Owned objects are
// not looked at: they are in the other part of the list (lobjectlist.h). With all, every
// object is freed.
template <class T, class CountOf, class SetCount, class FreeObject>
void SweepObjectList(ObjectList<T>& list, bool all, CountOf countOf, SetCount setCount, FreeObject freeObject)
{
    if (all)
    {
        for (size_t k = 0; k < list.count; k++)
            freeObject(list.items[k]);
        list.count = list.firstowned = 0;
        return;
    }
    ShrinkVector(list);
    size_t kept = 0;
    for (size_t k = 0; k < list.firstowned; k++)
    {
        if (k + kObjectFetchAhead < list.firstowned)
            __builtin_prefetch(&list.items[k + kObjectFetchAhead]->mark, 1);
        T* object = list.items[k];
        int c = countOf(object);
        if (c == 0)
            freeObject(object);
        else
        {
            if (c == kMarkedCount)
                setCount(object, 0);
            objectlist_detail::Place(list, kept++, object);
        }
    }
    CloseObjectListGap(list, kept);
}

void SweepTables(lua_State* L, bool all)
{
    SweepObjectList(L->tables, all, GetTableCount, SetTableCount, [L](Hash* h) { luaH_free(L, h); });
}

void SweepProtos(lua_State* L, bool all)
{
    Proto** p = &L->rootproto;
    while (*p)
    {
        Proto* f = *p;
        if (all || f->marked == 0)
        {
            *p = f->next;
            luaF_freeproto(L, f);
        }
        else
        {
            if (f->marked == 1)
                f->marked = 0;
            p = &f->next;
        }
    }
}

void SweepClosures(lua_State* L, bool all)
{
    SweepObjectList(L->closures, all, GetClosureCount, SetClosureCount,
                    [L](Closure* cl) { luaF_freeclosure(L, cl); });
}

void ShrinkBuffer(lua_State* L)
{
    if (L->Mbuffsize > kBufferFloor)
    {
        size_t newsize = L->Mbuffsize / 2;
        luaM_reallocvector(L, L->Mbuffer, newsize, char);
        L->nblocks -= (L->Mbuffsize - newsize);
        L->Mbuffsize = newsize;
    }
}
} // namespace

void SetUserDataGC(int tag, LuaUserDataGC gc)
{
    if (tag < 0)
        return;
    if (static_cast<size_t>(tag) >= ourUserDataGC.size())
        ourUserDataGC.resize(static_cast<size_t>(tag) + 1, nullptr);
    ourUserDataGC[static_cast<size_t>(tag)] = gc;
}

LuaUserDataGC GetUserDataGC(int tag)
{
    if (tag < 0 || static_cast<size_t>(tag) >= ourUserDataGC.size())
        return nullptr;
    return ourUserDataGC[static_cast<size_t>(tag)];
}

int GetStringSweepCursor()
{
    return ourStringCursor;
}

int UpdatePools()
{
    return TStringMemoryManagement::Reserve(Controls::ourUserDataPoolSize + Controls::ourStringPoolSize);
}

int SetStringPoolSize(lua_State* L, int n)
{
    int old = Controls::ourStringPoolSize;
    Controls::ourStringPoolSize = n;
    if (TStringMemoryManagement::Reserve(Controls::ourUserDataPoolSize + n) !=
        Controls::ourUserDataPoolSize + n)
    {
        Controls::ourStringPoolSize = old;
        return old;
    }
    if (L && n > 0)
        luaS_resize(L, &L->strt, n);
    return n;
}

void ResizeUserDataTable(lua_State* L)
{
    if (L && Controls::ourUserDataPoolSize > 0)
        luaS_resize(L, &L->udt, Controls::ourUserDataPoolSize);
}

void ResetCollectionCursors()
{
    ourStringCursor = 0;
    ourUserDataCursor = 0;
    ourLastUserDataSlice = 0;
    ourFinalizeCursor = -1;
    ourStepCounter = 0;
    ourOldStringBytes = 0;
    ourWholeSweepKeptBytes = 0;
}

void MarkRoots(lua_State* L)
{
    MarkAll(L);
}

namespace
{
// paced: the whole string table is swept instead of a slice when the strings that joined the
// others since the last such sweep come to a share of the strings that sweep kept. A whole
// sweep passes over every string, so it waits until enough of them may have died for the pass
// to pay.
void Step(lua_State* L, bool fromClass, bool paced)
{
    double start = GetHighResolutionTime();
    bool whole =
        paced && ourOldStringBytes > 0 && ourOldStringBytes * kOldStringShare >= ourWholeSweepKeptBytes;
    if (whole)
    {
        // A string keeps the mark of the last step that reached it until the sweep passes
        // its bucket, so a dead one could outlive the whole sweep: the marks start afresh.
        ClearStringMarks(L);
        ourOldStringBytes = 0;
    }
    MarkAll(L);
    int period = Controls::ourGCSweepPeriod;
    if (period == 1)
    {
        SweepUserData(L, false);
        FinalizeUserData(L, false);
    }
    else if (fromClass)
        SweepUserData(L, false);
    else
    {
        unsigned int c = ourStepCounter++;
        if (c % static_cast<unsigned int>(period) != 0 && L->nblocks < L->GCthreshold)
            FinalizeUserData(L, false);
        else
            SweepUserData(L, false);
    }
    SweepYoungStrings(L);
    SweepStrings(L, whole ? StringSweep::Whole : StringSweep::Slice);
    if (whole)
        ourWholeSweepKeptBytes = L->stringbytes;
    UnmarkRecentStrings(L);
    SweepTables(L, false);
    SweepProtos(L, false);
    SweepClosures(L, false);
    ShrinkBuffer(L);
    L->GCthreshold = 2 * L->nblocks;
    Controls::ourGCTime += GetHighResolutionTime() - start;
}
} // namespace

void CollectStep(lua_State* L, bool fromClass)
{
    Step(L, fromClass, false);
}

void CollectPacedStep(lua_State* L)
{
    Step(L, false, true);
}

static void CollectEverything(lua_State* L)
{
    SweepUserData(L, true);
    FinalizeUserData(L, true);
    L->youngstrings.count = L->recentstrings.count = 0; // every string goes
    SweepStrings(L, StringSweep::Everything);
    SweepTables(L, true);
    SweepProtos(L, true);
    SweepClosures(L, true);
}

void CollectFully(lua_State* L)
{
    double start = GetHighResolutionTime();
    CollectEverything(L);
    Controls::ourGCTime += GetHighResolutionTime() - start;
}

void CollectOnClose(lua_State* L, bool)
{
    CollectEverything(L);
}
