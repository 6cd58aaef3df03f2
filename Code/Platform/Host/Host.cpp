/*
 * Answers questions about the host through POSIX calls and environment variables, keeping no state
 * of its own. An unset variable and an empty one look the same to the callers of GetEnvironment,
 * so the folder look-ups go on to their next source in both cases.
 */
#include "Platform/Host/Host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace Host
{
std::int64_t GetCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication; the sum is in nanoseconds, matching
    // GetCounterFrequency.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t GetCounterFrequency()
{
    return 1000000000;
}

void WriteDebuggerOutput(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void TerminateProcess(int exitCode)
{
    // _exit does not flush the C streams, so buffered output would be lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exitCode & 0xFF);
}

std::string GetEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string GetUserHomeFolder()
{
    std::string home = GetEnvironment("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

std::string GetApplicationDataFolder()
{
    std::string data = GetEnvironment("XDG_DATA_HOME");
    if (!data.empty())
        return data;
    std::string home = GetUserHomeFolder();
    if (home.empty())
        return std::string();
    return home + "/.local/share";
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasDisplay()
{
    // These SDL drivers open no visible window, so they overrule a display that is set.
    if (GetEnvironment("SDL_VIDEODRIVER") == "offscreen" || GetEnvironment("SDL_VIDEODRIVER") == "dummy")
        return false;
    return !GetEnvironment("DISPLAY").empty() || !GetEnvironment("WAYLAND_DISPLAY").empty();
}

bool IsNonInteractive()
{
    return !GetEnvironment("CI").empty();
}
} // namespace Host
