// Ownership accounting: every string, user datum, table, closure and prototype carries a
// count of the counted references that hold it, kept in its mark field. Held tables (the
// globals of each VM) pass their count on to everything they contain; a collection step
// needs to trace only what is not owned.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <string>

// t[key] = value on top (the caller pops); a store into anything but a table fails.
void AccountedSetTable(lua_State* L, TObject* table, TObject* key);
// global name = value on top (the caller pops); the old value's "setglobal" method runs.
void AccountedSetGlobal(lua_State* L, TString* name);
// OP_SETLIST and OP_SETMAP; they move the interpreter's top below the stored values.
void AccountedSetList(lua_State* L, StkId* top, Instruction i);
void AccountedSetMap(lua_State* L, StkId* top, Instruction i);
// Raw store of value into t[key] with the counts moved (lua_rawset, lua_rawseti and friends).
void AccountedRawSet(lua_State* L, Hash* t, const TObject* key, const TObject* value);

// Adds or removes weight counts on a value and on everything a table holds.
void AdjustOwnership(lua_State* L, const TObject* value, bool add, int weight);
void AdjustStringOwnership(TString* s, bool add, int weight);
void AdjustProtoOwnership(Proto* p, bool add, int weight);
bool IsOwned(const TObject* value);
int GetOwnership(const TObject* value);
// One count more or less on a value (the VM holds its globals tables this way).
void HoldValue(lua_State* L, const TObject* value, bool add);
// One count more or less on the key and the value of a string-keyed entry.
void HoldField(lua_State* L, Hash* table, const std::string& key, bool add);
// Clears a string-keyed entry and takes away the value's whole count.
void RemoveOwnedField(lua_State* L, Hash* table, TString* key);
// A dead node of a table is being dropped by a rehash: its key loses the table's counts.
void ReleaseDroppedKey(lua_State* L, Hash* table, const TObject* key);

// The counts in the mark fields.
int GetTableCount(const Hash* t);
int GetClosureCount(const Closure* c);
void SetTableCount(Hash* t, int count);
void SetClosureCount(Closure* c, int count);
// A table or closure marked by a collection step.
inline constexpr int kMarkedCount = -1;
