// The engine's static path and file-system services: path strings, folders, listing,
// copying and removing, path variables between percent signs, and the roots that
// script paths are confined to.
#pragma once

#include "Platform/Files/Beneath.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Paths in listings and full paths are kept to this many characters.
inline constexpr std::size_t kMaxPathLength = 259;
// ListDirectory flags.
inline constexpr int kListFiles = 1;
inline constexpr int kListFolders = 2;

class FileSystem
{
public:
    // Both "\" and "/" separate; results are written into out.
    static bool GetDirectory(const std::string& path, std::string& out);
    static bool GetExtension(const std::string& path, std::string& out);
    static bool GetFileTitle(const std::string& path, std::string& out);
    static bool GetFileNameWithExtension(const std::string& path, std::string& out);
    // "C:" when the path starts with a drive; a drive names nothing on this system.
    static bool GetDrive(const std::string& path, std::string& out);

    static bool GetCurrentDirectory(std::string& out);
    static bool SetCurrentDirectory(const std::string& path);
    static bool GetExecutableDirectory(std::string& out);
    static bool GetExecutableName(std::string& out);
    // Created when missing; out is left unchanged on failure.
    static bool GetApplicationDataFolder(std::string& out);
    // The desktop folder, whether or not it exists yet: it is not made here (see
    // MakeOnFirstWrite), since a run that writes nothing there must not leave one behind.
    static bool GetDesktopFolder(std::string& out);
    // The documents folder.
    static bool GetPersonalFolder(std::string& out);

    static bool Exists(const std::string& path);
    static bool IsDirectory(const std::string& path);
    static bool IsFile(const std::string& path);
    static bool CopyFile(const std::string& source, const std::string& destination, bool overwrite);
    // Copies a folder tree into destination (created when missing); refuses to copy a
    // folder into itself. True when every entry was copied.
    static bool CopyDirectory(const std::string& source, const std::string& destination, bool overwrite);
    static bool MoveFile(const std::string& source, const std::string& destination);
    static bool CreateDirectory(const std::string& path);
    // A file, or a folder with everything in it; true when the path is gone.
    static bool Delete(const std::string& path);
    // Bare names of the folder's entries that match the pattern with Windows wildcard
    // rules ("*.*" matches every name, letter case is ignored), sorted without regard
    // to case. False and no names when the folder does not exist.
    static bool ListDirectory(const std::string& folder, const std::string& pattern, int flags,
                              std::vector<std::string>& names);
    static bool MatchesPattern(const std::string& name, const std::string& pattern);

    // Names compare without regard to case; values are stored expanded.
    static bool DefinePathAlias(const std::string& name, const std::string& value);
    static bool GetPathAlias(const std::string& name, std::string& out);
    static bool ExpandPath(const std::string& path, std::string& out);
    static bool GetFullPath(const std::string& path, std::string& out);
    static void GetPathAliases(std::map<std::string, std::string>& table);
    // The HOME variable's value or "": the folder source for the error log.
    static std::string GetHomeAliasValue();

    // Roots are kept exactly as given, without duplicates. An empty root and a root
    // with a drive are refused (false).
    static bool AddValidReadPath(const std::string& root);
    static bool AddValidWritePath(const std::string& root);
    static void RemoveValidReadPath(const std::string& root);
    static void RemoveValidWritePath(const std::string& root);
    // Confines a path to the readable or writable roots by what an open of it reaches: links,
    // "." and ".." are resolved on the real file system (a relative path starts in the current
    // folder), and so are the roots. Refused, with the text in error: a path outside every
    // root, a ".." or ":" in the part after its root as written, the key files and the studio
    // token's file, and as a destination a root itself. On success real (when given) receives
    // the resolved path, the one to open.
    static bool CheckReadPath(const std::string& path, std::string& error, std::string* real = nullptr);
    static bool CheckWritePath(const std::string& path, std::string& error, std::string* real = nullptr);
    static bool CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                 const char* kind, std::string& error);
    static bool CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                 const char* kind, std::string& error, std::string* real);
    // The same checks, with where the path leads as a place below the real folder of the root it
    // lies in. A place is opened in one step (the overloads below, Files' Beneath functions):
    // what was checked is what is reached, though a folder on the way be swapped for a link
    // meanwhile. Without followLastLink a link that the path ends in is the place itself (it is
    // removed, not what it leads to); the path must pass the check all the same.
    static bool LocateReadPath(const std::string& path, std::string& error, Files::Beneath& place);
    static bool LocateWritePath(const std::string& path, std::string& error, Files::Beneath& place,
                                bool followLastLink = true);
    // The key files and the studio token's file by device and inode: no name of them, hard links
    // included, is opened for a script. Files that do not exist are left out.
    static std::vector<Files::FileId> GetKeyFileIds();

    // A place opened for a script (never one of the key files); kInvalidHandle with the system's
    // error otherwise.
    static Files::Handle OpenFile(const Files::Beneath& place, Files::Access access);
    static bool Exists(const Files::Beneath& place);
    static bool IsDirectory(const Files::Beneath& place);
    static bool CreateDirectory(const Files::Beneath& place);
    static bool Delete(const Files::Beneath& place);
    static bool ListDirectory(const Files::Beneath& folder, const std::string& pattern, int flags,
                              std::vector<std::string>& names);
    static bool CopyFile(const Files::Beneath& source, const Files::Beneath& destination, bool overwrite);

    static const std::vector<std::string>& GetValidReadPaths();
    static const std::vector<std::string>& GetValidWritePaths();
    // A folder that does not exist yet is made (with its parents) by the first write check of a
    // path inside it, so that it exists only once something is written there.
    static void MakeOnFirstWrite(const std::string& folder);
    // Whether the folder could be made: the nearest existing folder on its way is a folder.
    static bool CanBeMade(const std::string& folder);

    // The start-up roots from the variables ROOT, HOME and EXPORT: ROOT readable;
    // in studio mode (the setting "studio_mode" explicitly true) ROOT writable too and
    // "." readable and writable; HOME and EXPORT readable and writable.
    static void AddStartupRoots();

    // The moments at which files may have changed, for what is remembered of folders (the
    // texture names' resolutions): a folder checked since the last such moment is taken as it
    // was. Each governor tick is one, and so is every write check (a script about to write, or
    // to run a program that may), and so is a change of the working folder (SetCurrentDirectory),
    // so that what the engine writes is seen at once; what other programs change is seen from
    // the next tick.
    static void NoteFilesMayChange();
    static std::uint64_t GetFilesMoment();

    // Test seam: forgets every variable and root.
    static void ResetForTesting();

private:
    static void ForgetRoots();
};

// The system's text for an error code, "(error N)" when it has none; the buffer is the
// calling thread's own and its next call overwrites it.
const char* FormatOSError(int code);
const char* FormatOSError();
