#include "Crust/Governor/CommandLine.h"

namespace
{
// The position after the first space that follows the option, or npos.
std::size_t ValueStart(const std::string& commandLine, const char* option)
{
    std::size_t found = commandLine.find(option);
    if (found == std::string::npos)
        return std::string::npos;
    std::size_t space = commandLine.find(' ', found);
    return space == std::string::npos ? std::string::npos : space + 1;
}
} // namespace

bool HasOption(const std::string& commandLine, const char* option)
{
    return commandLine.find(option) != std::string::npos;
}

std::string GetOptionWord(const std::string& commandLine, const char* option)
{
    std::size_t start = ValueStart(commandLine, option);
    if (start == std::string::npos)
        return "";
    std::size_t end = commandLine.find(' ', start);
    return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string GetOptionValue(const std::string& commandLine, const char* option)
{
    std::size_t start = ValueStart(commandLine, option);
    if (start == std::string::npos)
        return "";
    if (start < commandLine.size() && commandLine[start] == '"')
    {
        std::size_t end = commandLine.find('"', start + 1);
        return commandLine.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    return GetOptionWord(commandLine, option);
}

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; i++)
    {
        std::string argument = argv[i];
        if (!line.empty())
            line += ' ';
        if (argument.empty() || argument.find(' ') != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}
