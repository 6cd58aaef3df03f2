#include "Core/VM/ScriptPaths.h"

#include "Core/File/FileSystem.h"
#include "Core/VM/ScriptErrors.h"

#include <exception>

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

std::string RequireReadablePathWithExtension(const std::string& path, const char* extension)
{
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
    ScriptError("%s %s: %s", what, path.c_str(), reason.c_str());
}

void RaiseFileErrorFromException(const char* what, const std::string& path)
{
    std::string reason = "unknown failure";
    try
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        reason = failure.what();
    }
    // The savers' own texts already name the file and say why.
    if (reason.find(path) != std::string::npos)
        ScriptError("%s", reason.c_str());
    RaiseFileError(what, path, reason);
}
