#include "Core/Foundation/Exception.h"
#include "Core/Foundation/RaisedAt.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace
{
// The engine's formats come from a compiler where "%hs" means a narrow string. glibc would
// read the "h" as a short modifier on "s", so it is dropped before formatting.
std::string NormaliseFormat(const char* format)
{
    std::string result;
    for (const char* p = format; *p; ++p)
    {
        result += *p;
        if (*p != '%')
            continue;
        ++p;
        // Copy flags, width and precision, then look at the conversion.
        while (*p && std::string_view("-+ #0123456789.*").find(*p) != std::string_view::npos)
            result += *p++;
        if (*p == 'h' && p[1] == 's')
            ++p;
        if (!*p)
            break;
        result += *p;
    }
    return result;
}

bool NeedsNormalising(const char* format)
{
    for (const char* p = format; *p; ++p)
        if (p[0] == 'h' && p[1] == 's')
            return true;
    return false;
}
} // namespace

int VFormat(char* buffer, unsigned int size, const char* format, va_list arguments)
{
    if (size == 0)
        return 0;
    if (!format)
    {
        buffer[0] = 0;
        return 0;
    }
    va_list copy;
    va_copy(copy, arguments);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written;
    if (NeedsNormalising(format))
    {
        std::string normal = NormaliseFormat(format);
        written = std::vsnprintf(buffer, size, normal.c_str(), copy);
    }
    else
    {
        written = std::vsnprintf(buffer, size, format, copy);
    }
#pragma GCC diagnostic pop
    va_end(copy);
    if (written < 0)
    {
        buffer[0] = 0;
        written = 0;
    }
    buffer[size - 1] = 0;
    return written;
}

std::string FormatV(unsigned int size, const char* format, va_list arguments)
{
    // Nearly every text is short: it is formatted on the stack, and only a longer one takes a
    // buffer of its own length. A buffer of the whole cap would be cleared for every trace line.
    char shortText[512];
    unsigned int first = std::min<unsigned int>(size, sizeof(shortText));
    if (first == 0)
        return std::string();
    int length = VFormat(shortText, first, format, arguments);
    if (static_cast<unsigned int>(length) < first)
        return std::string(shortText);
    std::vector<char> buffer(std::min<unsigned int>(size, static_cast<unsigned int>(length) + 1));
    VFormat(buffer.data(), static_cast<unsigned int>(buffer.size()), format, arguments);
    return std::string(buffer.data());
}

void ThrowException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatV(kExceptionMessageSize, format, arguments);
    va_end(arguments);
    throw Exception(message);
}

namespace
{
// ThrowException without the compiler's format check, for the engine's own "%hs" formats.
[[noreturn]] void ThrowUncheckedFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Only the constant formats of this file come here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::string message = FormatV(kExceptionMessageSize, format, arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
    throw Exception(message);
}
} // namespace

void ThrowException(const std::string& message)
{
    throw Exception(message);
}

// Kept in its original form, "%hs" and all, since reports are compared by their text.
static const char kReleaseAssertFormat[] = "RELEASE_ASSERT(%hs) failed...\nFile: %hs\nLine: %d\n";

// __FILE__ is the path the compiler was given, relative to the build folder ("../../Code/...") or
// absolute; a report names the file by its place in the source tree, not where it was built.
static const char* SourceTreeName(const char* file)
{
    static const char* const kTopFolders[] = {"Code/", "Tests/", "Tools/", "Bench/"};
    std::string path = file;
    std::size_t best = std::string::npos;
    for (const char* top : kTopFolders)
    {
        for (std::size_t at = path.find(top); at != std::string::npos; at = path.find(top, at + 1))
        {
            if ((at == 0 || path[at - 1] == '/') && (best == std::string::npos || at < best))
                best = at;
        }
    }
    if (best != std::string::npos)
        return file + best;
    while (file[0] == '.' && (file[1] == '/' || (file[1] == '.' && file[2] == '/')))
        file += file[1] == '/' ? 2 : 3;
    return file;
}

void ReleaseAssertFailed(const char* file, int line, const char* expression)
{
    ThrowUncheckedFormat(kReleaseAssertFormat, expression, SourceTreeName(file), line);
}

void ThrowRaisedAt(const char* file, int line, const char* message)
{
    ThrowException("Exception raised in file '%s', line %d: %s", SourceTreeName(file), line, message);
}
