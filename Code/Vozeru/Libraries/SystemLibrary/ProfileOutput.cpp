// System.FPSmonitor, System.AgentCostmonitor and System.SaveProfileInfo: the samples of a
// profiling run and the three comma-separated files that end it.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Machine.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace
{
// The two sample files are written afresh by each save, while the profile file is appended to and
// gains one row per save.
constexpr const char* kFPSFileName = "releasefps.csv";
constexpr const char* kAgentCostFileName = "releaseagentcost.csv";
constexpr const char* kProfileFileName = "releaseprofile.csv";
constexpr const char* kProfileHeader =
    "Build Number, Build String,Script Name, Date,Machine Name, Day, Month, Date , Time, Year,Numeric Day, "
    "Simulation Time To Completetion, Average Real Time for Drop, Average Sim Time Per Drop, Fps, Total "
    "Frames , "
    "Physics Speed (percent of real time), Agent system cost\n";
constexpr std::size_t kDateTextSize = 200;

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file closes itself when the pointer leaves its scope. A failed open gives a null pointer,
// for which fclose is not called, so callers only need to test it.
FilePointer Open(const char* name, const char* mode)
{
    return FilePointer(Files::OpenStream(name, mode), &std::fclose);
}

// "%g" keeps six significant digits: 59.94 stays as it is, 1234567 becomes 1.23457e+06.
std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Both numbers are read before anything is stored, so a refused argument leaves no half-filled
// sample in the list.
void AddSample(lua_State* L, std::vector<SystemLibrary::Sample>& samples)
{
    CheckArgCount(2);
    double first = NumberArgument(L, 0);
    double second = NumberArgument(L, 1);
    samples.push_back({NarrowToFloat(first), NarrowToFloat(second)});
}

void WriteSamples(const char* name, const std::vector<SystemLibrary::Sample>& samples)
{
    // A file that cannot be opened is skipped without an error, and the remaining files are still
    // written.
    FilePointer file = Open(name, "w");
    if (!file)
        return;
    for (const SystemLibrary::Sample& sample : samples)
        std::fprintf(file.get(), "%s , %s\n", NumberText(sample.myFirst).c_str(),
                     NumberText(sample.mySecond).c_str());
}

// The commas in the format are column separators, so this one text fills six columns: weekday,
// month, day, time, year and day of the year. If the local time cannot be found the text is empty.
std::string DateText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
    {
        TraceRelease("Warning: Could not find the local time, localtime() failed\n");
        return std::string();
    }
    char text[kDateTextSize] = {};
    std::strftime(text, sizeof(text), "%A, %B, %d, %H:%M, %Y ,%j", &local);
    return text;
}
} // namespace

int SystemLibrary::FPSmonitor(lua_State* L)
{
    AddSample(L, ourFPSSamples);
    return 0;
}

int SystemLibrary::AgentCostmonitor(lua_State* L)
{
    AddSample(L, ourAgentCostSamples);
    return 0;
}

int SystemLibrary::SaveProfileInfo(lua_State* L)
{
    CheckArgCount(5);
    // All five numbers are read before the first file is opened, so a bad argument leaves the
    // files of an earlier run untouched.
    double arguments[5];
    for (int i = 0; i < 5; ++i)
        arguments[i] = NumberArgument(L, i);

    WriteSamples(kFPSFileName, ourFPSSamples);
    WriteSamples(kAgentCostFileName, ourAgentCostSamples);
    if (FilePointer profile = Open(kProfileFileName, "a"))
    {
        // The position of a stream just opened for appending is not fixed by the C standard, so it
        // is moved to the end before it is asked for. Position 0 then means a new or empty file,
        // the only case that gets the header.
        std::fseek(profile.get(), 0, SEEK_END);
        if (std::ftell(profile.get()) == 0)
            std::fputs(kProfileHeader, profile.get());
        std::string machine = Host::GetHostName();
        if (machine.empty())
            machine = "unknown machine name";
        std::string row = std::to_string(ourBuildNumber) + "," + ourBuildString + "," +
                          GetConfigString("ScriptName", "Please Set 'ScriptName' config variable") + "," +
                          machine + "," + DateText();
        // The first four arguments come before the physics speed and the fifth after it. The ratio
        // is written as a percentage: 0.5 gives 50, and a missing setting gives 0.
        for (int i = 0; i < 4; ++i)
            row += "," + NumberText(arguments[i]);
        row += "," + NumberText(Config::GetValue<double>("PhysicsRatio", 0.0) * 100.0);
        row += "," + NumberText(arguments[4]) + "\n";
        std::fputs(row.c_str(), profile.get());
    }
    // Every file is complete on disk before the dialog, from which the engine may be quit.
    ReportFatalError("%s", "Profiling done\n (not really an error)\n");
    return 0;
}
