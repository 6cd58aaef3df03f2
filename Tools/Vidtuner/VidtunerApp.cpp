/*
 * Runs one session of the video settings: the file name is checked, the file is read into a table,
 * the table fills the dialog, and after OK the choices go back through the same table to the same
 * path. One list of key, default and dialog member drives both loading and storing, so the two
 * directions cannot drift apart. Cancel ends the run successfully without writing, while a refused
 * name, an unusable folder, a graphics failure or a failed write is shown through the front end
 * and gives kExitFailed.
 */
#include "Vidtuner/VidtunerApp.h"

#include "Core/File/FileSystem.h"
#include "Platform/Files/Files.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace
{
struct SettingKey
{
    const char* myKey;
    double myDefault;
    // A pointer to member, so that one loop can reach a different int of the dialog for each row.
    int CVidtunerDlg::*myMember;
};

constexpr SettingKey kSettingKeys[] = {
    {"resolution", 1.0, &CVidtunerDlg::myResolutionIndex},
    {"windowed", 0.0, &CVidtunerDlg::myWindowed},
    {"quality", 0.0, &CVidtunerDlg::myQuality},
    {"resolution_x", 800.0, &CVidtunerDlg::myResolutionX},
    {"resolution_y", 600.0, &CVidtunerDlg::myResolutionY},
    {"bit_depth", 0.0, &CVidtunerDlg::myBitDepth},
    {"shadow_quality", 0.0, &CVidtunerDlg::myShadowQuality},
};

// Numbers beyond an int's range are clamped, so that a damaged file cannot make the
// conversion undefined.
int TruncateToInt(double value)
{
    // NaN is unequal to itself. It would fail both range tests below and reach the cast, so it is
    // caught first.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // The cast drops the fraction toward zero: 1.9 gives 1 and -1.9 gives -1.
    return static_cast<int>(value);
}
} // namespace

void LoadVideoChoices(const SettingsTable& table, CVidtunerDlg& dialog)
{
    for (const SettingKey& setting : kSettingKeys)
        dialog.*setting.myMember = TruncateToInt(GetSetting(table, setting.myKey, setting.myDefault));
}

void StoreVideoChoices(const CVidtunerDlg& dialog, SettingsTable& table)
{
    // Only the listed keys are assigned; entries under other keys stay in the table and are passed
    // on to the writer with it.
    for (const SettingKey& setting : kSettingKeys)
        table[setting.myKey] = dialog.*setting.myMember;
}

bool GetSettingsFileName(const std::string& commandLine, std::string& name, std::string& error)
{
    name = commandLine.empty() ? kDefaultSettingsFileName : commandLine;
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    {
        error = "The settings file \"" + name + "\" must be a plain file name inside the settings folder.";
        return false;
    }
    // Reading the first character is fine because an empty command line has already been replaced
    // by the default name.
    if (name[0] == '-')
    {
        error = "The settings file \"" + name +
                "\" is refused: a name that begins with \"-\" reads as an option.";
        return false;
    }
    return true;
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string text;
    for (int index = 1; index < argc; ++index)
    {
        // Arguments "my" and "video.cfg" become "my video.cfg", so a name with a blank works
        // unquoted; no arguments give an empty text.
        if (index > 1)
            text += ' ';
        text += argv[index];
    }
    return text;
}

bool WriteSettingsFile(const std::string& path, const SettingsTable& table)
{
    std::ostringstream text;
    WriteSettings(text, table);
    std::string bytes = text.str();
    std::FILE* file = Files::OpenStream(path, "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first so that it happens even after a short write. It also flushes buffered
    // bytes, so a full disk may show up only here.
    return std::fclose(file) == 0 && written;
}

CVidtunerApp::CVidtunerApp(VidtunerFrontEnd& frontEnd, VideoModeSource& modes)
    : myFrontEnd(frontEnd), myModes(modes)
{
}

int CVidtunerApp::InitInstance(const std::string& commandLine)
{
    std::string name;
    std::string error;
    if (!GetSettingsFileName(commandLine, name, error))
    {
        myFrontEnd.ShowError("Vidtuner", error);
        return kExitFailed;
    }
    // Without the user's folder there is no file the engine would read.
    std::string applicationData;
    if (!FileSystem::GetApplicationDataFolder(applicationData))
    {
        myFrontEnd.ShowError("Vidtuner", "The user's application-data folder cannot be found or made.");
        return kExitFailed;
    }
    std::string folder = applicationData + "/" + kProductFolderName;
    if (!FileSystem::IsDirectory(folder) && !FileSystem::CreateDirectory(folder))
    {
        myFrontEnd.ShowError("Vidtuner", "The settings folder " + folder + " cannot be made.");
        return kExitFailed;
    }
    std::string path = folder + "/" + name;

    SettingsTable table;
    std::string text;
    // When the read answers false the table stays empty, and the dialog starts from the defaults
    // in kSettingKeys.
    if (ReadTextModeFile(path, kMaxSettingsFileSize, text))
    {
        std::istringstream input(text);
        ReadSettings(input, table);
    }

    CVidtunerDlg dialog(myModes);
    LoadVideoChoices(table, dialog);
    int result = kIdCancel;
    try
    {
        result = myFrontEnd.DoModal(dialog);
    }
    catch (const CVidtunerDlg::BadVideo&)
    {
        myFrontEnd.ShowError(kBadVideoCaption, kBadVideoText);
        return kExitFailed;
    }
    if (result != kIdOk)
        return kExitDone;

    StoreVideoChoices(dialog, table);
    if (!WriteSettingsFile(path, table))
    {
        myFrontEnd.ShowError("Vidtuner", "The video settings could not be written to " + path + ".");
        return kExitFailed;
    }
    return kExitDone;
}
