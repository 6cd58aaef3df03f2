// What the engine's file code needs of the operating system: handles, metadata, folder
// listings and the file-system operations. POSIX backend.
//
// Every path given here may use "\" or "/" as separators; "\" becomes "/" only at the
// system call. When a path does not exist as written, each of its components is looked
// up case-insensitively in its folder, so content named "Agents/Base.sax" is found as
// "agents/base.SAX" too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Files
{
// An open file; kInvalidHandle when closed.
using Handle = int;
inline constexpr Handle kInvalidHandle = -1;

enum class Access
{
    Read,           // existing file, read only
    Write,          // created or emptied, write only
    ReadWrite,      // existing file, read and write
    ReadWriteCreate // created or emptied, read and write
};

Handle Open(const std::string& path, Access access);
// The byte count moved, or -1 when the system reports an error.
std::int64_t Read(Handle handle, void* buffer, std::int64_t count);
std::int64_t Write(Handle handle, const void* buffer, std::int64_t count);
enum class SeekFrom
{
    Start,
    Current,
    End
};
// The new position, or -1 when the system refuses.
std::int64_t Seek(Handle handle, std::int64_t offset, SeekFrom from);
// The size of the open file, or -1.
std::int64_t GetSize(Handle handle);
void Close(Handle handle);

// A buffered standard stream over the resolved path; the mode is fopen's ("rb", "wb+").
std::FILE* OpenStream(const std::string& path, const char* mode);

// The name to hand to a library that opens files itself (zlib, the standard streams):
// separators turned into "/" and components found case-insensitively where needed.
std::string NativePath(const std::string& path);

struct Info
{
    bool myExists = false;
    bool myIsDirectory = false;
    std::int64_t mySize = 0;
};
Info GetInfo(const std::string& path);
// True when the path (separators made "/") names something exactly as written, a link itself
// included; no name is looked up without regard to case, so no folder is listed.
bool ExistsAsWritten(const std::string& path);

// What changes when an entry of a folder is added, removed or renamed: which folder the path
// reaches (links followed, the path taken exactly as written) and its modification time.
// Equal stamps taken at two moments mean the folder's entries are the same, unless the first
// was taken while the folder was still changing: see IsRecent.
struct FolderStamp
{
    bool myExists = false;
    std::uint64_t myDevice = 0;
    std::uint64_t myInode = 0;
    std::int64_t mySeconds = 0;
    std::int64_t myNanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;
};
FolderStamp GetFolderStamp(const std::string& path);
// True when the folder changed so short a time ago that a further change within the file
// system's clock tick could leave the stamp as it is: what was read of it must not be kept.
bool IsRecent(const FolderStamp& stamp);

struct Entry
{
    std::string myName;
    bool myIsDirectory = false;
};
// The folder's entries without "." and "..", in the system's order; false when the
// path is no readable folder.
bool ListDirectory(const std::string& path, std::vector<Entry>& entries);

bool MakeDirectory(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
bool RemoveFile(const std::string& path);
bool RemoveDirectory(const std::string& path);
bool Rename(const std::string& source, const std::string& destination);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& path);
// The running program's file, "" when the system cannot tell.
std::string GetExecutablePath();

// An absolute form of the path with "/" separators, "." and ".." resolved by text.
std::string MakeAbsolute(const std::string& path);

// The absolute path that an open of this path reaches: every symbolic link and every "."
// and ".." resolved on the real file system, components matched without regard to case as
// Open matches them. Components that do not exist are appended as written (a file about to
// be created). "" when links lead round in a circle. A name missing as written is looked up in
// its folder only when mayList (when given) allows that folder, so that a check need not list
// folders that cannot matter to it. Without followLast a link in the last place is kept itself.
std::string RealPath(const std::string& path,
                     const std::function<bool(const std::string& folder)>& mayList = nullptr,
                     bool followLast = true);

// Which file a name reaches, whatever name it is reached by (hard links included).
struct FileId
{
    std::uint64_t myDevice = 0;
    std::uint64_t myInode = 0;
    bool operator==(const FileId&) const = default;
};
// False (with the system's error) when the file cannot be looked at; a path's links are followed.
bool GetFileId(Handle handle, FileId& id);
bool GetFileId(const std::string& path, FileId& id);

// A file that replaces another one whole: written under a temporary name in the target's own
// folder, then synced and renamed over the target, so that the target holds either its old
// bytes or all of the new ones. The folder is held open from the start, so the temporary file
// and the rename stay in the folder where the replacement began. A target reached through a
// symbolic link is replaced where the link leads; an existing target's permissions carry over.
struct Replacement
{
    Handle myHandle = kInvalidHandle;
    Handle myFolder = kInvalidHandle;
    // Both names are in that folder.
    std::string myTemporary;
    std::string myTarget;
};
// False (with the system's error) when no temporary file can be made beside the target, and
// (EACCES) when the target is one of the refused files.
bool BeginReplacement(const std::string& target, Replacement& replacement,
                      const std::vector<FileId>& refused = {});
// Syncs, closes and renames; false (with the system's error) when any step fails, and then the
// temporary file is gone and the target untouched.
bool CommitReplacement(Replacement& replacement);
// Drops the temporary file; the target is untouched.
void AbandonReplacement(Replacement& replacement);

// The calling thread's last system error code, and the system's text for a code
// ("" when it has none).
int GetLastError();
std::string GetErrorText(int code);
} // namespace Files
