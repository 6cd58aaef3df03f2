// SIGTERM and SIGINT: the requests to end the program, kept whatever the program is doing. POSIX
// backend.
//
// Every thread blocks both signals and a watcher thread alone takes them, by a wait: a handler
// would interrupt whichever thread the system chose, at any point, and a handler run late (as
// some runtimes hold a signal back until its thread next calls the C library) misses the second.
// The first request is noted and handed to the program's callback on the watcher thread, so that
// the program can stop what its main thread is doing and end through its normal exit. Should the
// process still run once the grace time has passed (a modal dialog, a native call that does not
// return), the watcher ends it through that same exit itself. A second request ends it at once.
#pragma once

namespace Host
{
using TerminationCallback = void (*)(int signal);

// Blocks both signals in the calling thread; threads started after it inherit the block. The
// program calls it before anything starts a thread, libraries included. Programs it starts get
// both signals unblocked (Host::RunProgram and the other starts).
void BlockTerminationSignals();

// Blocks the signals (should the program not have yet) and starts the watcher, once; later calls
// change nothing. A thread that started before the block hands the signals on to the watcher.
void InstallTerminationHandlers(TerminationCallback callback, int graceMilliseconds);

// The signal that asked for the end, 0 while none has.
int GetTerminationSignal();

// The program's exit for a requested end, with the code a shell gives a program ended by that
// signal (128 plus the signal). What the standard streams still buffer has a moment to go out,
// but no stream can hold the end: not a full pipe, nor a thread that holds a stream's lock.
[[noreturn]] void EndForTermination();

// The same end with a code of the caller's, for a loss the program cannot go on from (its display
// gone): the message, when there is one, and what the standard streams still buffer have that
// moment to go out. No exit handler runs: neither a library's, which may wait on its threads or on
// what was lost, nor the destructors of statics that the program's other threads still use.
[[noreturn]] void EndAtOnce(int code, const char* message = nullptr);
} // namespace Host
