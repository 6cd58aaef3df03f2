// What the engine needs of the host operating system: the clock, the environment, the
// user's folders, debugger output and ending the process. POSIX backend.
#pragma once

#include <cstdint>
#include <string>

namespace Host
{
// A monotonic counter and its ticks per second.
std::int64_t GetCounter();
std::int64_t GetCounterFrequency();

// Text for a developer watching the program: standard error here.
void WriteDebuggerOutput(const char* text);

// Ends the process at once, without destructors or exit handlers. Negative codes are
// taken modulo 256, so -1 exits with 255.
[[noreturn]] void TerminateProcess(int exitCode);

// The variable's value, or "" when it is not set.
std::string GetEnvironment(const char* name);

// The user's home folder ($HOME, else the password database); "" when unknown.
std::string GetUserHomeFolder();

// The application-data folder: $XDG_DATA_HOME, else ~/.local/share; "" when unknown.
std::string GetApplicationDataFolder();

bool IsDirectory(const std::string& path);

// True when a display server can be reached for windows and dialogs.
bool HasDisplay();

// True when nobody is there to answer a dialog: the CI variable is set (CI and test runs).
bool IsNonInteractive();
} // namespace Host
