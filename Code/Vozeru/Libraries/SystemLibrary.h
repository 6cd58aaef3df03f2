// The "System" library of every agent: build information, clocks and dates, file-system
// queries within the script roots, path variables, the cursor and the file dialog, host and
// machine names, archives and gzip files, script tables in files, profiling samples, the web
// browser, the command line and the tools of the "Tools" folder.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>
#include <vector>

class SystemLibrary : public ScriptHandlerBase
{
public:
    struct Sample
    {
        float myFirst;
        float mySecond;
    };

    void Register() override;
    const std::string& GetName() override;

    static int BuildString(lua_State* L);
    static int BuildNumber(lua_State* L);
    static int RealTime(lua_State* L);
    static int DateTimeString(lua_State* L);
    static int GMDateTimeString(lua_State* L);
    static int AbsoluteTime(lua_State* L);
    static int StopageTime(lua_State* L);
    static int IsValidPath(lua_State* L);
    static int GetDirectoryContents(lua_State* L);
    static int GetLabeledPath(lua_State* L);
    static int SaveProfileInfo(lua_State* L);
    static int FPSmonitor(lua_State* L);
    static int AgentCostmonitor(lua_State* L);
    static int WriteTable(lua_State* L);
    static int ReadTable(lua_State* L);
    static int WriteArchiveTable(lua_State* L);
    static int ReadArchiveTable(lua_State* L);
    static int ShowCursor(lua_State* L);
    static int GetFilename(lua_State* L);
    static int GetHostname(lua_State* L);
    static int GetMachineId(lua_State* L);
    static int UsingEncryption(lua_State* L);
    static int IsArchive(lua_State* L);
    static int LaunchBrowser(lua_State* L);
    static int Zip(lua_State* L);
    static int Unzip(lua_State* L);
    static int GetCommandLine(lua_State* L);
    static int Execute(lua_State* L);

    // Set once by the engine start-up, before any script runs.
    static std::string ourBuildString;
    static int ourBuildNumber;
    // Profiling samples of every script since the process started, in recording order.
    static std::vector<Sample> ourFPSSamples;
    static std::vector<Sample> ourAgentCostSamples;
};
