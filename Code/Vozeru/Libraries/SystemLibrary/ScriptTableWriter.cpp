/*
 * Walks a script table and writes its entries in one layout to either of two outputs, printed text
 * or an archive with raw numbers. The public functions wrap their output in a sink and start
 * WriteEntries, which checks an entry, then passes its key to WriteKey and its value to
 * WriteValue; a nested table leads back into WriteEntries one level deeper. The traversal keeps
 * table, key and value in consecutive script stack slots, so the helpers must leave the stack as
 * they found it. One sink serves all levels of a call and counts the bytes of the whole save.
 */
#include "Vozeru/Libraries/SystemLibrary/ScriptTableWriter.h"

#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/RaisedAt.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableFormat.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace
{
[[noreturn]] void ThrowWriteError(const char* file, int line, const char* message)
{
    ThrowRaisedAt(file, line, message);
}

// A macro, so that __FILE__ and __LINE__ name the check that failed and not a shared helper.
#define TABLE_WRITE_THROW(message) ThrowWriteError(__FILE__, __LINE__, message)

// Where the pieces of an entry go: the text form prints numbers, the archive form stores
// their bytes.
class TableSink
{
public:
    virtual ~TableSink() = default;
    virtual void Text(const char* text, std::size_t length) = 0;
    virtual void Number(double value) = 0;
    virtual void Component(float value) = 0;

    // The overrides of the two-argument Text in the derived sinks hide this overload, so the
    // writers call it through a TableSink reference.
    void Text(const char* text) { Text(text, std::strlen(text)); }
    void Tabs(int depth)
    {
        for (int i = 0; i < depth; ++i)
            Text("\t", 1);
    }

protected:
    // Counts the bytes about to be written. The readers take a file (the text form) or a payload
    // (the archive form) of at most kMaxScriptTableArchiveBytes; a save past that would succeed
    // and never load again, so it fails here and the old file stays.
    void Spend(std::size_t bytes)
    {
        // The count is raised and tested before the bytes go out, so the piece that crosses the
        // limit is not written. A total of exactly kMaxScriptTableArchiveBytes still passes.
        myWritten += bytes;
        if (myWritten > kMaxScriptTableArchiveBytes)
            ThrowException("Error in written table (it is larger than the %u bytes a table file may hold)",
                           kMaxScriptTableArchiveBytes);
    }

private:
    std::size_t myWritten = 0;
};

class TextSink : public TableSink
{
public:
    explicit TextSink(std::ostream& out) : myOut(out) {}
    void Text(const char* text, std::size_t length) override
    {
        Spend(length);
        myOut.write(text, static_cast<std::streamsize>(length));
    }
    void Number(double value) override { Printed(value); }
    void Component(float value) override { Printed(value); }

private:
    void Printed(double value)
    {
        char text[32];
        // "%g" keeps six significant digits, so 0.1234567 is printed as 0.123457. Its longest
        // results, such as -1.23457e-308, fit well within the 32 characters.
        int length = std::snprintf(text, sizeof(text), "%g", value);
        Text(text, static_cast<std::size_t>(length));
    }

    std::ostream& myOut;
};

class ArchiveSink : public TableSink
{
public:
    explicit ArchiveSink(IOInterface& out) : myOut(out) {}
    void Text(const char* text, std::size_t length) override
    {
        Spend(length);
        myOut.Write(text, static_cast<int>(length));
    }
    void Number(double value) override
    {
        Spend(sizeof value);
        myOut << value;
    }
    // Components stay single precision here while Number stores a double. With the punctuation
    // kept as text, a Vector takes 1 + 4 + 2 + 4 + 2 + 4 + 1 = 18 bytes.
    void Component(float value) override
    {
        Spend(sizeof value);
        myOut << value;
    }

private:
    IOInterface& myOut;
};

template <class T>
const T* UserValue(lua_State* L, int index)
{
    // Registration is tested first, because ourTag identifies T only once T is registered. A null
    // result lets WriteValue go on to the next type it knows.
    if (!UserDataTypeHandler<T>::IsRegistered() || lua_type(L, index) != LUA_TUSERDATA ||
        lua_tag(L, index) != UserDataTypeHandler<T>::ourTag)
        return nullptr;
    return static_cast<const T*>(lua_touserdata(L, index));
}

void Components(TableSink& sink, std::initializer_list<float> values)
{
    bool first = true;
    for (float value : values)
    {
        if (!first)
            sink.Text(", ");
        sink.Component(value);
        first = false;
    }
}

void WriteKey(lua_State* L, TableSink& sink, int index)
{
    // The type is tested with lua_type and not lua_isnumber, which would also accept numeric
    // strings; those are handled on the copy below, where the key "007" comes out as 7.
    if (lua_type(L, index) == LUA_TNUMBER)
    {
        sink.Number(lua_tonumber(L, index));
        return;
    }
    if (lua_type(L, index) != LUA_TSTRING)
        TABLE_WRITE_THROW("Error in written table (key is not string or number)");
    // A string that reads as a number is written as that number; the test converts, so it
    // runs on a copy and leaves the key that the traversal needs unchanged.
    lua_pushvalue(L, index);
    if (lua_isnumber(L, -1))
        sink.Number(lua_tonumber(L, -1));
    else
    {
        sink.Text("\"");
        sink.Text(lua_tostring(L, -1));
        sink.Text("\"");
    }
    lua_pop(L, 1);
}

void WriteEntries(lua_State* L, TableSink& sink, int depth);

// The file's strings run from one double quote to the next, with no escapes: a string holding a
// double quote would not read back as written and would take the entries after it along. Such an
// entry is refused, naming its key.
void RequireWritableString(lua_State* L, int index, int keyIndex)
{
    // The type test must come first: lua_tostring turns a number into a string in place, and a key
    // changed that way would break the lua_next traversal. The message below uses a pushed copy
    // for the same reason.
    if (lua_type(L, index) != LUA_TSTRING || !std::strchr(lua_tostring(L, index), '"'))
        return;
    lua_pushvalue(L, keyIndex);
    std::string key = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                          ? std::string(lua_tostring(L, -1))
                          : std::string("?");
    lua_pop(L, 1);
    std::string message = "Error in written table (the " +
                          std::string(index == keyIndex ? "key" : "value of key") + " \"" + key +
                          "\" holds a double quote, which a table file cannot hold)";
    TABLE_WRITE_THROW(message.c_str());
}

void WriteValue(lua_State* L, TableSink& sink, int depth)
{
    // The value is on top of the stack. The index is taken as an absolute one so that it stays
    // right whatever is pushed later.
    int value = lua_gettop(L);
    int type = lua_type(L, value);
    if (type == LUA_TNUMBER)
        sink.Number(lua_tonumber(L, value));
    else if (type == LUA_TFALSE)
        sink.Text("false");
    else if (type == LUA_TSTRING)
    {
        sink.Text("\"");
        sink.Text(lua_tostring(L, value));
        sink.Text("\"");
    }
    else if (const Vector* v = UserValue<Vector>(L, value))
    {
        sink.Text("(");
        Components(sink, {v->x, v->y, v->z});
        sink.Text(")");
    }
    else if (const Matrix* m = UserValue<Matrix>(L, value))
    {
        sink.Text("[ ");
        // Four rows of three components are written, so an identity matrix reads "[ (1, 0, 0) (0,
        // 1, 0) (0, 0, 1) (0, 0, 0) ]".
        for (int row = 0; row < 4; ++row)
        {
            sink.Text("(");
            Components(sink, {m->m[row][0], m->m[row][1], m->m[row][2]});
            sink.Text(row < 3 ? ") " : ")");
        }
        sink.Text(" ]");
    }
    else if (const Quatn* q = UserValue<Quatn>(L, value))
    {
        sink.Text("<");
        Components(sink, {q->x, q->y, q->z, q->w});
        sink.Text(">");
    }
    else if (type == LUA_TTABLE)
    {
        // The braces stand on their own lines at the depth of the key. At depth 0, a table a
        // holding b = 1 gives the lines "a" =, {, a tab with "b" = 1, and }.
        sink.Text("\n");
        sink.Tabs(depth);
        sink.Text("{\n");
        WriteEntries(L, sink, depth + 1);
        sink.Tabs(depth);
        sink.Text("}");
    }
}

void WriteEntries(lua_State* L, TableSink& sink, int depth)
{
    // This limit also ends the recursion for a table that contains itself, directly or through
    // others.
    if (depth > kMaxScriptTableDepth)
        TABLE_WRITE_THROW("Error in written table (tables are nested too deeply)");
    // Every open level keeps its key and value on the stack until its nested table is done, so the
    // room is checked again at each level.
    if (lua_stackspace(L) < kScriptTableStackMargin)
        TABLE_WRITE_THROW("Error in written table (no script stack left for its nesting)");
    int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table))
    {
        // Both checks run before the indentation, so an entry refused for a double quote leaves no
        // half-written line behind.
        RequireWritableString(L, table + 1, table + 1);
        RequireWritableString(L, table + 2, table + 1);
        sink.Tabs(depth);
        WriteKey(L, sink, table + 1);
        sink.Text(" = ");
        WriteValue(L, sink, depth);
        sink.Text("\n");
        // Only the value is popped; lua_next needs the key to find the next entry. At the end it
        // pops the last key too, which leaves the table on top again.
        lua_pop(L, 1);
    }
}
} // namespace

void WriteScriptTable(lua_State* L, std::ostream& out, int depth)
{
    TextSink sink(out);
    int top = lua_gettop(L);
    try
    {
        WriteEntries(L, sink, depth);
    }
    catch (...)
    {
        // A throw from a nested level leaves the keys and values of all open levels on the stack.
        // Cutting back to the old top removes them and keeps the caller's table.
        lua_settop(L, top);
        throw;
    }
}

void WriteArchiveScriptTable(lua_State* L, IOInterface& out, int depth)
{
    ArchiveSink sink(out);
    int top = lua_gettop(L);
    try
    {
        WriteEntries(L, sink, depth);
    }
    catch (...)
    {
        lua_settop(L, top);
        throw;
    }
}
