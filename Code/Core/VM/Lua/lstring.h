// Interned strings and user data.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lstate.h"

#include <cstddef>

inline size_t sizestring(size_t l)
{
    return offsetof(TString, str) + l + 1;
}

// The memory a user datum with a payload of s bytes takes.
inline size_t sizeudata(size_t s)
{
    return sizeof(TString) + s;
}

// The hash that places a string in script tables, and so fixes their traversal order.
lu_hash luaS_hash(const char* s, size_t l);
// The hash of the string table, which nothing but the table sees.
lu_hash luaS_bucket(const char* s, size_t l);
void luaS_hashkey(TString* ts);
// A string gets its key hash when it first goes into a script table: most strings never do,
// and a lookup of one that is in no table finds nothing wherever it looks.
inline void luaS_makekey(TString* ts)
{
    if (ts->u.s.hash == 0)
        luaS_hashkey(ts);
}
inline int luaS_bucketof(const stringtable& tb, const TString* ts)
{
    return static_cast<int>(ts->u.s.bucket & static_cast<lu_hash>(tb.size - 1));
}

// The links of the tables' chains. A lookup of a new text would read the header of every
// string of its bucket, each a miss of its own in a large table, only to find that none has
// its hash. So each link carries, above the 48 bits of an address, 15 bits of the hash of the
// string it leads to (from the top of the hash, which picks no bucket below 2^17 of them) and
// whether another string follows that one: a lookup reads a string's header only when the
// bits match, and stops at the last one without reading it. Where addresses take the whole
// word the links are plain addresses, and every string matches and may be followed. So are
// they under the address sanitizer: its leak check finds a block only through a plain pointer,
// and took every string a state still held at exit for lost.
#if defined(__SANITIZE_ADDRESS__)
#define WENDAX_PLAIN_STRING_LINKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENDAX_PLAIN_STRING_LINKS 1
#endif
#endif
#ifdef WENDAX_PLAIN_STRING_LINKS
inline constexpr bool kTaggedStringLinks = false;
#else
inline constexpr bool kTaggedStringLinks = sizeof(StringLink) == 8;
#endif
inline constexpr int kStringLinkAddressBits = 48;
inline constexpr StringLink kStringLinkAddress =
    kTaggedStringLinks ? (StringLink(1) << kStringLinkAddressBits) - 1 : ~StringLink(0);
inline constexpr StringLink kStringLinkFollowed = kTaggedStringLinks ? StringLink(1) << 63 : 0;
inline constexpr StringLink kStringLinkTag = ~(kStringLinkAddress | kStringLinkFollowed);

inline TString* luaS_target(StringLink link)
{
    return reinterpret_cast<TString*>(link & kStringLinkAddress);
}
// The tag bits of a bucket hash, in their place in a link.
inline StringLink luaS_linktag(lu_hash h)
{
    if constexpr (kTaggedStringLinks)
        return (static_cast<StringLink>(h >> 17) << kStringLinkAddressBits) & kStringLinkTag;
    return 0;
}
// The link to ts, whose own link is next, with the given tag (0 for user data).
inline StringLink luaS_link(TString* ts, StringLink tag, StringLink next)
{
    return reinterpret_cast<StringLink>(ts) | tag | (next != 0 ? kStringLinkFollowed : 0);
}
// False when the string the link leads to cannot have the bucket hash whose tag is given.
inline bool luaS_linkmatches(StringLink link, StringLink tag)
{
    return ((link ^ tag) & kStringLinkTag) == 0;
}
// False when no string follows the one the link leads to.
inline bool luaS_linkfollowed(StringLink link)
{
    return !kTaggedStringLinks || (link & kStringLinkFollowed) != 0;
}
// Takes out of its chain the object that *at leads to; into is the link that leads to the one
// that holds *at, or null when at is a bucket. The link into the one before no longer says that
// another follows when the last one goes.
inline void luaS_unlink(StringLink* into, StringLink* at)
{
    *at = luaS_target(*at)->nexthash;
    if (*at == 0 && into != nullptr)
        *into &= ~kStringLinkFollowed;
}
void luaS_init(lua_State* L);
void luaS_resize(lua_State* L, stringtable* tb, int newsize);
TString* luaS_newudata(lua_State* L, size_t s, void* udata);
TString* luaS_createudata(lua_State* L, void* udata, int tag);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);

// A piece of a string being made: the text is read, not kept.
struct StringPiece
{
    const char* text;
    size_t length;
};
// The string made of the pieces, total bytes in all. When the string table has it already,
// that one is returned, with no block taken and nothing copied; otherwise a new string is
// written straight from the pieces, with no buffer between them.
TString* luaS_newpieces(lua_State* L, const StringPiece* pieces, int n, size_t total);
// The text s of l bytes n times over, the same way.
TString* luaS_newrepeated(lua_State* L, const char* s, size_t l, size_t n);
TString* luaS_new(lua_State* L, const char* str);
TString* luaS_newfixed(lua_State* L, const char* str);
