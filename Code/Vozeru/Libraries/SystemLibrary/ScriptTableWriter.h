// Writes the entries of the table on top of the script stack: a text form, one "key = value"
// line per entry with nested tables between braces, and an archive form with the same layout
// in which numbers are raw IEEE 754 bytes. The table stays on the stack.
#pragma once

#include <iosfwd>

class IOInterface;
struct lua_State;

// A key that is neither a number nor a string, or nesting deeper than the readers take,
// throws Exception; what was written before it stays written.
void WriteScriptTable(lua_State* L, std::ostream& out, int depth);
void WriteArchiveScriptTable(lua_State* L, IOInterface& out, int depth);
