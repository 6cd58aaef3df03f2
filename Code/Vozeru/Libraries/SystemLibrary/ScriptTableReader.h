// Reads script tables back from the two forms that the writers make, pushing one new table.
// Reading only parses: nothing is run, and only numbers, strings, false, tables, Vectors,
// Matrices and Quatns can be made.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

// The text form; a zero character ends the text like its end. Text that stops being readable
// ends the reading there, the table holding what was read before; text that ends inside a
// nested table, an entry or a value throws Exception naming the source. Returns how many
// characters were read: less than the length when the reading stopped early.
std::size_t ReadScriptTable(lua_State* L, const char* text, std::size_t length, const std::string& source);
// The decompressed payload of the archive form. Reading stops where the layout is broken;
// data that ends inside a value throws the archive's "RQ0007" text, inside a nested table an
// Exception naming the source.
void ReadArchiveScriptTable(lua_State* L, const std::string& bytes, const std::string& source);
// Both throw Exception naming the source for tables nested deeper than the writers allow.
