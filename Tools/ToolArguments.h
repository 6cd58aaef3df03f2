// What every companion program takes beside its own argument: the words that ask for its usage
// text, and the exit code of a command line it cannot use.
#pragma once

#include <string>

inline constexpr int kExitUsage = 2;

inline bool IsHelpArgument(const std::string& word)
{
    return word == "-h" || word == "-help" || word == "--help";
}

// A word the program would otherwise take as a name but that reads as an option.
inline bool LooksLikeOption(const std::string& word)
{
    return !word.empty() && word[0] == '-';
}
