// Options of the engine's command line: an option counts when its text occurs anywhere in the
// line (a plain, case-sensitive search), and its value is the next space-separated word.
#pragma once

#include <string>
#include <vector>

bool HasOption(const std::string& commandLine, const char* option);
// The text between the first space after the option and the next space (or the end); "" when
// the option is absent or nothing follows it.
std::string GetOptionWord(const std::string& commandLine, const char* option);
// As GetOptionWord, but a value that begins with a double quote runs to the next double quote.
std::string GetOptionValue(const std::string& commandLine, const char* option);

// The script stack the engine asks for: kDefaultScriptStackSize without "-luastack", else the
// option's number as atoi reads it (text that is no number reads as 0, which the script state
// refuses as it refuses anything below 1024), at most kMaxScriptStackSize: a larger stack would
// be allocated and cleared whole at start-up.
inline constexpr int kDefaultScriptStackSize = 4096;
inline constexpr int kMaxScriptStackSize = 1 << 20;
int GetStackSizeOption(const std::string& commandLine);

// Whether a word of the line is exactly "-h", "-help" or "--help".
bool IsHelpRequest(const std::string& commandLine);
// Whether a word of the line is exactly "--version" or "-version".
bool IsVersionRequest(const std::string& commandLine);
// The message for an option that takes a number and was given something else ("-luastack abc"),
// naming the option and the word; "" when the line's numbers are all numbers.
std::string FindBadNumberOption(const std::string& commandLine);
// What the program's options are and do, for "--help".
const char* GetUsageText();
// The words of the line that the program does not know: neither an option (found the way the
// options are, as text inside the word) nor the value that follows one.
std::vector<std::string> FindUnknownWords(const std::string& commandLine);
// Traces each unknown word on the release channel, with where the options are listed.
void ReportUnknownWords(const std::string& commandLine);

// The arguments of main as one command line: separated by single spaces, an argument with a
// space in it (or an empty one) inside double quotes.
std::string JoinCommandLine(int argc, const char* const* argv);
