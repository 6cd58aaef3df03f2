// The accounted table stores: every store the core or the program makes into a table
// goes through these, so that the values a table holds carry the table's ownership.
#pragma once

#include "Core/VM/Lua/lobject.h"

// t[key] = value on top (the caller pops); a store into anything but a table fails.
void AccountedSetTable(lua_State* L, TObject* table, TObject* key);
// global name = value on top (the caller pops); the old value's "setglobal" method runs.
void AccountedSetGlobal(lua_State* L, TString* name);
// OP_SETLIST and OP_SETMAP; they move the interpreter's top below the stored values.
void AccountedSetList(lua_State* L, StkId* top, Instruction i);
void AccountedSetMap(lua_State* L, StkId* top, Instruction i);
// Raw store of value into t[key] with the counts moved (the API's lua_rawset and friends).
void AccountedRawSet(lua_State* L, Hash* t, const TObject* key, const TObject* value);
