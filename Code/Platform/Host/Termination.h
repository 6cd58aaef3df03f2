// SIGTERM and SIGINT: the requests to end the program, kept whatever the program is doing. POSIX
// backend.
//
// The first request is noted and handed to the program's callback on a watcher thread, so that
// the program can stop what its main thread is doing and end through its normal exit. Should the
// process still run once the grace time has passed (a modal dialog, a native call that does not
// return), the watcher ends it through that same exit itself. A second request ends it at once.
#pragma once

namespace Host
{
using TerminationCallback = void (*)(int signal);

// Installs the handlers once; later calls change nothing.
void InstallTerminationHandlers(TerminationCallback callback, int graceMilliseconds);

// The signal that asked for the end, 0 while none has.
int GetTerminationSignal();

// The program's exit for a requested end, with the code a shell gives a program ended by that
// signal (128 plus the signal). What the standard streams still buffer has a moment to go out,
// but no stream can hold the end: not a full pipe, nor a thread that holds a stream's lock.
[[noreturn]] void EndForTermination();
} // namespace Host
