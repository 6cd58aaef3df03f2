// The one check of every path that a script hands to a file function, and the form in which
// file errors reach scripts.
#pragma once

#include "Platform/Files/Beneath.h"

#include <new>
#include <string>

// The path must lie in the roots that scripts may read from (or write to), judged by what an
// open of it reaches (FileSystem::CheckReadPath). A refusal raises the check's text as a
// script error, the path in it as the script wrote it. Returns the resolved path, for a name
// that a library opens itself; the engine's own opens take the places below.
std::string RequireReadablePath(const std::string& path);
std::string RequireWritablePath(const std::string& path);

// For a loader that opens the path with an extension of its own appended: the file that it
// opens (the resolved path and the extension) must pass as well. Returns the resolved path, to
// which the loader appends the extension; a path that ends in the extension already is taken
// without it, so that the loader does not append it twice.
std::string RequireReadablePathWithExtension(const std::string& path, const char* extension);

// The same checks, answering where the path leads as a place to open in one step (FileSystem's
// and Files' functions of places, FileSaver): what was checked is what is opened, even if a
// folder on the way is swapped for a link meanwhile. Without followLastLink a link that the path
// ends in is the place itself, for removing it.
Files::Beneath RequireReadablePlace(const std::string& path);
Files::Beneath RequireWritablePlace(const std::string& path, bool followLastLink = true);

// A file that could not be read or written ends the script call with an error that names it
// and says why: "<what> <path>: <reason>".
[[noreturn]] void RaiseFileError(const char* what, const std::string& path, const std::string& reason);

// Runs the body; an engine Exception thrown in it (a reader's or a saver's failure) becomes
// the script error of RaiseFileError, or the exception's own text when that already names the
// file (or otherPath, the call's other file). Either way the reason is given without the place
// in the engine's source that threw it. Script errors pass unchanged.
template <class Body>
auto WithFileErrors(const char* what, const std::string& path, Body body,
                    const std::string& otherPath = std::string()) -> decltype(body());
[[noreturn]] void RaiseFileErrorFromException(const char* what, const std::string& path,
                                              const std::string& otherPath = std::string());

template <class Body>
auto WithFileErrors(const char* what, const std::string& path, Body body, const std::string& otherPath)
    -> decltype(body())
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        // Memory running out is the engine's end, not a file's failure.
        throw;
    }
    catch (const std::exception&)
    {
        RaiseFileErrorFromException(what, path, otherPath);
    }
}
