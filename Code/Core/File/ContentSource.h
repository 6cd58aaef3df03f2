// Where staged content came from. The engine runs a copy of the user's folder (scripts and
// classes enciphered, other files copied); staging leaves the user's folder's path in the copy,
// and every message that names a file of the copy names the user's own file instead, the one
// the user edits.
#pragma once

#include <string>

// The file in a staged folder that holds the path of the folder it was staged from.
inline constexpr const char* kContentSourceName = ".wendax-source";

// Writes the marker into the staged folder; throws Exception naming the file when it cannot.
void WriteContentSource(const std::string& stagedFolder, const std::string& sourceFolder);

// Reads the marker of the folder the engine runs in; without one (content that was not staged)
// paths are named as they are.
void LoadContentSource(const std::string& stagedFolder);
void ForgetContentSource();

// The user's own path of a file of the staged folder: a path inside it (absolute, or relative to
// it) becomes the same name in the source folder, unless the file is the staging's own (present
// in the staged folder and absent from the source folder, as the engine's images are). Any other
// path comes back unchanged.
std::string UserPathOf(const std::string& path);

// The text of a message with every path inside the staged folder that it names (absolutely)
// replaced by the user's own path, as UserPathOf gives it. A path ends where the text's next
// space, quote, colon, comma, semicolon, bracket or line break is, or at a later one of them
// when the longer text names a file of the staged folder (a name holding a space).
std::string UserPathsIn(const std::string& text);
