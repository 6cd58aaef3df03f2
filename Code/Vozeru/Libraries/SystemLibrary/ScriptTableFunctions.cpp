// System.WriteTable, System.ReadTable, System.WriteArchiveTable and System.ReadArchiveTable:
// script tables kept in files as text or in archives.
#include "Core/File/Archive.h"
#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableFormat.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableReader.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableWriter.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace
{
// The size of each request in ReadArchiveTable; a read that returns fewer bytes than this ends its
// loop.
constexpr int kArchiveReadBlock = 65536;
constexpr const char* kTableFile = "Script table file";

// The index counts arguments from 0, while the script stack counts from 1: index 3 checks slot 4,
// and the error names argument 4.
void RequireTable(lua_State* L, int index)
{
    if (!lua_istable(L, index + 1))
        ScriptError(kInvalidArgument, index + 1);
}

// Archive::IsArchive takes a stream, so the text is copied into one; this happens only once some
// text was left unread.
bool IsArchiveText(const std::string& text)
{
    std::istringstream input(text);
    return Archive::IsArchive(input);
}

// A text table that the reader left before its end gives the entries read so far, as a file
// cut short should; the trace says which file, where and why, so that the script's author is
// not left with a table that is merely smaller.
void TraceUnreadText(const std::string& path, const std::string& text, std::size_t read)
{
    // When everything was read, the range is empty and all_of gives true, so a full read or an
    // empty text returns here. Past this test read is below text.size(), which makes text[read]
    // below a real character.
    bool restIsBlank =
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(read), text.end(),
                    [](char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (restIsBlank)
        return;
    if (IsArchiveText(text))
    {
        TraceRelease("Script table file %s is an archive, which System.ReadTable does not read "
                     "(System.ReadArchiveTable does); the table is empty.\n",
                     path.c_str());
        return;
    }
    // The reader takes a "}" at the top level before it stops, so that brace is looked for at read
    // - 1, while a zero byte stops it at read itself.
    const char* reason = "text that is no entry";
    if (text[read] == '\0')
        reason = "a zero byte";
    else if (read > 0 && text[read - 1] == '}')
        reason = "a \"}\" outside every table";
    long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(read), '\n');
    TraceRelease("Script table file %s stops being readable at line %ld (%s); the table holds the "
                 "entries before it.\n",
                 path.c_str(), line, reason);
}
} // namespace

int SystemLibrary::WriteTable(lua_State* L)
{
    CheckArgCount(2);
    std::string path = PathArgument(L, 0);
    RequireTable(L, 1);
    Files::Beneath place = RequireWritablePlace(path);
    // The old file stays whole unless every entry was written and saved.
    WithFileErrors(kTableFile, path,
                   [&]
                   {
                       FileSaver saver(place);
                       // The writer gets the table on top of the stack; the pop below balances
                       // this push.
                       lua_pushvalue(L, 2);
                       WriteScriptTable(L, saver.GetStream(), 0);
                       lua_pop(L, 1);
                       saver.Commit();
                   });
    return 0;
}

// Loads the whole file, drops carriage returns, parses the text and leaves the new table on top of
// the stack as the result. If the file cannot be opened, the text stays empty and parses to an
// empty table.
int SystemLibrary::ReadTable(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    Files::Beneath place = RequireReadablePlace(path);
    std::string text;
    HandleInputStream file(FileSystem::OpenFile(place, Files::Access::Read));
    // A table file missing at its first load is the usual case (nothing saved yet), not news.
    if (!file)
        TraceDebug("Script table file %s cannot be read (%s); the table is empty.\n", path.c_str(),
                   Files::GetErrorText(Files::GetLastError()).c_str());
    else
    {
        // The size is found by seeking to the end. If that fails, tellg gives -1, which passes the
        // limit check but not size > 0, so the text stays empty.
        file.seekg(0, std::ios::end);
        std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        // Checked before the text is allocated. The archive payload's limit serves here too: 64 <<
        // 20 is 67108864 bytes, and a file of exactly that size is accepted.
        if (size > static_cast<std::streamoff>(kMaxScriptTableArchiveBytes))
            ScriptError("Script table file %s is larger than %u bytes.", path.c_str(),
                        kMaxScriptTableArchiveBytes);
        if (size > 0)
        {
            text.resize(static_cast<std::size_t>(size));
            file.read(text.data(), size);
            // Fewer bytes than measured may arrive; the unfilled tail is cut off.
            text.resize(static_cast<std::size_t>(file.gcount()));
        }
    }
    // The file is read as a text file: a carriage return before a line feed is dropped.
    std::size_t kept = 0;
    // Compacts in place. kept never passes i, so the look at text[i + 1] sees an unchanged
    // character. "a\r\nb" shrinks from 4 characters to 3, while a "\r" with no "\n" after it
    // stays.
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    }
    text.resize(kept);
    std::size_t read =
        WithFileErrors(kTableFile, path, [&] { return ReadScriptTable(L, text.data(), text.size(), path); });
    // read is an offset into the compacted text, so that same text must be passed here.
    TraceUnreadText(path, text, read);
    return 1;
}

int SystemLibrary::WriteArchiveTable(lua_State* L)
{
    CheckArgCount(4);
    std::string path = PathArgument(L, 0);
    std::string key = TextArgument(L, 1);
    std::string description = TextArgument(L, 2);
    RequireTable(L, 3);
    Files::Beneath place = RequireWritablePlace(path);
    WithFileErrors(kTableFile, path,
                   [&]
                   {
                       FileSaver saver(place);
                       // The archive writes into the saver's stream, so the saver is declared
                       // first and outlives it.
                       Archive archive(saver.GetStream(), key, description);
                       lua_pushvalue(L, 4);
                       WriteArchiveScriptTable(L, archive, 0);
                       lua_pop(L, 1);
                       // The archive must be finished before Commit, so that its last output is
                       // part of the file that is saved.
                       archive.Finish();
                       saver.Commit();
                   });
    return 0;
}

int SystemLibrary::ReadArchiveTable(lua_State* L)
{
    CheckArgCount(2);
    std::string path = PathArgument(L, 0);
    std::string key = TextArgument(L, 1);
    Files::Beneath place = RequireReadablePlace(path);
    WithFileErrors(kTableFile, path,
                   [&]
                   {
                       HandleInputStream file(FileSystem::OpenFile(place, Files::Access::Read));
                       // Unlike ReadTable, a file that cannot be opened is an error here, not an
                       // empty table.
                       if (!file)
                           ThrowException("cannot be opened: %s",
                                          Files::GetErrorText(Files::GetLastError()).c_str());
                       Archive archive(file, key);
                       std::string payload;
                       std::vector<char> block(kArchiveReadBlock);
                       for (;;)
                       {
                           // A payload of 150000 bytes comes as 65536, 65536 and 18928, and the
                           // short third read ends the loop. One of exactly 65536 needs a second
                           // read that gives 0.
                           int got = archive.ReadExact(block.data(), kArchiveReadBlock, false);
                           // Tested before appending, so the payload never grows past the limit,
                           // however small the compressed file is.
                           if (payload.size() + static_cast<std::size_t>(got) > kMaxScriptTableArchiveBytes)
                               ThrowException("expands beyond %u bytes", kMaxScriptTableArchiveBytes);
                           payload.append(block.data(), static_cast<std::size_t>(got));
                           if (got < kArchiveReadBlock)
                               break;
                       }
                       // Leaves exactly one table on the stack. It returns no offset, so a broken
                       // layout yields the entries before it without a trace from here.
                       ReadArchiveScriptTable(L, payload, path);
                   });
    return 1;
}
