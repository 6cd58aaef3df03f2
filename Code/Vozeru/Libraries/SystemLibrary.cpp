/*
 * Registers the function names of the "System" library as not yet available and holds the storage
 * for the build information. Register hands the whole list over in one call, and
 * GovernorSystemLibrary runs it first before adding functions of its own.
 */
#include "Vozeru/Libraries/SystemLibrary.h"

#include "Vozeru/Libraries/NotAvailableHandler.h"

// Empty and 0 until the engine start-up fills them in. They are static, so the values belong to no
// single library object.
std::string SystemLibrary::ourBuildString;
int SystemLibrary::ourBuildNumber = 0;

const std::string& SystemLibrary::GetName()
{
    static const std::string ourName = "System";
    return ourName;
}

void SystemLibrary::Register()
{
    // These are the spellings scripts call, so changing one changes the script interface.
    // BuildString and BuildNumber are listed too: keeping the values does not yet make them
    // readable from a script.
    RegisterNotAvailableFunctions(GetName(), {"BuildString",
                                              "BuildNumber",
                                              "RealTime",
                                              "DateTimeString",
                                              "GMDateTimeString",
                                              "AbsoluteTime",
                                              "StopageTime",
                                              "IsValidPath",
                                              "GetDirectoryContents",
                                              "GetLabeledPath",
                                              "SaveProfileInfo",
                                              "FPSmonitor",
                                              "AgentCostmonitor",
                                              "WriteTable",
                                              "ReadTable",
                                              "WriteArchiveTable",
                                              "ReadArchiveTable",
                                              "ShowCursor",
                                              "GetFilename",
                                              "GetHostname",
                                              "GetMachineId",
                                              "UsingEncryption",
                                              "IsArchive",
                                              "LaunchBrowser",
                                              "Zip",
                                              "Unzip",
                                              "GetCommandLine",
                                              "Execute"});
}
