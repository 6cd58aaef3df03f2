// The program entry of WendaxEngine, without the process around it: fixes the working folder,
// prepares the main window, hands the command line to the governor and runs it. Returns only
// when the start-up failed (after telling the user), or with 0 after printing the usage text
// that "--help" asks for (or the build that "--version" asks for); when the boot script has run to its end
// the process is ended at once with 0.
#pragma once

#include <string>

// The graphics message of a renderer that cannot start.
inline constexpr const char* kGraphicsErrorCaption = "Error Initializing Graphics";

// buildIdentity: the line --version prints after the fixed build text, naming the build.
int RunProgram(const std::string& commandLine, const char* buildIdentity);
