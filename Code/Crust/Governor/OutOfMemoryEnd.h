// The engine's end when memory runs out: one message that says so and where (the script and its
// line when one runs), to standard error and the error log, and the exit code kOutOfMemoryExitCode.
// Nothing is unwound: what was being saved stays as after any other fatal end (a save is written
// beside the file it replaces and put in its place only when whole).
#pragma once

inline constexpr int kOutOfMemoryExitCode = 3;

// Installs the end for every allocation of the process: operator new's and the engine's own
// allocators'. It keeps a reserve of memory to write the message with.
void InstallOutOfMemoryEnd();
