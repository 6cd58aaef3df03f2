#include "Core/VM/Lua/lstring.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"

#include <cstring>
#include <initializer_list>

// Tables stop doubling here.
static constexpr int kMaxStringTableSize = 1 << 30;

void luaS_init(lua_State* L)
{
    L->strt.hash = luaM_newvector(L, 1, StringLink);
    L->udt.hash = luaM_newvector(L, 1, StringLink);
    L->nblocks += 2 * sizeof(StringLink);
    L->strt.size = L->udt.size = 1;
    L->strt.nuse = L->udt.nuse = 0;
    L->strt.hash[0] = L->udt.hash[0] = 0;
}

// A string's key hash reads its length and its first l / step bytes, at most 63 of them.
static size_t hashedbytes(size_t l)
{
    return l / ((l >> 5) | 1);
}

static lu_hash hashbyte(lu_hash h, unsigned char c)
{
    return h ^ ((h << 5) + (h >> 2) + c);
}

// 32-bit arithmetic throughout, so that traversal orders match the original platform.
lu_hash luaS_hash(const char* s, size_t l)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    lu_hash h = static_cast<lu_hash>(l);
    size_t count = hashedbytes(l);
    for (; count >= 4; count -= 4, p += 4)
        h = hashbyte(hashbyte(hashbyte(hashbyte(h, p[0]), p[1]), p[2]), p[3]);
    while (count-- > 0)
        h = hashbyte(h, *(p++));
    return h;
}

void luaS_hashkey(TString* ts)
{
    ts->u.s.hash = luaS_hash(ts->str, ts->len);
}

namespace
{
// The string table's hash. Each byte of the key hash waits for the one before it; this one
// takes sixteen bytes a step. It reads a text of up to kWholeText bytes whole and of a longer
// one its first and last 32 bytes and two 16-byte chunks from the middle, so that making a
// long string costs no more than making a short one.
constexpr size_t kChunk = 16;
constexpr size_t kWholeText = 4 * kChunk;
constexpr uint64_t kSeedLength = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kSeedStart = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kSeedChunk = 0x94D049BB133111EBull;

uint64_t load64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Fewer than 8 bytes read without a copy, in loads that overlap; the text's length, which
// the hash reads too, tells apart what an overlap could confuse.
uint64_t loadshort(const char* p, size_t n)
{
    if (n >= 4)
    {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, sizeof(low));
        std::memcpy(&high, p + n - 4, sizeof(high));
        return low | static_cast<uint64_t>(high) << 32;
    }
    if (n == 0)
        return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | static_cast<uint64_t>(u[n / 2]) << 8 | static_cast<uint64_t>(u[n - 1]) << 16;
}

// Both halves of the full product, so that every bit of each factor reaches the low bits
// that pick the bucket.
uint64_t fold(uint64_t a, uint64_t b)
{
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// text.Chunk(offset, count, scratch) gives count bytes at offset, in place or copied into
// scratch; offsets come in rising order.
template <class Text>
lu_hash buckethash(Text& text, size_t l)
{
    uint64_t h = fold(l ^ kSeedLength, kSeedStart);
    auto take = [&](size_t offset, size_t count)
    {
        char scratch[kChunk];
        const char* p = text.Chunk(offset, count, scratch);
        uint64_t first = count >= 8 ? load64(p) : loadshort(p, count);
        uint64_t second = count >= kChunk ? load64(p + 8) : count > 8 ? loadshort(p + 8, count - 8) : 0;
        h = fold(first ^ h, second ^ kSeedChunk);
    };
    if (l <= kWholeText)
    {
        size_t offset = 0;
        for (; offset + kChunk <= l; offset += kChunk)
            take(offset, kChunk);
        if (offset < l)
            take(offset, l - offset);
    }
    else
    {
        take(0, kChunk);
        take(kChunk, kChunk);
        take((l - kChunk) / 3, kChunk);
        take(2 * (l - kChunk) / 3, kChunk);
        take(l - 2 * kChunk, kChunk);
        take(l - kChunk, kChunk);
    }
    return static_cast<lu_hash>(h ^ (h >> 32));
}

struct Contiguous
{
    const char* s;

    const char* Chunk(size_t offset, size_t, char*) const { return s + offset; }
};
} // namespace

lu_hash luaS_bucket(const char* s, size_t l)
{
    Contiguous text{s};
    return buckethash(text, l);
}

void luaS_resize(lua_State* L, stringtable* tb, int newsize)
{
    StringLink* newhash = luaM_newvector(L, newsize, StringLink);
    for (int i = 0; i < newsize; i++)
        newhash[i] = 0;
    bool isudata = tb == &L->udt;
    for (int i = 0; i < tb->size; i++)
    {
        StringLink link = tb->hash[i];
        while (link)
        {
            TString* p = luaS_target(link);
            link = p->nexthash;
            lu_hash h = isudata ? IntPoint(p->u.d.value) : p->u.s.bucket;
            int h1 = static_cast<int>(h & static_cast<lu_hash>(newsize - 1));
            p->nexthash = newhash[h1];
            newhash[h1] = luaS_link(p, isudata ? 0 : luaS_linktag(h), p->nexthash);
        }
    }
    luaM_freevector(L, tb->hash);
    L->nblocks += (newsize - tb->size) * sizeof(StringLink);
    tb->size = newsize;
    tb->hash = newhash;
}

static void newentry(lua_State* L, stringtable* tb, TString* ts, StringLink tag, int h)
{
    RELEASE_ASSERT((reinterpret_cast<StringLink>(ts) & ~kStringLinkAddress) == 0);
    ts->nexthash = tb->hash[h];
    tb->hash[h] = luaS_link(ts, tag, ts->nexthash);
    tb->nuse++;
    if (tb->nuse > static_cast<lu_hash>(tb->size) && tb->size < kMaxStringTableSize)
        luaS_resize(L, tb, tb->size * 2);
}

static int bucketof(const stringtable& tb, lu_hash h)
{
    return static_cast<int>(h & static_cast<lu_hash>(tb.size - 1));
}

// The string of the bucket hash h whose text passes same, or null.
template <class Same>
static TString* findstring(const stringtable& tb, lu_hash h, size_t l, const Same& same)
{
    StringLink tag = luaS_linktag(h);
    for (StringLink link = tb.hash[bucketof(tb, h)]; link != 0;)
    {
        if (luaS_linkmatches(link, tag))
        {
            TString* ts = luaS_target(link);
            if (ts->u.s.bucket == h && ts->len == l && same(ts->str))
                return ts;
        }
        if (!luaS_linkfollowed(link))
            break;
        link = luaS_target(link)->nexthash;
    }
    return nullptr;
}

// Room in the young strings is reserved before a string's block is taken, so that linking
// it in cannot fail half way.
static TString* newstringblock(lua_State* L, size_t l)
{
    ReserveVectorRoom(L, L->youngstrings);
    TString* ts = static_cast<TString*>(luaM_malloc(L, sizestring(l)));
    ts->len = static_cast<uint32_t>(l);
    ts->str[l] = 0;
    return ts;
}

static void linkstring(lua_State* L, TString* ts, lu_hash h)
{
    ts->marked = 0;
    ts->nexthash = 0;
    ts->u.s.hash = 0; // made when it becomes a key
    ts->u.s.constindex = 0;
    ts->u.s.bucket = h;
    L->nblocks += sizestring(ts->len);
    L->stringbytes += sizestring(ts->len);
    AppendToVector(L->youngstrings, ts);
    newentry(L, &L->strt, ts, luaS_linktag(h), bucketof(L->strt, h));
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l)
{
    lu_hash h = luaS_bucket(str, l);
    if (TString* found =
            findstring(L->strt, h, l, [&](const char* s) { return std::memcmp(str, s, l) == 0; }))
        return found;
    TString* ts = newstringblock(L, l);
    std::memcpy(ts->str, str, l);
    linkstring(L, ts, h);
    return ts;
}

namespace
{
// A text not yet written out anywhere: it is read in place for its hash and compared with the
// strings of its bucket in place.
template <class Text>
TString* newtext(lua_State* L, size_t l, const Text& text)
{
    Text reader = text;
    lu_hash h = buckethash(reader, l);
    if (TString* found = findstring(L->strt, h, l, [&](const char* s) { return text.Equals(s); }))
        return found;
    TString* ts = newstringblock(L, l);
    text.Write(ts->str);
    linkstring(L, ts, h);
    return ts;
}

struct Pieces
{
    const StringPiece* pieces;
    int n;

    int current = 0;  // the piece that holds start
    size_t start = 0; // where it starts in the text

    const char* Chunk(size_t offset, size_t count, char* scratch)
    {
        while (offset >= start + pieces[current].length)
            start += pieces[current++].length;
        size_t within = offset - start;
        if (within + count <= pieces[current].length)
            return pieces[current].text + within;
        char* out = scratch;
        for (int i = current; count > 0; i++, within = 0)
        {
            size_t take = pieces[i].length - within < count ? pieces[i].length - within : count;
            std::memcpy(out, pieces[i].text + within, take);
            out += take;
            count -= take;
        }
        return scratch;
    }
    bool Equals(const char* s) const
    {
        for (int i = 0; i < n; s += pieces[i++].length)
            if (std::memcmp(s, pieces[i].text, pieces[i].length) != 0)
                return false;
        return true;
    }
    void Write(char* out) const
    {
        for (int i = 0; i < n; out += pieces[i++].length)
            std::memcpy(out, pieces[i].text, pieces[i].length);
    }
};

// n copies of a text of l bytes; a text of that length is such a repetition when it starts
// with the text and each byte past the first copy equals the byte l places before it.
struct Repeated
{
    const char* s;
    size_t l;
    size_t total;

    const char* Chunk(size_t offset, size_t count, char* scratch) const
    {
        size_t within = offset % l;
        if (within + count <= l)
            return s + within;
        for (size_t done = 0; done < count; within = 0)
        {
            size_t take = l - within < count - done ? l - within : count - done;
            std::memcpy(scratch + done, s + within, take);
            done += take;
        }
        return scratch;
    }
    bool Equals(const char* t) const
    {
        return std::memcmp(t, s, l) == 0 && std::memcmp(t + l, t, total - l) == 0;
    }
    void Write(char* out) const
    {
        std::memcpy(out, s, l);
        for (size_t done = l; done < total;)
        {
            size_t copy = done < total - done ? done : total - done;
            std::memcpy(out + done, out, copy);
            done += copy;
        }
    }
};
} // namespace

TString* luaS_newpieces(lua_State* L, const StringPiece* pieces, int n, size_t total)
{
    return newtext(L, total, Pieces{pieces, n});
}

TString* luaS_newrepeated(lua_State* L, const char* s, size_t l, size_t n)
{
    if (l == 0 || n == 0)
        return luaS_newlstr(L, "", 0);
    return newtext(L, l * n, Repeated{s, l, l * n});
}

TString* luaS_newudata(lua_State* L, size_t s, void* udata)
{
    TString* ts = static_cast<TString*>(luaM_malloc(L, sizeudata(s)));
    ts->marked = 0;
    ts->nexthash = 0;
    ts->len = static_cast<uint32_t>(s);
    ts->u.d.tag = 0;
    // Without a pointer the payload is the block itself, so every such datum is distinct.
    ts->u.d.value = (udata == nullptr) ? static_cast<void*>(ts + 1) : udata;
    L->nblocks += sizeudata(s);
    int h1 = static_cast<int>(IntPoint(ts->u.d.value) & static_cast<lu_hash>(L->udt.size - 1));
    newentry(L, &L->udt, ts, 0, h1);
    return ts;
}

TString* luaS_createudata(lua_State* L, void* udata, int tag)
{
    int h1 = static_cast<int>(IntPoint(udata) & static_cast<lu_hash>(L->udt.size - 1));
    for (StringLink link = L->udt.hash[h1]; link != 0; link = luaS_target(link)->nexthash)
    {
        TString* ts = luaS_target(link);
        if (udata == ts->u.d.value && (tag == ts->u.d.tag || tag == LUA_ANYTAG))
            return ts;
    }
    TString* ts = luaS_newudata(L, 0, udata);
    if (tag != LUA_ANYTAG)
        ts->u.d.tag = tag;
    return ts;
}

TString* luaS_new(lua_State* L, const char* str)
{
    return luaS_newlstr(L, str, std::strlen(str));
}

TString* luaS_newfixed(lua_State* L, const char* str)
{
    TString* ts = luaS_new(L, str);
    if (ts->marked == 0)
        ts->marked = FIXMARK;
    return ts;
}

void luaS_freeall(lua_State* L)
{
    for (stringtable* tb : {&L->strt, &L->udt})
    {
        bool isudata = tb == &L->udt;
        for (int i = 0; i < tb->size; i++)
        {
            StringLink link = tb->hash[i];
            while (link)
            {
                TString* p = luaS_target(link);
                link = p->nexthash;
                size_t size = isudata ? sizeudata(p->len) : sizestring(p->len);
                L->nblocks -= size;
                if (!isudata)
                    L->stringbytes -= size;
                luaM_free(L, p);
            }
            tb->hash[i] = 0;
        }
        tb->nuse = 0;
        L->nblocks -= tb->size * sizeof(StringLink);
        luaM_freevector(L, tb->hash);
        tb->hash = nullptr;
        tb->size = 0;
    }
}
