#include "Core/VM/Lua/LuaOwnership.h"

#include <vector>

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

bool ourOwnershipLogging = false;

namespace
{
enum class Kind
{
    String,
    Proto,
    Table,
    Closure
};

struct Change
{
    Kind kind;
    void* object;
    int old;
};

// Every count changed since the current store began, so that a refused store can put
// them all back.
std::vector<Change> ourLog;

// Out of line, so that the stores made outside a transaction, nearly all of them, keep
// their counts in registers.
[[gnu::noinline, gnu::cold]] void Record(Kind kind, void* object, int old)
{
    ourLog.push_back({kind, object, old});
}

void Log(Kind kind, void* object, int old)
{
    if (ourOwnershipLogging) [[unlikely]]
        Record(kind, object, old);
}

void Revert(lua_State* L, size_t from)
{
    while (ourLog.size() > from)
    {
        const Change& c = ourLog.back();
        switch (c.kind)
        {
        case Kind::String:
            static_cast<TString*>(c.object)->marked = c.old;
            break;
        case Kind::Proto:
            static_cast<Proto*>(c.object)->marked = c.old;
            break;
        case Kind::Table:
            SetTableCount(static_cast<Hash*>(c.object), c.old);
            NoteCountChange(L->tables, static_cast<Hash*>(c.object), c.old);
            break;
        case Kind::Closure:
            SetClosureCount(static_cast<Closure*>(c.object), c.old);
            NoteCountChange(L->closures, static_cast<Closure*>(c.object), c.old);
            break;
        }
        ourLog.pop_back();
    }
}

// One store: its changes are logged while it runs, and kept when it ends.
struct Transaction
{
    size_t start;
    bool outer;
    Transaction() : start(ourLog.size()), outer(!ourOwnershipLogging) { ourOwnershipLogging = true; }
    ~Transaction()
    {
        if (outer)
        {
            ourOwnershipLogging = false;
            ourLog.clear();
        }
        else
            ourLog.resize(start);
    }
};

int AddCount(int c, bool add, int weight)
{
    if (add)
        return c < 0 ? weight : c + weight;
    // Never below zero: a count that went negative would read as a mark.
    if (c <= 0)
        return c;
    return c > weight ? c - weight : 0;
}

void AdjustTableCount(lua_State* L, Hash* t, bool add, int weight)
{
    int c = GetTableCount(t);
    int n = AddCount(c, add, weight);
    if (n != c)
    {
        Log(Kind::Table, t, c);
        SetTableCount(t, n);
        NoteCountChange(L->tables, t, n);
    }
}

void AdjustClosureCount(lua_State* L, Closure* cl, bool add, int weight)
{
    int c = GetClosureCount(cl);
    int n = AddCount(c, add, weight);
    if (n != c)
    {
        Log(Kind::Closure, cl, c);
        SetClosureCount(cl, n);
        NoteCountChange(L->closures, cl, n);
    }
}

// Where a walk found a table inside itself: the slot and the table holding it.
struct CycleSlot
{
    Hash* table = nullptr;
    int place = -1; // none
};

// A table on the path of the current walk carries this bit in its tag; walks run no
// scripts, so nothing else sees it.
constexpr int kOnPathFlag = 1 << 30;

struct Walk
{
    struct Frame
    {
        Hash* t;
        int index;
        bool keyDone;
    };
    lua_State* L;
    std::vector<Frame> frames;
    CycleSlot cycle;

    explicit Walk(lua_State* state) : L(state) {}

    static bool OnPath(const Hash* t) { return (t->htag & kOnPathFlag) != 0; }
    void Push(Hash* t)
    {
        t->htag |= kOnPathFlag;
        frames.push_back({t, 0, false});
    }
    void Pop()
    {
        frames.back().t->htag &= ~kOnPathFlag;
        frames.pop_back();
    }
    ~Walk()
    {
        for (Frame& f : frames)
            f.t->htag &= ~kOnPathFlag;
    }
};

// Visits one value; a table is counted and queued. False when it closes a cycle.
bool Visit(Walk& walk, const TObject* value, bool add, int weight, Hash* holder, int place)
{
    switch (ttype(value))
    {
    case LUA_TSTRING:
    case LUA_TUSERDATA:
        AdjustStringOwnership(tsvalue(value), add, weight);
        return true;
    case LUA_TMARK:
    case LUA_TFUNCTION:
    {
        Closure* cl = ttype(value) == LUA_TMARK ? infovalue(value)->func : clvalue(value);
        if (!cl->isC)
            AdjustProtoOwnership(cl->f.l, add, weight);
        AdjustClosureCount(walk.L, cl, add, weight);
        return true;
    }
    case LUA_TTABLE:
    {
        Hash* t = hvalue(value);
        if (Walk::OnPath(t))
        {
            walk.cycle = {holder, place};
            return false;
        }
        AdjustTableCount(walk.L, t, add, weight);
        walk.Push(t);
        return true;
    }
    default:
        return true;
    }
}

// The walk uses its own work list, so that deep nesting cannot exhaust the native stack.
bool RunWalk(lua_State* L, const TObject* value, bool add, int weight, CycleSlot& cycle)
{
    if (ttype(value) != LUA_TTABLE)
    {
        Walk none(L);
        return Visit(none, value, add, weight, nullptr, -1);
    }
    Walk walk(L);
    if (!Visit(walk, value, add, weight, nullptr, -1))
        return false;
    while (!walk.frames.empty())
    {
        Walk::Frame& f = walk.frames.back();
        if (f.index >= f.t->size)
        {
            walk.Pop();
            continue;
        }
        Hash* t = f.t;
        int place = f.index;
        TObject k;
        luaH_keyat(t, place, &k);
        // Dead keys stay counted while their node holds them.
        if (ttype(&k) == LUA_TNIL)
        {
            f.index++;
            continue;
        }
        if (!f.keyDone)
        {
            f.keyDone = true;
            if (!Visit(walk, &k, add, weight, t, place))
            {
                cycle = walk.cycle;
                return false;
            }
            continue;
        }
        // the frame may have moved when the key pushed a table
        walk.frames.back().index++;
        walk.frames.back().keyDone = false;
        const TObject* v = luaH_valat(t, place);
        if (ttype(v) != LUA_TNIL && !Visit(walk, v, add, weight, t, place))
        {
            cycle = walk.cycle;
            return false;
        }
    }
    return true;
}

// The weight a table passes on to what it holds. A table marked by a running collection
// step (a native finalizer may store into one) holds no count.
int StoreWeight(const Hash* t)
{
    int c = GetTableCount(t);
    return c > 0 ? c : 0;
}

[[noreturn]] void Refuse(lua_State* L, size_t from, const CycleSlot& cycle)
{
    Revert(L, from);
    if (cycle.place >= 0)
        luaH_clearat(cycle.table, cycle.place);
    lua_error(L, "Assignment causes a circular table reference");
}

// Values under which no table can lie: their counts change without a walk, which then can
// neither find a cycle nor need undoing.
bool IsLeaf(const TObject* value)
{
    switch (ttype(value))
    {
    case LUA_TNIL:
    case LUA_TFALSE:
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TUSERDATA:
        return true;
    default:
        return false;
    }
}

// A new value for an entry that exists already, both values leaves: the counts move as the
// walks would move them, in the same order.
void ReplaceLeaf(TObject* slot, const TObject* value, int w)
{
    if (ttype(slot) == LUA_TSTRING || ttype(slot) == LUA_TUSERDATA)
        AdjustStringOwnership(tsvalue(slot), false, w);
    setobj(slot, value);
    if (ttype(value) == LUA_TSTRING || ttype(value) == LUA_TUSERDATA)
        AdjustStringOwnership(tsvalue(value), true, w);
}

// Stores value into t[key] and moves the counts; a refused store is undone whole.
void CountedStore(lua_State* L, Hash* t, const TObject* keyv, const TObject* value)
{
    int w = StoreWeight(t);
    TObject newvalue = *value;
    TObject k = *keyv;
    if (w == 0)
    {
        // Nothing to move: the old value is not even looked at.
        setobj(luaH_set(L, t, &k), &newvalue);
        return;
    }
    const TObject* existing = luaH_get(L, t, &k);
    bool existed = existing != &luaO_nilobject;
    if (existed && IsLeaf(existing) && IsLeaf(&newvalue))
    {
        ReplaceLeaf(const_cast<TObject*>(existing), &newvalue, w);
        return;
    }
    TObject old = *existing;
    Transaction tx;
    CycleSlot cycle;
    if (ttype(&old) != LUA_TNIL && !RunWalk(L, &old, false, w, cycle))
        Refuse(L, tx.start, cycle);
    TObject* slot = luaH_set(L, t, &k);
    *slot = newvalue;
    bool ok = existed || RunWalk(L, &k, true, w, cycle);
    if (ok && ttype(&newvalue) != LUA_TNIL)
        ok = RunWalk(L, &newvalue, true, w, cycle);
    if (ok)
        return;
    // Undo the store itself, so that nothing in an owned table is left without its counts.
    Revert(L, tx.start);
    int holder = -1;
    for (int i = 0; i < t->size; i++)
    {
        TObject held;
        luaH_keyat(t, i, &held);
        if (luaO_equalObj(&held, &k))
            holder = i;
    }
    if (holder >= 0)
    {
        if (existed)
            *luaH_valat(t, holder) = old;
        else
            luaH_clearat(t, holder);
        if (cycle.table == t && cycle.place == holder)
            cycle.place = -1; // the restored entry closes no cycle
    }
    Refuse(L, tx.start, cycle);
}
} // namespace

void AdjustStringOwnership(TString* s, bool add, int weight)
{
    int m = s->marked;
    int n = StringCountAfter(m, add, weight);
    if (n != m)
    {
        s->marked = n;
        Log(Kind::String, s, m); // last, so that the record is a jump
    }
}

void AdjustProtoOwnership(Proto* root, bool add, int weight)
{
    std::vector<Proto*> work{root};
    while (!work.empty())
    {
        Proto* p = work.back();
        work.pop_back();
        int m = p->marked;
        int n = m;
        if (add)
            n = (m <= 0 ? m : 0) - weight;
        else if (m < 0)
            n = (m + weight > 0) ? 0 : m + weight;
        if (n != m)
        {
            Log(Kind::Proto, p, m);
            p->marked = n;
        }
        if (p->source)
            AdjustStringOwnership(p->source, add, weight);
        for (int i = 0; i < p->nkstr; i++)
            AdjustStringOwnership(p->kstr[i], add, weight);
        for (int i = 0; i < p->nlocvars; i++)
            if (p->locvars[i].varname)
                AdjustStringOwnership(p->locvars[i].varname, add, weight);
        for (int i = 0; i < p->nkproto; i++)
            work.push_back(p->kproto[i]);
    }
}

void AdjustOwnership(lua_State* L, const TObject* value, bool add, int weight)
{
    Transaction tx;
    CycleSlot cycle;
    if (!RunWalk(L, value, add, weight, cycle))
        Refuse(L, tx.start, cycle);
}

int GetOwnership(const TObject* value)
{
    switch (ttype(value))
    {
    case LUA_TSTRING:
    case LUA_TUSERDATA:
        return tsvalue(value)->marked < 0 ? -tsvalue(value)->marked : 0;
    case LUA_TTABLE:
    {
        int c = GetTableCount(hvalue(value));
        return c > 0 ? c : 0;
    }
    case LUA_TFUNCTION:
    {
        int c = GetClosureCount(clvalue(value));
        return c > 0 ? c : 0;
    }
    case LUA_TMARK:
    {
        int c = GetClosureCount(infovalue(value)->func);
        return c > 0 ? c : 0;
    }
    default:
        return 0;
    }
}

bool IsOwned(const TObject* value)
{
    return GetOwnership(value) > 0;
}

void HoldValue(lua_State* L, const TObject* value, bool add)
{
    AdjustOwnership(L, value, add, 1);
}

void HoldField(lua_State* L, Hash* table, const std::string& name, bool add)
{
    TString* s = luaS_newlstr(L, name.data(), name.size());
    const TObject* v = luaH_getstr(table, s);
    if (ttype(v) == LUA_TNIL)
        return;
    TObject k;
    ttype(&k) = LUA_TSTRING;
    tsvalue(&k) = s;
    TObject value = *v;
    AdjustOwnership(L, &k, add, 1);
    AdjustOwnership(L, &value, add, 1);
}

void RemoveOwnedField(lua_State* L, Hash* table, TString* name)
{
    const TObject* v = luaH_getstr(table, name);
    if (v == &luaO_nilobject)
        return;
    TObject value = *v;
    int c = GetOwnership(&value);
    TObject* slot = const_cast<TObject*>(v);
    setnilvalue(slot); // the key stays as a dead key, counted as it was
    if (c > 0)
        AdjustOwnership(L, &value, false, c);
}

void ReleaseDroppedKey(lua_State* L, Hash* table, const TObject* keyv)
{
    int w = GetTableCount(table);
    if (w <= 0)
        return;
    CycleSlot cycle;
    // A dropped key goes whatever it holds; a cycle under it only stops the walk there.
    RunWalk(L, keyv, false, w, cycle);
    (void)L;
}

void AccountedRawSet(lua_State* L, Hash* t, const TObject* key, const TObject* value)
{
    CountedStore(L, t, key, value);
}

void AccountedSetTable(lua_State* L, TObject* table, TObject* key)
{
    if (ttype(table) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    Hash* t = hvalue(table);
    if (StoreWeight(t) == 0)
    {
        // Key and value lie on the stack, which a rehash of the table leaves alone.
        setobj(luaH_set(L, t, key), L->top - 1);
        return;
    }
    CountedStore(L, t, key, L->top - 1);
}

void AccountedSetGlobal(lua_State* L, TString* name)
{
    Hash* gt = L->gt;
    int w = StoreWeight(gt);
    TObject k;
    ttype(&k) = LUA_TSTRING;
    tsvalue(&k) = name;
    const TObject* existing = luaH_getstr(gt, name);
    Closure* tm = luaT_gettmbyObj(L, existing, TM_SETGLOBAL);
    if (tm == nullptr)
    {
        // Walks even at weight 0, so that a global never takes a circular table.
        bool existed = existing != &luaO_nilobject;
        TObject newvalue = *(L->top - 1);
        if (existed && IsLeaf(existing) && IsLeaf(&newvalue))
        {
            ReplaceLeaf(const_cast<TObject*>(existing), &newvalue, w);
            return;
        }
        TObject old = *existing;
        Transaction tx;
        CycleSlot cycle;
        if (ttype(&old) != LUA_TNIL && !RunWalk(L, &old, false, w, cycle))
            Refuse(L, tx.start, cycle);
        *luaH_set(L, gt, &k) = newvalue;
        bool ok = existed || RunWalk(L, &k, true, w, cycle);
        if (ok && ttype(&newvalue) != LUA_TNIL)
            ok = RunWalk(L, &newvalue, true, w, cycle);
        if (ok)
            return;
        Revert(L, tx.start);
        TObject* slot = const_cast<TObject*>(luaH_getstr(gt, name));
        if (slot != &luaO_nilobject)
        {
            if (existed)
                *slot = old;
            else
                setnilvalue(slot);
            if (cycle.place >= 0 && luaH_valat(cycle.table, cycle.place) == slot)
                cycle.place = -1;
        }
        Refuse(L, tx.start, cycle);
    }
    TObject old = *existing;
    {
        Transaction tx;
        CycleSlot cycle;
        if (ttype(&old) != LUA_TNIL && !RunWalk(L, &old, false, w, cycle))
            Refuse(L, tx.start, cycle);
    }
    luaD_checkstack(L, 3);
    *(L->top + 2) = *(L->top - 1); // new value
    *(L->top + 1) = old;
    ttype(L->top) = LUA_TSTRING;
    tsvalue(L->top) = name;
    clvalue(L->top - 1) = tm;
    ttype(L->top - 1) = LUA_TFUNCTION;
    L->top += 3;
    luaD_call(L, L->top - 4, 0);
    const TObject* now = luaH_getstr(gt, name);
    if (ttype(now) != LUA_TNIL)
    {
        TObject value = *now;
        AdjustOwnership(L, &value, true, w);
    }
}

void AccountedSetList(lua_State* L, StkId* top, Instruction i)
{
    int n = GETARG_B(i);
    int aux = GETARG_A(i) * LFIELDS_PER_FLUSH;
    *top -= n;
    StkId values = *top;
    if (ttype(values - 1) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    Hash* arr = hvalue(values - 1);
    for (; n; n--)
    {
        TObject key;
        setnvalue(&key, n + aux);
        L->top = values + n; // the values not stored yet stay on the stack
        CountedStore(L, arr, &key, values + n - 1);
    }
    L->top = values;
}

void AccountedSetMap(lua_State* L, StkId* top, Instruction i)
{
    int n = GETARG_U(i);
    StkId finaltop = *top - 2 * n;
    if (ttype(finaltop - 1) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    Hash* arr = hvalue(finaltop - 1);
    StkId pair = *top;
    for (; n; n--)
    {
        pair -= 2;
        L->top = pair + 2;
        CountedStore(L, arr, pair, pair + 1);
    }
    L->top = finaltop;
    *top = finaltop;
}
