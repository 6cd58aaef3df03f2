// Where a script was when an engine exception left a native function it called: the exception
// knows only the engine's file and line, the report that catches it gives the script's.
#pragma once

#include <string>

// " (FILE, line N)" for the engine exception being handled, once per exception; empty for any
// other exception, for none, and when a native caller (no script) made the call.
std::string TakeNativeFailurePlace();
