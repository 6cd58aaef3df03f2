// Starting other programs: a program with an argument list (never through a shell), the
// desktop's handler for a web or file address, and this process's own command line.
#pragma once

#include <string>
#include <vector>

namespace Host
{
// Starts the program file with the arguments and waits for it to end. False when it could
// not be started; the exit code goes to exitCode when given.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                int* exitCode = nullptr);

// Starts the program (a name without a folder is looked for on PATH) with the arguments and
// returns at once: its process id, or 0 with the system's reason in error.
int StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& error);
// Whether a program that StartProgram started still runs; one that has ended is collected.
bool IsProgramRunning(int id);
// Whether any process of this user runs the program file, whichever path named it.
bool IsProgramFileRunning(const std::string& program);

// True for http://, https:// and file:// addresses (the scheme in any letter case), the only
// ones handed to the desktop.
bool IsOpenableAddress(const std::string& address);

// Hands an openable address to xdg-open without waiting for it; false, with nothing started,
// for any other address, and when nobody is there to see it (no display, a CI run).
bool OpenAddress(const std::string& address);

// Test seam: while set, RunProgram and OpenAddress start nothing; the null-ended argument
// vector the spawn would have read (the program first) goes to the observer instead, and the
// start counts as a success (RunProgram's program as ended with 0). The seam comes after the
// vector is made, so an observer reads exactly what a spawn would.
using SpawnObserver = void (*)(char* const* arguments);
void SetSpawnObserver(SpawnObserver observer);

// The program name and its arguments as the process was started, separated by blanks; a word
// holding a blank is put in double quotes.
std::string GetCommandLine();
} // namespace Host
