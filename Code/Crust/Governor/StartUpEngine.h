// The engine start-up routine, run once by the governor's start-up after the path variables are
// defined: build information, video settings, main window and splash, world factory, and one
// object of every script library and component class in the governor's and the worlds' lists.
#pragma once

#include <string>

// The build text and number that System.BuildString and System.BuildNumber report.
inline constexpr const char* kBuildString = "Wendax Engine, Build: 158, Date: Fri Apr  7 13:13:20 GMTDT 2006";
inline constexpr int kBuildNumber = 158;

void StartUpEngine(const std::string& commandLine);

// Fills the governor's and the worlds' library and component lists afresh, one new object of
// each handler class (the last step of the start-up routine).
void FillHandlerLists();

// The video settings file the command line chooses: the "-videocfg" name when that file can be
// read in the user's settings folder, otherwise "video.cfg".
std::string ChooseVideoSettingsFile(const std::string& commandLine);
