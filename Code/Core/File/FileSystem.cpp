/*
 * Takes paths apart as plain text, expands %name% aliases in them and asks the platform layer for
 * folders. Most functions return false on failure and give their result through an out parameter.
 * DefinePathAlias expands a value before storing it, ExpandPath looks names up through
 * GetPathAlias, and GetFullPath builds on ExpandPath. The alias table and a counter of possible
 * file changes are shared by the whole process, and ResetForTesting acts on both.
 */
#include "Core/File/FileSystem.h"

#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The documents folder value is read into a buffer of this many bytes.
constexpr std::size_t kPersonalFolderValueSize = 256;
constexpr std::size_t kOSErrorTextSize = 4096;

struct State
{
    std::map<std::string, std::string> myAliases;
};

// A local static is built on first use, so aliases can be used even while other files' globals are
// being initialised.
State& GetState()
{
    static State ourState;
    return ourState;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::size_t FindLastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::string Lower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}
} // namespace

// Works on the text alone: "data/a.txt" gives "data", "a.txt" gives false, and "/a" gives true
// with an empty folder.
bool FileSystem::GetDirectory(const std::string& path, std::string& out)
{
    out.clear();
    std::size_t separator = FindLastSeparator(path);
    if (separator == std::string::npos)
        return false;
    out = path.substr(0, separator);
    return true;
}

bool FileSystem::GetExtension(const std::string& path, std::string& out)
{
    out.clear();
    std::size_t dot = path.rfind('.');
    std::size_t separator = FindLastSeparator(path);
    // A dot before the last separator belongs to a folder name, so "v1.2/readme" has no extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return false;
    // The extension comes without its dot; "name." gives true and an empty extension.
    out = path.substr(dot + 1);
    return true;
}

bool FileSystem::GetFileTitle(const std::string& path, std::string& out)
{
    out.clear();
    if (path.empty() || IsSeparator(path.back()))
        return false;
    std::size_t separator = FindLastSeparator(path);
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty title with
    // true.
    out = dot == std::string::npos ? name : name.substr(0, dot);
    return true;
}

bool FileSystem::GetFileNameWithExtension(const std::string& path, std::string& out)
{
    std::size_t separator = FindLastSeparator(path);
    // A path that ends in a separator leaves an empty name, which is reported as false.
    out = separator == std::string::npos ? path : path.substr(separator + 1);
    return !out.empty();
}

bool FileSystem::GetDrive(const std::string& path, std::string& out)
{
    out.clear();
    // The first colon must be the second character: "C:/x" gives "C:", while "ab:c" gives false.
    if (path.find(':') != 1)
        return false;
    out = path.substr(0, 2);
    return true;
}

bool FileSystem::GetCurrentDirectory(std::string& out)
{
    std::string current = Files::GetCurrentDirectory();
    // Unlike the path splitters above, a failure here leaves out as it was.
    if (current.empty())
        return false;
    out = current;
    return true;
}

bool FileSystem::SetCurrentDirectory(const std::string& path)
{
    // Relative names reach other files from here on.
    NoteFilesMayChange();
    return Files::SetCurrentDirectory(path);
}

bool FileSystem::GetExecutableDirectory(std::string& out)
{
    std::string program = Files::GetExecutablePath();
    if (program.empty())
        return false;
    std::size_t separator = FindLastSeparator(program);
    out = separator == std::string::npos ? std::string() : program.substr(0, separator);
    return true;
}

bool FileSystem::GetExecutableName(std::string& out)
{
    std::string program = Files::GetExecutablePath();
    if (program.empty())
        return false;
    std::size_t separator = FindLastSeparator(program);
    out = separator == std::string::npos ? program : program.substr(separator + 1);
    return true;
}

bool FileSystem::GetApplicationDataFolder(std::string& out)
{
    std::string folder = Host::GetApplicationDataFolder();
    // The folder is created when it is missing, so a true result means that it can be used at
    // once.
    if (folder.empty() || !Files::MakeDirectories(folder))
        return false;
    out = folder;
    return true;
}

bool FileSystem::GetDesktopFolder(std::string& out)
{
    std::string folder = Host::GetDesktopFolder();
    if (folder.empty())
        return false;
    out = folder;
    return true;
}

bool FileSystem::GetPersonalFolder(std::string& out)
{
    std::string folder = Host::GetDocumentsFolder();
    // A folder of 255 bytes passes; one of 256 is refused.
    if (folder.empty() || folder.size() >= kPersonalFolderValueSize)
        return false;
    out = folder;
    return true;
}

bool FileSystem::DefinePathAlias(const std::string& name, const std::string& value)
{
    // Expanded now, not at each use: if HOME is "/g", "%HOME%/d" is stored as "/g/d" and stays so
    // when HOME is redefined. A value that does not expand leaves an earlier definition in place.
    std::string expanded;
    if (!ExpandPath(value, expanded))
        return false;
    // Lower-cased keys make "Home" and "HOME" one alias, and a second definition replaces the
    // first.
    GetState().myAliases[Lower(name)] = expanded;
    return true;
}

bool FileSystem::GetPathAlias(const std::string& name, std::string& out)
{
    const auto& aliases = GetState().myAliases;
    auto found = aliases.find(Lower(name));
    if (found == aliases.end())
    {
        out.clear();
        return false;
    }
    out = found->second;
    return true;
}

// All or nothing: an unknown name or an unpaired "%" fails the whole path. In "%HOME%/a" the signs
// are at 0 and 5, the name is the 4 characters from 1, and copying goes on at 6. "%%" looks up the
// empty name; it is not an escape for a percent sign.
bool FileSystem::ExpandPath(const std::string& path, std::string& out)
{
    // Built apart from out, so a caller may pass the same string as path and out.
    std::string result;
    std::size_t at = 0;
    for (;;)
    {
        std::size_t open = path.find('%', at);
        if (open == std::string::npos)
        {
            result.append(path, at, std::string::npos);
            out = result;
            return true;
        }
        result.append(path, at, open - at);
        std::size_t close = path.find('%', open + 1);
        std::string value;
        if (close == std::string::npos || !GetPathAlias(path.substr(open + 1, close - open - 1), value))
        {
            out.clear();
            return false;
        }
        result += value;
        // Goes on behind the closing sign, so the inserted value is not itself expanded.
        at = close + 1;
    }
}

bool FileSystem::GetFullPath(const std::string& path, std::string& out)
{
    std::string expanded;
    if (!ExpandPath(path, expanded))
    {
        out.clear();
        return false;
    }
    std::string full = Files::MakeAbsolute(expanded);
    // Measured after expansion and after the path is made absolute, since both can lengthen it.
    if (full.size() > kMaxPathLength)
    {
        out.clear();
        return false;
    }
    out = full;
    return true;
}

void FileSystem::GetPathAliases(std::map<std::string, std::string>& table)
{
    // The caller gets a copy; changing it does not touch the aliases.
    table = GetState().myAliases;
}

// Gives the empty string when HOME is not defined.
std::string FileSystem::GetHomeAliasValue()
{
    std::string home;
    GetPathAlias("HOME", home);
    return home;
}

namespace
{
std::uint64_t ourFilesMoment = 0;
}

// Moves the counter that GetFilesMoment returns, so a caller that kept an earlier value can tell
// that files may have changed since.
void FileSystem::NoteFilesMayChange()
{
    ourFilesMoment++;
}

std::uint64_t FileSystem::GetFilesMoment()
{
    return ourFilesMoment;
}

void FileSystem::ResetForTesting()
{
    // The aliases are dropped, but the moment moves on instead of returning to 0, so a value kept
    // from before the reset does not match.
    GetState() = State();
    ForgetRoots();
    NoteFilesMayChange();
}

const char* FormatOSError(int code)
{
    // One buffer per thread: the returned text holds until the next call on the same thread, and
    // other threads do not overwrite it.
    thread_local char ourBuffer[kOSErrorTextSize];
    std::string text = Files::GetErrorText(code);
    if (text.empty())
        text = "(error " + std::to_string(code) + ")";
    // Trailing line ends are cut so that the text fits inside a longer message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // Longer text is cut to 4095 bytes, which leaves room for the terminator.
    std::size_t length = std::min(text.size(), kOSErrorTextSize - 1);
    std::memcpy(ourBuffer, text.data(), length);
    ourBuffer[length] = '\0';
    return ourBuffer;
}

const char* FormatOSError()
{
    // Reads the last error at the time of this call, so it belongs directly after the call that
    // failed.
    return FormatOSError(Files::GetLastError());
}
