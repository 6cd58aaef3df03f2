// Fuzzed script calls: every native function a script can reach, in each place a script runs
// (the boot machine, a governor agent and a world agent, by a message at once or from a timer
// inside the tick), called with argument lists drawn from the input: nil, false, numbers (NaN,
// infinities, huge, tiny and negative ones among them), strings (empty, long, path-like, raw
// bytes), tables (empty, nested, holding themselves), functions and the engine's own values that
// earlier calls of the input returned. Each call runs inside call, so a script error ends only
// that call. Nothing may crash, trip a sanitizer, throw past the script machinery or hang.
//
// The input: a byte for the place, then calls until it runs out: two bytes for the function (an
// index into the place's sorted list), one for the argument count and, for each argument, a
// byte for its kind followed by what that kind reads.
#include "ScriptCallStage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ScriptCallFuzzing;

namespace
{
// Functions whose job makes them no subject of a fuzzer, each for its reason. The programs that
// System.Execute and System.LaunchBrowser would start go to an observer instead, and the sockets
// and requests of the Socket functions stay inside the process (NetworkInside.h).
const std::set<std::string> kLeftOut = {
    // Ticks until a script ends it: the fuzzer is the main loop here.
    "System.MainLoop",
    // End the process, by their job.
    "System.Exit",
    "System.BrutalAbort",
    "System.Crash",
};

constexpr int kMaxCalls = 12;
constexpr int kMaxArguments = 8;
constexpr std::size_t kMaxRawString = 48;

const char* const kNumbers[] = {
    "0",          "1",          "-1",          "2",          "3",    "7",
    "16",         "255",        "256",         "257",        "1024", "65536",
    "2147483647", "2147483648", "-2147483648", "4294967296", "1e9",  "9007199254740993",
    "1e308",      "-1e308",     "1e-310",      "0.5",        "-0.5", "(0/0)",
    "(1/0)",      "(-1/0)",     "1e20",        "-1e20",      "360",  "-360",
    "0.0001"};

const char* const kStrings[] = {"",
                                "x",
                                "fuzz",
                                "%HOME%/fuzz.txt",
                                "%HOME%/Fuzz/",
                                "%HOME%/../escape.txt",
                                "%ROOT%/",
                                "%ROOT%/yt.eoo",
                                "%EXPORT%/fuzz.bin",
                                "%SAVEDWORLDS%",
                                "../../etc/passwd",
                                "/etc/passwd",
                                "/tmp",
                                "C:\\\\Windows",
                                "Textures/Checker.png",
                                "Scripts/Boot/fuzz.ssx",
                                "FuzzWorldAgent",
                                "FuzzGovernorAgent",
                                "Agent",
                                "Fuzz",
                                "Bye",
                                "HOME",
                                "ROOT",
                                "simulation_stepsize",
                                "gravity",
                                "log_buffer_size",
                                "%s%s%s%s%n",
                                "%d%%%",
                                "a\\000b",
                                "<genome><segment/></genome>",
                                "<?xml version=\\\"1.0\\\"?><a><b c=\\\"1\\\"/></a>",
                                "\\\"quoted\\\"",
                                "sprock",
                                "root_segment",
                                "box",
                                "sphere"};

// No table declares a count far beyond its entries ({n = 1e9}): tinsert at the front of one
// shifts every slot the count declares, as the language does, which is the script's own loop.
const char* const kTables[] = {"{}",
                               "{1, 2, 3}",
                               "{x = 1, y = \"a\"}",
                               "{{1}, {{}}, \"b\"}",
                               "{n = -1}",
                               "{1, 2; n = 0/0}",
                               "{\"a\", \"b\", \"c\", \"d\", \"e\", \"f\"}",
                               "{0/0, 1/0, -1/0}",
                               "FuzzLoop()"};

const char* const kFunctions[] = {"FuzzEcho", "FuzzFail", "print", "type"};

const char* const kLongLengths[] = {"64", "1024", "70000"};

template <std::size_t N>
const char* Pick(FuzzedDataProvider& input, const char* const (&choices)[N])
{
    return choices[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

std::string Number(double value)
{
    if (std::isnan(value))
        return "(0/0)";
    if (std::isinf(value))
        return value > 0 ? "(1/0)" : "(-1/0)";
    char text[64];
    std::snprintf(text, sizeof text, "(%.17g)", value);
    return text;
}

std::string Argument(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 11))
    {
    case 0:
        return "nil";
    case 1:
        return "false";
    case 2:
        return std::to_string(input.ConsumeIntegralInRange<int>(-4, 300));
    case 3:
        return Number(input.ConsumeFloatingPoint<double>());
    case 4:
        return Pick(input, kNumbers);
    case 5:
        return Quote(input.ConsumeRandomLengthString(kMaxRawString));
    case 6:
        return std::string("\"") + Pick(input, kStrings) + "\"";
    case 7:
        return std::string("FuzzLong(") + Pick(input, kLongLengths) + ")";
    case 8:
        return Pick(input, kTables);
    case 9:
        return Pick(input, kFunctions);
    case 10:
    {
        int first = input.ConsumeIntegral<std::uint8_t>();
        return "{R(" + std::to_string(first) + "), R(" + std::to_string(first + 1) + ")}";
    }
    default:
        return "R(" + std::to_string(input.ConsumeIntegral<std::uint8_t>()) + ")";
    }
}

// The place's functions that the fuzzer calls, by their dotted names, sorted.
const std::vector<std::string>& FuzzedFunctionsOf(Place place)
{
    static std::vector<std::string> fuzzed[static_cast<int>(Place::Count)];
    static bool made[static_cast<int>(Place::Count)] = {};
    int index = static_cast<int>(place);
    if (!made[index])
    {
        for (const std::string& name : FunctionsOf(place))
        {
            if (kLeftOut.count(name) == 0)
                fuzzed[index].push_back(name);
        }
        made[index] = true;
    }
    return fuzzed[index];
}

// UI, {"SingleFrame", "Create"} for "UI.SingleFrame.Create".
std::string PathOf(const std::string& name)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return name + ", {}";
    std::string path = name.substr(0, dot) + ", {\"";
    for (char c : name.substr(dot + 1))
        path += c == '.' ? std::string("\", \"") : std::string(1, c);
    return path + "\"}";
}

// The stage lives on from input to input, so that each input pays for its calls, not for a new
// world: what the engine keeps between inputs is no leak, and looking for leaks after every
// input would scan the whole heap each time. An explicit -detect_leaks given on the command line
// is kept.
void TurnOffLeakDetection(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char flag[] = "-detect_leaks=0";
    for (int i = 0; i < *argc; i++)
    {
        if (std::strncmp((*argv)[i], "-detect_leaks=", 14) == 0)
            return;
    }
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    TurnOffLeakDetection(argc, argv);
    Start();
    static const char* const kPlaces[] = {"boot", "governor timer", "world timer", "governor message",
                                          "world message"};
    for (int place = 0; place < static_cast<int>(Place::Count); place++)
        std::fprintf(stderr, "%zu functions in the %s\n", FuzzedFunctionsOf(static_cast<Place>(place)).size(),
                     kPlaces[place]);
    // A finding turned into script text runs on its own: WENDAX_FUZZ_TEXT names the file and
    // WENDAX_FUZZ_PLACE the place's number.
    if (const char* file = std::getenv("WENDAX_FUZZ_TEXT"))
    {
        std::ifstream stream(file);
        std::stringstream text;
        text << stream.rdbuf();
        const char* number = std::getenv("WENDAX_FUZZ_PLACE");
        Run(static_cast<Place>(number ? std::atoi(number) : 0), text.str());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Place place =
        static_cast<Place>(input.ConsumeIntegralInRange<int>(0, static_cast<int>(Place::Count) - 1));
    const std::vector<std::string>& functions = FuzzedFunctionsOf(place);
    if (functions.empty())
        return 0;
    std::string text = "FuzzBegin()\n";
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; call++)
    {
        const std::string& name = functions[input.ConsumeIntegral<std::uint16_t>() % functions.size()];
        int count = input.ConsumeIntegralInRange<int>(0, kMaxArguments);
        std::string arguments;
        for (int i = 0; i < count; i++)
            arguments += (i ? ", " : "") + Argument(input);
        // A list and its count are parted by a semicolon.
        text += "F(" + PathOf(name) + ", {" + arguments + (count ? "; " : "") +
                "n = " + std::to_string(count) + "})\n";
    }
    // Set to see what an input calls, when one is to be made a test of its own.
    if (std::getenv("WENDAX_FUZZ_SHOW"))
        std::fprintf(stderr, "place %d:\n%s", static_cast<int>(place), text.c_str());
    Run(place, text);
    return 0;
}
