// The key tool's commands: make a key pair, encipher and decipher files in the format
// the engine reads scripts and data files in.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr unsigned int kKeyToolDefaultBits = 2048;
inline constexpr const char* kDefaultPublicKeySuffix = ".pub";

// Runs one command line (without the program name); messages go to out and err.
// Returns 0 on success, 1 when the command failed, 2 for a usage error.
int RunKeyTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

std::string GetKeyToolUsage();
