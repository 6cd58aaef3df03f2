// The user-data uninstaller's work: ask whether the product's folder in the user's
// application-data folder goes or stays, and remove it (and only it) when it goes.
#pragma once

#include <string>

// The answers of the question dialog.
inline constexpr int kRemoveResult = 666;
inline constexpr int kLeaveResult = 0;
// Exit codes: the question was answered (whatever was there to remove), or the command
// line was empty or unusable, or the removal left something behind.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;

inline constexpr const char* kCaptionSuffix = " Uninstall User Data";
inline constexpr const char* kQuestionText =
    "Do you also wish to REMOVE your saved Vibbets and user data or leave them for use by future "
    "installations of the TARVOLIN software? If in doubt, click 'Leave'.";

// What the program needs of a user interface.
class UninstallQuestion
{
public:
    virtual ~UninstallQuestion() = default;
    // Shows the question under the caption and answers kRemoveResult or kLeaveResult.
    virtual int Ask(const std::string& caption) = 0;
    virtual void Tell(const std::string& text) = 0;
};

// The arguments after the program's name, joined by single spaces.
std::string JoinCommandLine(int argc, char** argv);

// A name that can only mean one entry directly inside the application-data folder: not
// empty, no separator ("/" or "\"), no "..", no drive mark ":" and not ".". One that begins
// with "-" is a name too; the command line takes it after "--".
bool CheckFolderName(const std::string& name, std::string& error);

std::string GetDialogCaption(const std::string& name);

enum class RemovalOutcome
{
    Removed,
    NothingToRemove,         // no folder of exactly that name (a file of that name stays)
    Refused,                 // the name fails CheckFolderName
    NoApplicationDataFolder, // unknown, not absolute, or not a folder
    Incomplete,              // something could not be removed
};

// Removes <applicationData>/<name> with everything in it. Only an entry of exactly that
// name that is a folder, or a symbolic link to one, is removed; links are removed as
// links, never followed, inside the tree too.
RemovalOutcome RemoveUserData(const std::string& applicationData, const std::string& name);

// The whole run for the folder name from the command line; answers the exit code.
int RunUninstall(const std::string& name, UninstallQuestion& question);
