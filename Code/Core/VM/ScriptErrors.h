// Argument checks and script errors for every native script function. Each raise ends the
// running script call; the VM that runs it reports the message.
#pragma once

// "Invalid argument %d.": the message for an argument of the wrong kind, counted from 1.
inline constexpr const char* kInvalidArgument = "Invalid argument %d.";
// The bail message: ends a script call like an error, but is never reported.
inline constexpr const char* kBailMessage = "BAIL";
// Script error messages are formatted into a buffer of this size and cut to fit.
inline constexpr unsigned int kScriptErrorSize = 1024;

// The argument count of the running native function.
int ScriptArgCount();
// Each returns the count when it is acceptable and raises the count message otherwise.
int CheckArgCount(int n);
int CheckArgCountAtLeast(int n);
int CheckArgCountOneOf(const int* counts, int k);

[[noreturn]] void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ScriptBail();
