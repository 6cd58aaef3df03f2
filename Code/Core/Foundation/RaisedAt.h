// Engine failures that name the place in the engine's source that raised them, in the form the
// engine's reports have always used.
#pragma once

// Throws "Exception raised in file 'FILE', line N: MESSAGE", the file (__FILE__) named by its place
// in the source tree ("Code/..."), not by the folder it was built in.
[[noreturn]] void ThrowRaisedAt(const char* file, int line, const char* message);
