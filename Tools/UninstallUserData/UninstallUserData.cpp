/*
 * Removes one named folder directly inside the application-data folder, after the user has agreed.
 * RunUninstall leads: it checks the name, asks, looks up the application-data folder, and turns
 * the outcome of RemoveUserData into an exit code. RemoveUserData checks the name again itself, so
 * it does not depend on its caller having done so.
 */
#include "UninstallUserData/UninstallUserData.h"

#include "Core/File/FileSystem.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Host.h"

#include <vector>

namespace
{
// An entry of exactly that name: the file layer would otherwise also find another
// letter case of it.
bool HasFolderEntry(const std::string& folder, const std::string& name)
{
    std::vector<Files::Entry> entries;
    if (!Files::ListDirectory(folder, entries))
        return false;
    // A plain file of that name gives false, so it is left in place.
    for (const Files::Entry& entry : entries)
        if (entry.myName == name)
            return entry.myIsDirectory;
    return false;
}
} // namespace

// Joins the words after the program name with single spaces, so a name with a space works without
// quotes: My Game arrives as two words and becomes "My Game".
std::string JoinCommandLine(int argc, char** argv)
{
    std::string text;
    for (int index = 1; index < argc; ++index)
    {
        if (index > 1)
            text += ' ';
        text += argv[index];
    }
    return text;
}

// The first reason that fits is reported; error is left alone when the name passes. Two dots are
// refused anywhere, so "a..b" fails too.
bool CheckFolderName(const std::string& name, std::string& error)
{
    const char* why = nullptr;
    if (name.empty())
        why = "it is empty";
    else if (name.find_first_of("/\\") != std::string::npos)
        why = "it holds a path separator";
    else if (name.find("..") != std::string::npos || name == ".")
        why = "it refers to a parent or the folder itself";
    else if (name.find(':') != std::string::npos)
        why = "it holds a drive mark";
    if (!why)
        return true;
    error = "The user-data folder name \"" + name + "\" is refused: " + why +
            ". Only a folder directly inside the application-data folder can be removed.";
    return false;
}

std::string GetDialogCaption(const std::string& name)
{
    return name + kCaptionSuffix;
}

RemovalOutcome RemoveUserData(const std::string& applicationData, const std::string& name)
{
    std::string error;
    if (!CheckFolderName(name, error))
        return RemovalOutcome::Refused;
    // A relative folder would make the removal depend on where the program was started.
    if (applicationData.empty() || applicationData[0] != '/' || !FileSystem::IsDirectory(applicationData))
        return RemovalOutcome::NoApplicationDataFolder;
    if (!HasFolderEntry(applicationData, name))
        return RemovalOutcome::NothingToRemove;
    return FileSystem::Delete(applicationData + "/" + name) ? RemovalOutcome::Removed
                                                            : RemovalOutcome::Incomplete;
}

int RunUninstall(const std::string& name, UninstallQuestion& question)
{
    // An empty name fails without a message or a question.
    if (name.empty())
        return kExitFailed;
    std::string error;
    if (!CheckFolderName(name, error))
    {
        question.Tell(error);
        return kExitFailed;
    }
    // Any other answer keeps the data and still counts as done.
    if (question.Ask(GetDialogCaption(name)) != kRemoveResult)
        return kExitDone;

    std::string applicationData = Host::GetApplicationDataFolder();
    switch (RemoveUserData(applicationData, name))
    {
    case RemovalOutcome::Removed:
    // Having nothing to remove is a success, so a second run does not fail.
    case RemovalOutcome::NothingToRemove:
    case RemovalOutcome::NoApplicationDataFolder:
        return kExitDone;
    case RemovalOutcome::Refused:
        break;
    case RemovalOutcome::Incomplete:
        question.Tell("Some of the user data in " + applicationData + "/" + name + " could not be removed.");
        break;
    }
    return kExitFailed;
}
