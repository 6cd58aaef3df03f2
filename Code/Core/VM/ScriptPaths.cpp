#include "Core/VM/ScriptPaths.h"

#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/ScriptErrors.h"

#include <exception>

#include <strings.h>

namespace
{
using Check = bool (*)(const std::string&, std::string&, std::string*);

std::string RequirePath(const std::string& path, Check check)
{
    std::string error;
    std::string real;
    if (!check(path, error, &real))
        ScriptError("%s", error.c_str());
    return real;
}
} // namespace

std::string RequireReadablePath(const std::string& path)
{
    return RequirePath(path, &FileSystem::CheckReadPath);
}

std::string RequireWritablePath(const std::string& path)
{
    return RequirePath(path, &FileSystem::CheckWritePath);
}

std::string RequireReadablePathWithExtension(const std::string& given, const char* extension)
{
    // A name written with the extension already ("hull.ipf") means the same file as without it.
    const std::string ending(extension);
    std::string path = given;
    if (path.size() > ending.size() &&
        strcasecmp(path.c_str() + path.size() - ending.size(), ending.c_str()) == 0)
        path.resize(path.size() - ending.size());
    std::string real = RequireReadablePath(path);
    std::string error;
    if (!FileSystem::CheckReadPath(real + extension, error))
    {
        // Named as the script would name the file, where that is refused too.
        std::string written;
        if (!FileSystem::CheckReadPath(path + extension, written))
            error = written;
        ScriptError("%s", error.c_str());
    }
    return real;
}

Files::Beneath RequireReadablePlace(const std::string& path)
{
    std::string error;
    Files::Beneath place;
    if (!FileSystem::LocateReadPath(path, error, place))
        ScriptError("%s", error.c_str());
    return place;
}

Files::Beneath RequireWritablePlace(const std::string& path, bool followLastLink)
{
    std::string error;
    Files::Beneath place;
    if (!FileSystem::LocateWritePath(path, error, place, followLastLink))
        ScriptError("%s", error.c_str());
    return place;
}

void RaiseFileError(const char* what, const std::string& path, const std::string& reason)
{
    ScriptError("%s %s: %s", what, UserPathOf(path).c_str(), reason.c_str());
}

namespace
{
// The engine's readers and writers throw "Exception raised in file 'SOURCE', line N: REASON";
// a script writer can use the reason, not the place in the engine's source.
std::string ReasonOf(const std::string& text)
{
    static const std::string kPrefix = "Exception raised in file '";
    if (text.rfind(kPrefix, 0) != 0)
        return text;
    std::size_t quote = text.find("', line ", kPrefix.size());
    std::size_t colon = quote == std::string::npos ? quote : text.find(": ", quote);
    return colon == std::string::npos ? text : text.substr(colon + 2);
}
} // namespace

void RaiseFileErrorFromException(const char* what, const std::string& path, const std::string& otherPath)
{
    std::string reason = "unknown failure";
    try
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        reason = ReasonOf(failure.what());
    }
    // The savers' own texts already name the file and say why (by the user's own name when the
    // content was staged).
    auto names = [&](const std::string& file)
    {
        return !file.empty() &&
               (reason.find(file) != std::string::npos || reason.find(UserPathOf(file)) != std::string::npos);
    };
    if (names(path) || names(otherPath))
        ScriptError("%s", reason.c_str());
    RaiseFileError(what, path, reason);
}
