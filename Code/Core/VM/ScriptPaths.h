// The one check of every path that a script hands to a file function, and the form in which
// file errors reach scripts.
#pragma once

#include <string>

// The path must lie in the roots that scripts may read from (or write to), judged by what an
// open of it reaches (FileSystem::CheckReadPath). A refusal raises the check's text as a
// script error, the path in it as the script wrote it. Returns the resolved path, the one to
// open.
std::string RequireReadablePath(const std::string& path);
std::string RequireWritablePath(const std::string& path);

// A file that could not be read or written ends the script call with an error that names it
// and says why: "<what> <path>: <reason>".
[[noreturn]] void RaiseFileError(const char* what, const std::string& path, const std::string& reason);

// Runs the body; an engine Exception thrown in it (a reader's or a saver's failure) becomes
// the script error of RaiseFileError, or the exception's own text when that already names the
// file. Script errors pass unchanged.
template <class Body>
auto WithFileErrors(const char* what, const std::string& path, Body body) -> decltype(body());
[[noreturn]] void RaiseFileErrorFromException(const char* what, const std::string& path);

template <class Body>
auto WithFileErrors(const char* what, const std::string& path, Body body) -> decltype(body())
{
    try
    {
        return body();
    }
    catch (const std::exception&)
    {
        RaiseFileErrorFromException(what, path);
    }
}
