/*
 * Binds the System functions to their script names and defines those that report clocks, calendar
 * texts, build data, path aliases and the command line. Register makes the connection, also for
 * functions whose bodies stand with the file and desktop code. The script functions defined here
 * push one result and return 1, the result count the script engine expects. The two calendar
 * functions share PushCalendarText, which picks the time zone and leaves the layout to
 * CalendarText.
 */
#include "Vozeru/Libraries/SystemLibrary.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Host/Process.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary/SystemTexts.h"

#include <cstdio>
#include <ctime>

// Shared by all script states, as is the number below; BuildString pushes whatever it holds at the
// time of the call.
std::string SystemLibrary::ourBuildString;
int SystemLibrary::ourBuildNumber = 0;
std::vector<SystemLibrary::Sample> SystemLibrary::ourFPSSamples;
std::vector<SystemLibrary::Sample> SystemLibrary::ourAgentCostSamples;

namespace
{
// The order must follow tm_wday, where Sunday is 0, and the months below must follow tm_mon, where
// January is 0.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushCalendarText(lua_State* L, bool universal)
{
    CheckArgCount(0);
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The _r forms fill the local parts instead of a buffer shared by the whole process. If the
    // conversion fails, the script gets an empty text.
    bool converted = universal ? gmtime_r(&now, &parts) != nullptr : localtime_r(&now, &parts) != nullptr;
    return PushText(L, converted ? CalendarText(parts) : std::string());
}
} // namespace

std::string CalendarText(const std::tm& time)
{
    auto name = [](const char* const* names, int index, int count)
    { return index >= 0 && index < count ? names[index] : "???"; };
    char text[64];
    // "%3d" supplies the blank before the day as well as its padding: day 3 gives "Jun  3" and day
    // 13 gives "Jun 13". tm_year counts from 1900, so 109 prints as 2009.
    std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", name(kWeekdays, time.tm_wday, 7),
                  name(kMonths, time.tm_mon, 12), time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                  1900 + time.tm_year);
    return text;
}

const std::string& SystemLibrary::GetName()
{
    // A static local, so the returned reference stays valid after the call.
    static const std::string ourName = "System";
    return ourName;
}

void SystemLibrary::Register()
{
    // The quoted names are what scripts call. Changing one, even the spelling "StopageTime",
    // breaks the scripts that use it.
    RegisterFunction("BuildString", BuildString);
    RegisterFunction("BuildNumber", BuildNumber);
    RegisterFunction("RealTime", RealTime);
    RegisterFunction("DateTimeString", DateTimeString);
    RegisterFunction("GMDateTimeString", GMDateTimeString);
    RegisterFunction("AbsoluteTime", AbsoluteTime);
    RegisterFunction("StopageTime", StopageTime);
    RegisterFunction("IsValidPath", IsValidPath);
    RegisterFunction("GetDirectoryContents", GetDirectoryContents);
    RegisterFunction("GetLabeledPath", GetLabeledPath);
    RegisterFunction("SaveProfileInfo", SaveProfileInfo);
    RegisterFunction("FPSmonitor", FPSmonitor);
    RegisterFunction("AgentCostmonitor", AgentCostmonitor);
    RegisterFunction("WriteTable", WriteTable);
    RegisterFunction("ReadTable", ReadTable);
    RegisterFunction("WriteArchiveTable", WriteArchiveTable);
    RegisterFunction("ReadArchiveTable", ReadArchiveTable);
    RegisterFunction("ShowCursor", ShowCursor);
    RegisterFunction("GetFilename", GetFilename);
    RegisterFunction("GetHostname", GetHostname);
    RegisterFunction("GetMachineId", GetMachineId);
    RegisterFunction("UsingEncryption", UsingEncryption);
    RegisterFunction("IsArchive", IsArchive);
    RegisterFunction("LaunchBrowser", LaunchBrowser);
    RegisterFunction("Zip", Zip);
    RegisterFunction("Unzip", Unzip);
    RegisterFunction("GetCommandLine", GetCommandLine);
    RegisterFunction("Execute", Execute);
}

int SystemLibrary::BuildString(lua_State* L)
{
    return PushText(L, ourBuildString);
}

int SystemLibrary::BuildNumber(lua_State* L)
{
    lua_pushnumber(L, ourBuildNumber);
    return 1;
}

int SystemLibrary::RealTime(lua_State* L)
{
    lua_pushnumber(L, GetHighResolutionTime());
    return 1;
}

int SystemLibrary::DateTimeString(lua_State* L)
{
    return PushCalendarText(L, false);
}

int SystemLibrary::GMDateTimeString(lua_State* L)
{
    return PushCalendarText(L, true);
}

int SystemLibrary::AbsoluteTime(lua_State* L)
{
    // Whole seconds, converted because script numbers are doubles; a double holds such counts
    // exactly.
    lua_pushnumber(L, static_cast<double>(std::time(nullptr)));
    return 1;
}

int SystemLibrary::StopageTime(lua_State* L)
{
    lua_pushnumber(L, GetStoppageTime());
    return 1;
}

int SystemLibrary::GetLabeledPath(lua_State* L)
{
    CheckArgCount(1);
    std::string value;
    // The text starts out empty and is pushed whatever the lookup did, so a label that leaves it
    // unfilled yields an empty text and no error.
    FileSystem::GetPathAlias(TextArgument(L, 0), value);
    return PushText(L, value);
}

int SystemLibrary::UsingEncryption(lua_State* L)
{
    CheckArgCount(0);
    // A constant answer that depends on no setting.
    lua_pushnumber(L, 1);
    return 1;
}

int SystemLibrary::GetCommandLine(lua_State* L)
{
    CheckArgCount(0);
    return PushText(L, Host::GetCommandLine());
}
