// The key to studio mode's servers that run code (script injection and the script debugger): a
// fresh random token that the engine writes at each studio start into a file that only the user
// may read, and that a session must send as its first line before anything it sends runs.
//
// The file holds two lines: the token, then the port the IDE server bound. A client learns from
// it where the real server listens before it sends the token, so a process that took the
// configured port first (the server then binds the next free one) never hears the token.
#pragma once

#include "Core/File/Settings.h"

#include <string>

// 256 bits of the system's randomness, written as 64 hexadecimal digits.
inline constexpr std::size_t kStudioTokenBytes = 32;

namespace StudioToken
{
// "<user data>/Tarvolin/injection.token"; "" when the user's data folder cannot be found.
std::string GetPath();

// Writes the token and the server's port, each with a line feed after it, to the path above
// (mode 0600, replacing the file of an earlier start at once); a server that listens on no port
// (a negative one) leaves the port line out. Throws Exception naming the file when it cannot.
void Write(const std::string& token, int port);

// A fresh token, not written anywhere.
std::string Make();

// Whether the line (a carriage return at its end aside) is the token. Takes the same time for
// every line of a given length, so that the answer's timing tells nothing of the token.
bool Matches(const std::string& line, const std::string& token);
} // namespace StudioToken
