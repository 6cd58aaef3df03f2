// The texts that the System library makes from what the system reports, apart so that they
// can be checked without the system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The 24-character asctime form without its newline: "Wed Jun  3 04:05:06 2009".
std::string CalendarText(const std::tm& time);
// The first adapter address that is not all zero, as decimal bytes joined by ".";
// "Anonymous" when there is none.
std::string MachineIdText(const std::vector<std::vector<std::uint8_t>>& adapters);
// Words separated by blanks; a word that begins with a double quote runs to the next one,
// without the quotes.
std::vector<std::string> SplitCommandWords(const std::string& command);
// Whether a program name stays inside the "Tools" folder: not empty, no drive, no leading
// separator and no ".." part.
bool IsToolName(const std::string& name);
