// Settings files: quoted keys with numbers, as the video configuration tool writes them
// and the engine reads them at start.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

using SettingsTable = std::map<std::string, double>;

// The product folder under the application-data folder.
inline constexpr const char* kProductFolderName = "Tarvolin";
inline constexpr const char* kDefaultVideoSettingsFile = "video.cfg";
// The studio token's file in the product folder (Core/Networking/StudioToken.h).
inline constexpr const char* kStudioTokenFileName = "injection.token";
// Settings files are a few lines; reading stops here.
inline constexpr std::size_t kMaxSettingsFileSize = 1 << 20;

// One entry a line, in key order: "key" = value.
void WriteSettings(std::ostream& output, const SettingsTable& table);
// True when the stream ended where an entry could start (or had already failed);
// false when something else stands where a key must start, or it ends after a
// key and its separator.
bool ReadSettings(std::istream& input, SettingsTable& table);
// Consumes the opening and closing quotes; the end of the stream also ends the text.
std::string ReadQuotedString(std::istream& input);
double GetSetting(const SettingsTable& table, const std::string& key, double fallback);

// Reads <application data>/Tarvolin/<fileName> in text mode (CR LF reads as LF) and
// sets the video configuration variables, with defaults for what it does not give.
// Never throws.
void ReadVideoSettingsFile(const std::string& fileName);

// A file's content with CR LF turned into LF, at most limit bytes of it; false when it
// cannot be opened.
bool ReadTextModeFile(const std::string& path, std::size_t limit, std::string& out);
