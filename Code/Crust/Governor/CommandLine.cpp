/*
 * Turns the arguments of main into one string and answers questions about it, keeping no state:
 * each call scans the string again. The option getters search the raw text, so an option is also
 * found inside a longer word, while the help, version and unknown-word checks first split the line
 * into words and drop the quotes. JoinCommandLine puts in the quotes that GetOptionValue and
 * SplitWords later read, so the three must agree on the quoting.
 */
#include "Crust/Governor/CommandLine.h"

#include "Core/Foundation/Trace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{
struct KnownOption
{
    const char* myText;
    bool myTakesValue;
};

// Serves the unknown-word check alone: HasOption and the getters take the option's text from their
// caller. An option handled elsewhere but missing here still works, yet is reported as unknown.
const KnownOption kKnownOptions[] = {
    {"-videocfg", true}, {"-splash", true},  {"-luastack", true}, {"-init", true},
    {"-safe", false},    {"-studio", false}, {"-monitor", false}, {"-debug", false},
};

// Compared with whole words, because a search for the text "-h" would also hit a value such as
// "my-house".
const char* const kHelpWords[] = {"-h", "-help", "--help"};
const char* const kVersionWords[] = {"--version", "-version"};
// Options whose value must be a whole number.
const char* const kNumberOptions[] = {"-luastack"};

// Kept in step by hand: nothing ties this text to kKnownOptions, and its 4096 and 1048576 repeat
// kDefaultScriptStackSize and kMaxScriptStackSize (1 << 20).
const char kUsageText[] =
    "usage: WendaxEngine [options]\n"
    "Runs the content in the program's folder: the boot script Scripts/Boot/default.ssx, which makes\n"
    "the worlds and agents, and the agent classes under Agents/Governor/ and Agents/World/. Scripts\n"
    "and classes are read enciphered with the build's key; Scripts/run-content.sh FOLDER enciphers\n"
    "and runs a folder of your own.\n"
    "\n"
    "  -init NAME        run the boot script Scripts/Boot/NAME.ssx (default: default)\n"
    "  -videocfg FILE    read the video settings from FILE in the user's Tarvolin folder\n"
    "                    (default: video.cfg; a name with spaces in double quotes)\n"
    "  -splash FILE      the image shown while the engine starts (default: splash.bmp, or the\n"
    "                    image of that title, such as the splash.png staged beside the program)\n"
    "  -luastack N       the script stack size (default 4096; below 1024 gives 1024, at most\n"
    "                    1048576)\n"
    "  -safe             set the configuration value \"safe_mode\", for scripts to read\n"
    "  -studio           studio mode: the script injection and debugger server, the visual\n"
    "                    broadcast, and the program's folder writable by scripts\n"
    "  -debug            with -studio: trace scripts and wait for the script debugger\n"
    "  -monitor          send traces and agent events to the remote monitor\n"
    "  -h, -help, --help print this text and exit\n"
    "  --version         print the engine's build text, the day and commit it was built\n"
    "                    from, and exit\n"
    "\n"
    "An option counts wherever its text occurs in the line; its value is the next word.\n"
    "Traces go to standard error. With nobody to answer a dialog (no display, or CI set) errors\n"
    "are written there too, each error once (repeats are counted and summed up at the end), and\n"
    "the program goes on as after \"Ignore\". Errors are also written to WendaxErrorLog.txt in\n"
    "the HOME folder, Tarvolin/Home in the user's data folder; each run starts it afresh, and a\n"
    "run without errors leaves none. The video settings file is Tarvolin/video.cfg in the same\n"
    "data folder ($XDG_DATA_HOME, by default ~/.local/share).\n"
    "While its window is not the active one the engine waits: the run goes on when the window\n"
    "is active again.\n"
    "Exit code: 0 after the boot script ends, 1 when the start-up fails or when errors went to\n"
    "standard error because nobody could answer their dialogs.\n";

// The words of the line: separated by spaces, a run in double quotes kept as one word.
std::vector<std::string> SplitWords(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < commandLine.size())
    {
        if (commandLine[at] == ' ')
        {
            at++;
            continue;
        }
        // Quote marks switch the state and are not copied: -init "my boot" x gives the words
        // -init, my boot and x. An empty pair of quotes gives an empty word, and an unclosed quote
        // runs to the end of the line.
        std::string word;
        bool quoted = false;
        for (; at < commandLine.size() && (quoted || commandLine[at] != ' '); at++)
        {
            if (commandLine[at] == '"')
                quoted = !quoted;
            else
                word += commandLine[at];
        }
        words.push_back(word);
    }
    return words;
}

// Whether a word of the line is exactly one of the words.
template <std::size_t N>
bool HasWordOf(const std::string& commandLine, const char* const (&words)[N])
{
    for (const std::string& word : SplitWords(commandLine))
        for (const char* wanted : words)
            if (word == wanted)
                return true;
    return false;
}

const KnownOption* FindKnownOption(const std::string& word)
{
    // Looks for the text inside the word, as HasOption does, so --init counts as -init; if a word
    // holds several options, the earliest in the table wins.
    for (const KnownOption& option : kKnownOptions)
        if (word.find(option.myText) != std::string::npos)
            return &option;
    return nullptr;
}
// The position after the first space that follows the option, or npos.
std::size_t ValueStart(const std::string& commandLine, const char* option)
{
    std::size_t found = commandLine.find(option);
    if (found == std::string::npos)
        return std::string::npos;
    // Whatever is glued to the option is passed over: in "-luastack=5 8" the value begins at the
    // 8.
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
    // In "-init test -safe" the value starts at 6 and the next space is at 10, so substr(6, 4)
    // gives "test". If the line ends right after the space, start equals its size and substr gives
    // an empty string.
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
        // For -videocfg "my file.cfg" start is 10 and the closing quote is at 22, so the 11
        // characters from 11 on are taken. With no closing quote the value is the rest of the
        // line.
        std::size_t end = commandLine.find('"', start + 1);
        return commandLine.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    return GetOptionWord(commandLine, option);
}

int GetStackSizeOption(const std::string& commandLine)
{
    if (!HasOption(commandLine, "-luastack"))
        return kDefaultScriptStackSize;
    // strtol saturates where atoi would overflow.
    long asked = std::strtol(GetOptionWord(commandLine, "-luastack").c_str(), nullptr, 10);
    // Clamped as a long, so the cast to int loses nothing: 5000000 becomes 1048576, while small
    // and negative numbers pass through unchanged.
    return static_cast<int>(std::clamp<long>(asked, INT_MIN, kMaxScriptStackSize));
}

bool IsHelpRequest(const std::string& commandLine)
{
    return HasWordOf(commandLine, kHelpWords);
}

bool IsVersionRequest(const std::string& commandLine)
{
    return HasWordOf(commandLine, kVersionWords);
}

std::string FindBadNumberOption(const std::string& commandLine)
{
    for (const char* option : kNumberOptions)
    {
        if (!HasOption(commandLine, option))
            continue;
        std::string word = GetOptionWord(commandLine, option);
        // Index of the first character that must be a digit: 1 after a sign, else 0. So "-5"
        // passes, "12k" fails at the k, and a lone "-" fails because 1 is not below its size.
        std::size_t digits = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
        bool whole =
            digits < word.size() && word.find_first_not_of("0123456789", digits) == std::string::npos;
        if (!whole)
            return std::string(option) + " takes a whole number" +
                   (word.empty() ? std::string(", and none follows it") : ", not \"" + word + "\"") +
                   "; WendaxEngine --help lists the options";
    }
    return "";
}

const char* GetUsageText()
{
    return kUsageText;
}

std::vector<std::string> FindUnknownWords(const std::string& commandLine)
{
    std::vector<std::string> unknown;
    bool valueNext = false;
    for (const std::string& word : SplitWords(commandLine))
    {
        // A value is passed over unseen, even when it looks like an option: in "-init -safe extra"
        // only extra is unknown.
        if (valueNext)
        {
            valueNext = false;
            continue;
        }
        const KnownOption* option = FindKnownOption(word);
        if (option)
            valueNext = option->myTakesValue;
        else
            unknown.push_back(word);
    }
    return unknown;
}

void ReportUnknownWords(const std::string& commandLine)
{
    for (const std::string& word : FindUnknownWords(commandLine))
    {
        // An argument given as empty quotes arrives here as an empty word, so word[0] may be read
        // only after the check.
        if (!word.empty() && word[0] == '-')
            TraceRelease("Unknown option %s ignored; WendaxEngine --help lists the options\n", word.c_str());
        else
            TraceRelease("Argument \"%s\" ignored: it is no option and follows none that takes a value; "
                         "WendaxEngine --help lists the options\n",
                         word.c_str());
    }
}

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; i++)
    {
        std::string argument = argv[i];
        if (!line.empty())
            line += ' ';
        // Without the quotes an argument with a space would fall apart into several words, and an
        // empty one would vanish.
        if (argument.empty() || argument.find(' ') != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}
