#include "Vozeru/Libraries/SystemLibrary/ScriptTableReader.h"

#include "Core/Foundation/Exception.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
void CheckLevel(lua_State* L, int depth, const std::string& source)
{
    if (depth > kMaxScriptTableDepth)
        ThrowException("Script table %s is nested deeper than %d levels.", source.c_str(),
                       kMaxScriptTableDepth);
    if (lua_stackspace(L) < kScriptTableStackMargin)
        ThrowException("Script table %s is nested too deeply for the script stack.", source.c_str());
}

// Key and value on top of the table at index table.
void Store(lua_State* L, int table)
{
    if (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)))
    {
        lua_pop(L, 2);
        return;
    }
    lua_rawset(L, table);
}

Matrix MatrixFromRows(const float rows[4][3])
{
    Matrix m;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m.m[row][column] = rows[row][column];
        m.m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// ---- The text form ----

class TextReader
{
public:
    TextReader(lua_State* L, const char* text, std::size_t length, const std::string& source)
        : myL(L), myStart(text), myPosition(text), myEnd(text + length), mySource(source)
    {
        // A zero character ends the text.
        if (const void* zero = std::memchr(text, 0, length))
            myEnd = static_cast<const char*>(zero);
    }

    // Fills the table on top of the stack; false once the text stopped being readable, which
    // ends the reading at every level.
    bool ReadEntries(int depth);
    // How far the reading came.
    std::size_t GetOffset() const { return static_cast<std::size_t>(myPosition - myStart); }

private:
    static bool IsBlank(char c) { return c == '\t' || c == '\n' || c == ' ' || c == '\r'; }
    bool AtEnd() const { return myPosition >= myEnd; }
    char Next() const { return *myPosition; }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(*myPosition))
            ++myPosition;
    }
    void Take()
    {
        if (!AtEnd())
            ++myPosition;
    }
    void SkipAndTake()
    {
        SkipBlanks();
        Take();
    }
    void TakeWord()
    {
        while (!AtEnd() && !IsBlank(*myPosition))
            ++myPosition;
    }
    // As a formatted stream reads a number: blanks skipped first, then the longest number.
    bool ReadNumber(double& out);
    bool ReadFloat(float& out);
    void PushString();
    // Reads a value that begins at the next character and pushes it; false when unreadable.
    bool ReadValue(int depth, bool& stopped);
    // A file cut short (a failed save, say) must not pass for a smaller table.
    [[noreturn]] void EndsInside(const char* what) const
    {
        ThrowException("Script table %s ends inside %s.", mySource.c_str(), what);
    }

    lua_State* myL;
    const char* myStart;
    const char* myPosition;
    const char* myEnd;
    const std::string& mySource;
};

bool TextReader::ReadNumber(double& out)
{
    SkipBlanks();
    const char* start = myPosition;
    if (!AtEnd() && *start == '+')
        ++start;
    auto [end, error] = std::from_chars(start, myEnd, out, std::chars_format::general);
    if (error != std::errc() && error != std::errc::result_out_of_range)
        return false;
    // Beyond the range of a double: as large as it can be, or 0.
    if (error == std::errc::result_out_of_range)
        out = std::strtod(std::string(start, end).c_str(), nullptr);
    myPosition = end;
    return true;
}

bool TextReader::ReadFloat(float& out)
{
    double value = 0;
    if (!ReadNumber(value))
        return false;
    out = NarrowToFloat(value);
    return true;
}

void TextReader::PushString()
{
    Take();
    const char* start = myPosition;
    const void* quote = std::memchr(start, '"', static_cast<std::size_t>(myEnd - start));
    if (!quote)
        EndsInside("a string");
    const char* end = static_cast<const char*>(quote);
    lua_pushlstring(myL, start, static_cast<std::size_t>(end - start));
    myPosition = end;
    Take();
}

bool TextReader::ReadValue(int depth, bool& stopped)
{
    stopped = false;
    switch (Next())
    {
    case '"':
        PushString();
        return true;
    case 'f':
        TakeWord();
        lua_pushfalse(myL);
        return true;
    case '(':
    {
        Take();
        float v[3];
        if (!ReadFloat(v[0]))
            return false;
        for (int i = 1; i < 3; ++i)
        {
            SkipAndTake();
            if (!ReadFloat(v[i]))
                return false;
        }
        SkipAndTake();
        UserDataTypeHandler<Vector>::Push(myL, Vector(v[0], v[1], v[2]));
        return true;
    }
    case '[':
    {
        Take();
        float rows[4][3];
        for (auto& row : rows)
        {
            SkipAndTake();
            for (int i = 0; i < 3; ++i)
            {
                if (i > 0)
                    SkipAndTake();
                if (!ReadFloat(row[i]))
                    return false;
            }
            SkipAndTake();
        }
        SkipAndTake();
        UserDataTypeHandler<Matrix>::Push(myL, MatrixFromRows(rows));
        return true;
    }
    case '<':
    {
        Take();
        float q[4]; // x, y, z, w
        if (!ReadFloat(q[0]))
            return false;
        for (int i = 1; i < 4; ++i)
        {
            SkipAndTake();
            if (!ReadFloat(q[i]))
                return false;
        }
        SkipAndTake();
        UserDataTypeHandler<Quatn>::Push(myL, Quatn(q[3], q[0], q[1], q[2]));
        return true;
    }
    case '{':
    {
        Take();
        lua_newtable(myL);
        stopped = !ReadEntries(depth + 1);
        // The nested table keeps what was read when the text stopped inside it.
        return true;
    }
    default:
    {
        double number = 0;
        if (!ReadNumber(number))
            return false;
        lua_pushnumber(myL, number);
        return true;
    }
    }
}

bool TextReader::ReadEntries(int depth)
{
    CheckLevel(myL, depth, mySource);
    int table = lua_gettop(myL);
    bool haveKey = false;
    for (;;)
    {
        if (!haveKey)
        {
            SkipBlanks();
            if (AtEnd())
            {
                if (depth > 0)
                    EndsInside("a table");
                return false;
            }
            char c = Next();
            if (c == '"')
                PushString();
            else if (c == 'f')
            {
                TakeWord();
                lua_pushfalse(myL);
            }
            else if (c == '}')
            {
                Take();
                return depth > 0;
            }
            else
            {
                double number = 0;
                if (!ReadNumber(number))
                    return false;
                lua_pushnumber(myL, number);
            }
        }
        haveKey = false;

        SkipAndTake(); // the "="
        SkipBlanks();
        if (AtEnd())
            EndsInside("an entry");
        // An entry written with nothing after " = " (a function, say) leaves the next entry's
        // key, or the closing brace, where its value would be.
        if (Next() == '}')
        {
            lua_pop(myL, 1);
            Take();
            return depth > 0;
        }
        bool keyLike = Next() != '(' && Next() != '[' && Next() != '<' && Next() != '{' && Next() != 'f';
        bool stopped = false;
        if (!ReadValue(depth, stopped))
        {
            if (AtEnd())
                EndsInside("a value");
            lua_pop(myL, 1);
            return false;
        }
        if (keyLike)
        {
            SkipBlanks();
            if (!AtEnd() && Next() == '=')
            {
                lua_remove(myL, -2);
                haveKey = true;
                continue;
            }
        }
        Store(myL, table);
        if (stopped)
            return false;
    }
}

// ---- The archive form ----

// Printable characters, blanks and well-formed UTF-8.
bool IsText(const unsigned char* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count)
    {
        unsigned char c = bytes[i];
        if (c < 0x80)
        {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        std::size_t following = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (following == 0 || c < 0xC2 || i + following >= count)
            return false;
        for (std::size_t k = 1; k <= following; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += following + 1;
    }
    return true;
}

// The archive form carries numbers as raw bytes, which may look like any mark. An entry is
// read by trying, in a fixed order, each form that its first byte allows, and taking the first
// whose marks all stand where the form puts them and after which the next entry, a closing
// brace or the end follows.
class ArchiveReader
{
public:
    ArchiveReader(lua_State* L, const std::string& bytes, const std::string& source)
        : myL(L), myData(reinterpret_cast<const unsigned char*>(bytes.data())), mySize(bytes.size()),
          mySource(source)
    {
    }

    // Fills the table on top of the stack from entries at the depth; false once the layout
    // broke, which ends the reading at every level.
    bool ReadEntries(int depth);

private:
    enum class Kind
    {
        Number,
        String,
        False,
        Vector,
        Quatn,
        Matrix,
        Table,
        Nothing
    };
    struct Piece
    {
        Kind myKind;
        std::size_t myEnd; // just after the piece
    };

    // Bytes of a raw number and of a float component, and the fixed sizes of the marked forms.
    static constexpr std::size_t kNumberSize = 8;
    static constexpr std::size_t kComponentSize = 4;
    static constexpr std::size_t kVectorSize = 1 + 3 * kComponentSize + 2 * 2 + 1;
    static constexpr std::size_t kQuatnSize = 1 + 4 * kComponentSize + 3 * 2 + 1;
    static constexpr std::size_t kMatrixGroupSize = kVectorSize;
    static constexpr std::size_t kMatrixSize = 2 + 4 * kMatrixGroupSize + 3 + 2;

    bool Has(std::size_t position, std::size_t count)
    {
        if (position + count <= mySize)
            return true;
        myRanOut = true;
        return false;
    }
    bool Match(std::size_t position, const char* text)
    {
        std::size_t length = std::strlen(text);
        return Has(position, length) && std::memcmp(myData + position, text, length) == 0;
    }
    bool Tabs(std::size_t position, int count, std::size_t& after)
    {
        for (int i = 0; i < count; ++i, ++position)
        {
            if (!Has(position, 1) || myData[position] != '\t')
                return false;
        }
        after = position;
        return true;
    }
    std::size_t FindQuote(std::size_t from);

    bool StringAt(std::size_t position, std::size_t& end);
    bool KeyAt(std::size_t position, Kind kind, std::size_t& afterEquals);
    bool EntryStartsAt(std::size_t position, int depth);
    bool ClosingAt(std::size_t position, int depth);
    // What may follow the line end of an entry at the depth.
    bool FollowsEntry(std::size_t position, int depth);
    // The marks of a value of the kind, without what follows it.
    bool ShapeAt(std::size_t position, Kind kind, std::size_t& end);
    bool ValueAt(std::size_t position, int depth, Kind kind, std::size_t& end);
    bool FindValue(std::size_t position, int depth, Piece& out);

    double NumberAt(std::size_t position) const
    {
        double value;
        std::memcpy(&value, myData + position, sizeof(value));
        return value;
    }
    float ComponentAt(std::size_t position) const
    {
        float value;
        std::memcpy(&value, myData + position, sizeof(value));
        return value;
    }
    void PushString(std::size_t position, std::size_t end)
    {
        lua_pushlstring(myL, reinterpret_cast<const char*>(myData + position + 1), end - position - 2);
    }
    void PushKey(std::size_t position, Kind kind, std::size_t afterEquals);
    // Pushes the value of a found piece; a table value is read in full.
    bool PushValue(std::size_t position, int depth, const Piece& piece);

    lua_State* myL;
    const unsigned char* myData;
    std::size_t mySize;
    const std::string& mySource;
    std::size_t myPosition = 0;
    bool myRanOut = false;
    // No quote lies in [myQuoteFrom, myQuoteAt): answers later look-ups in that range at once.
    std::size_t myQuoteFrom = 1;
    std::size_t myQuoteAt = 0;
};

std::size_t ArchiveReader::FindQuote(std::size_t from)
{
    if (from >= myQuoteFrom && from <= myQuoteAt)
        return myQuoteAt;
    const void* found = from < mySize ? std::memchr(myData + from, '"', mySize - from) : nullptr;
    myQuoteFrom = from;
    myQuoteAt = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - myData) : mySize;
    return myQuoteAt;
}

bool ArchiveReader::StringAt(std::size_t position, std::size_t& end)
{
    if (!Has(position, 1) || myData[position] != '"')
        return false;
    std::size_t quote = FindQuote(position + 1);
    if (quote >= mySize)
    {
        myRanOut = true;
        return false;
    }
    end = quote + 1;
    // Six characters between quotes take the eight bytes of a raw number, and both read on
    // alike: the bytes are taken as a string only when they are text.
    return end - position != kNumberSize || IsText(myData + position + 1, kNumberSize - 2);
}

bool ArchiveReader::KeyAt(std::size_t position, Kind kind, std::size_t& afterEquals)
{
    std::size_t end = position + kNumberSize;
    if (kind == Kind::String ? !StringAt(position, end) : !Has(position, kNumberSize))
        return false;
    if (!Match(end, " = "))
        return false;
    afterEquals = end + 3;
    return true;
}

bool ArchiveReader::EntryStartsAt(std::size_t position, int depth)
{
    std::size_t key = 0;
    std::size_t after = 0;
    return Tabs(position, depth, key) && (KeyAt(key, Kind::String, after) || KeyAt(key, Kind::Number, after));
}

bool ArchiveReader::ClosingAt(std::size_t position, int depth)
{
    std::size_t brace = 0;
    return depth > 0 && Tabs(position, depth - 1, brace) && Match(brace, "}") &&
           (brace + 1 == mySize || Match(brace + 1, "\n"));
}

bool ArchiveReader::FollowsEntry(std::size_t position, int depth)
{
    return position == mySize || EntryStartsAt(position, depth) || ClosingAt(position, depth);
}

bool ArchiveReader::ShapeAt(std::size_t position, Kind kind, std::size_t& end)
{
    switch (kind)
    {
    case Kind::String:
        return StringAt(position, end);
    case Kind::Number:
        end = position + kNumberSize;
        return Has(position, kNumberSize);
    case Kind::False:
        end = position + 5;
        return Match(position, "false");
    case Kind::Vector:
    case Kind::Quatn:
    {
        bool vector = kind == Kind::Vector;
        std::size_t size = vector ? kVectorSize : kQuatnSize;
        int components = vector ? 3 : 4;
        if (!Match(position, vector ? "(" : "<"))
            return false;
        for (int i = 1; i < components; ++i)
        {
            if (!Match(position + 1 + i * kComponentSize + (i - 1) * 2, ", "))
                return false;
        }
        end = position + size;
        return Match(end - 1, vector ? ")" : ">");
    }
    case Kind::Matrix:
    {
        if (!Match(position, "[ "))
            return false;
        for (int group = 0; group < 4; ++group)
        {
            std::size_t groupEnd = 0;
            if (!ShapeAt(position + 2 + group * (kMatrixGroupSize + 1), Kind::Vector, groupEnd))
                return false;
            if (group < 3 && !Match(groupEnd, " "))
                return false;
        }
        end = position + kMatrixSize;
        return Match(end - 2, " ]");
    }
    case Kind::Table:
        return false;
    case Kind::Nothing:
        end = position;
        return true;
    }
    return false;
}

bool ArchiveReader::ValueAt(std::size_t position, int depth, Kind kind, std::size_t& end)
{
    if (kind == Kind::Table)
    {
        // The opening line, and then the first nested entry or the closing brace.
        std::size_t brace = 0;
        if (!Match(position, "\n") || !Tabs(position + 1, depth, brace) || !Match(brace, "{\n"))
            return false;
        end = brace + 2;
        return EntryStartsAt(end, depth + 1) || ClosingAt(end, depth + 1);
    }
    return ShapeAt(position, kind, end) && Match(end, "\n") && FollowsEntry(end + 1, depth);
}

bool ArchiveReader::FindValue(std::size_t position, int depth, Piece& out)
{
    if (!Has(position, 1))
        return false;
    static constexpr Kind kOrder[] = {Kind::Table, Kind::String, Kind::False,  Kind::Vector,
                                      Kind::Quatn, Kind::Matrix, Kind::Number, Kind::Nothing};
    for (Kind kind : kOrder)
    {
        std::size_t end = 0;
        if (ValueAt(position, depth, kind, end))
        {
            out = {kind, end};
            // A string reaching past the eight bytes of a number may have swallowed the
            // following entries; where those bytes also read on as a number, they are one.
            std::size_t numberEnd = 0;
            if (kind == Kind::String && end > position + kNumberSize &&
                ValueAt(position, depth, Kind::Number, numberEnd))
                out = {Kind::Number, numberEnd};
            return true;
        }
    }
    return false;
}

void ArchiveReader::PushKey(std::size_t position, Kind kind, std::size_t afterEquals)
{
    if (kind == Kind::String)
        PushString(position, afterEquals - 3);
    else
        lua_pushnumber(myL, NumberAt(position));
}

bool ArchiveReader::PushValue(std::size_t position, int depth, const Piece& piece)
{
    switch (piece.myKind)
    {
    case Kind::String:
        PushString(position, piece.myEnd);
        break;
    case Kind::Number:
        lua_pushnumber(myL, NumberAt(position));
        break;
    case Kind::False:
        lua_pushfalse(myL);
        break;
    case Kind::Vector:
        UserDataTypeHandler<Vector>::Push(
            myL, Vector(ComponentAt(position + 1), ComponentAt(position + 7), ComponentAt(position + 13)));
        break;
    case Kind::Quatn:
        UserDataTypeHandler<Quatn>::Push(myL, Quatn(ComponentAt(position + 19), ComponentAt(position + 1),
                                                    ComponentAt(position + 7), ComponentAt(position + 13)));
        break;
    case Kind::Matrix:
    {
        float rows[4][3];
        for (int row = 0; row < 4; ++row)
        {
            std::size_t group = position + 2 + row * (kMatrixGroupSize + 1);
            for (int column = 0; column < 3; ++column)
                rows[row][column] = ComponentAt(group + 1 + column * (kComponentSize + 2));
        }
        UserDataTypeHandler<Matrix>::Push(myL, MatrixFromRows(rows));
        break;
    }
    case Kind::Table:
    {
        lua_newtable(myL);
        myPosition = piece.myEnd;
        if (!ReadEntries(depth + 1))
            return false;
        // ReadEntries stopped at the closing brace line of this depth.
        std::size_t brace = 0;
        Tabs(myPosition, depth, brace);
        myPosition = brace + 1;
        return Match(myPosition, "\n");
    }
    case Kind::Nothing:
        break;
    }
    myPosition = piece.myEnd;
    return true;
}

bool ArchiveReader::ReadEntries(int depth)
{
    CheckLevel(myL, depth, mySource);
    int table = lua_gettop(myL);
    for (;;)
    {
        if (myPosition == mySize)
        {
            if (depth > 0)
                ThrowException("Script table %s ends inside a table.", mySource.c_str());
            return true;
        }
        if (ClosingAt(myPosition, depth))
            return true;
        myRanOut = false;
        std::size_t key = 0;
        bool found = false;
        Kind keyKind = Kind::String;
        std::size_t afterEquals = 0;
        Piece value{Kind::Nothing, 0};
        if (Tabs(myPosition, depth, key))
        {
            std::size_t stringEquals = 0;
            Piece stringValue{Kind::Nothing, 0};
            bool asString =
                KeyAt(key, Kind::String, stringEquals) && FindValue(stringEquals, depth, stringValue);
            // As for values, a long string key gives way to a number key that reads on.
            if (!asString || stringEquals - 3 > key + kNumberSize)
            {
                found = KeyAt(key, Kind::Number, afterEquals) && FindValue(afterEquals, depth, value);
                keyKind = Kind::Number;
            }
            if (!found && asString)
            {
                found = true;
                keyKind = Kind::String;
                afterEquals = stringEquals;
                value = stringValue;
            }
        }
        if (!found)
        {
            if (myRanOut)
                ThrowException("RQ0007: decompression stream ended before expected");
            return false;
        }
        PushKey(key, keyKind, afterEquals);
        bool complete = PushValue(afterEquals, depth, value);
        if (value.myKind == Kind::Nothing)
            lua_pop(myL, 1);
        else
            Store(myL, table);
        if (!complete)
            return false;
        // The line end of the entry.
        ++myPosition;
    }
}
} // namespace

std::size_t ReadScriptTable(lua_State* L, const char* text, std::size_t length, const std::string& source)
{
    lua_newtable(L);
    int top = lua_gettop(L);
    TextReader reader(L, text, length, source);
    try
    {
        reader.ReadEntries(0);
    }
    catch (...)
    {
        lua_settop(L, top - 1);
        throw;
    }
    lua_settop(L, top);
    return reader.GetOffset();
}

void ReadArchiveScriptTable(lua_State* L, const std::string& bytes, const std::string& source)
{
    lua_newtable(L);
    int top = lua_gettop(L);
    try
    {
        ArchiveReader(L, bytes, source).ReadEntries(0);
    }
    catch (...)
    {
        lua_settop(L, top - 1);
        throw;
    }
    lua_settop(L, top);
}
