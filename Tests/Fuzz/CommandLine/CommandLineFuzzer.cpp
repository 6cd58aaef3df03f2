// Fuzzed command lines: the input's zero bytes separate the arguments, which are joined as main
// joins them and read the way the engine reads its options: help, each option and its value,
// the script stack asked for, and the words that are reported as unknown.
#include "Core/Foundation/Trace.h"
#include "Crust/Governor/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = {"WendaxEngine"};
    std::string current;
    for (std::size_t i = 0; i < size; i++)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current += static_cast<char>(data[i]);
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::string line = JoinCommandLine(static_cast<int>(argv.size()), argv.data());

    IsHelpRequest(line);
    for (const char* option :
         {"-videocfg", "-splash", "-luastack", "-init", "-safe", "-studio", "-monitor", "-debug"})
    {
        if (!HasOption(line, option))
            continue;
        std::string word = GetOptionWord(line, option);
        std::string value = GetOptionValue(line, option);
        // Both are pieces of the line.
        if (line.find(word) == std::string::npos || line.find(value) == std::string::npos)
            std::abort();
    }
    if (GetStackSizeOption(line) > kMaxScriptStackSize)
        std::abort();
    for (const std::string& word : FindUnknownWords(line))
        if (word.size() > line.size())
            std::abort();
    ReportUnknownWords(line);
    return 0;
}
