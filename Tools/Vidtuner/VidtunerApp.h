// The video configuration program's work: find the settings file in the user's product
// folder, read it into the dialog, run the dialog and write the file back on OK.
#pragma once

#include "Core/File/Settings.h"
#include "Vidtuner/VidtunerDlg.h"

#include <string>

inline constexpr const char* kDefaultSettingsFileName = "Video.cfg";
inline constexpr const char* kBadVideoCaption = "Error Initializing Graphics";
inline constexpr const char* kBadVideoText =
    "This could be caused by a problem with your video card, your video\n"
    "card driver or DirectX.\n"
    "* Older video cards may work at lower resolutions or in 16 bit-depth\n"
    "  mode. Try changing settings in Control Panel->Display->Settings.\n"
    "* Try adjusting your video card's hardware acceleration settings\n"
    "  in Control Panel->Display->Settings->Advanced->Troubleshooting.\n"
    "* Please make sure you have the latest drivers for your video card.\n"
    "* Update to the latest version of DirectX";
// Exit codes: the dialog ran (OK or Cancel), or the program could not do its work.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;

// What the program needs of a user interface.
class VidtunerFrontEnd
{
public:
    virtual ~VidtunerFrontEnd() = default;
    // Shows the dialog modally and answers kIdOk or kIdCancel. Calls the dialog's
    // OnInitDialog before showing it (a BadVideo from there passes through), OnOK when OK
    // is pressed and DestroyWindow when the dialog goes.
    virtual int DoModal(CVidtunerDlg& dialog) = 0;
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

// The seven settings between the file's table and the dialog.
void LoadVideoChoices(const SettingsTable& table, CVidtunerDlg& dialog);
void StoreVideoChoices(const CVidtunerDlg& dialog, SettingsTable& table);

// The settings file's name from the command-line text ("Video.cfg" when empty); false
// with the reason in error when it is not a plain file name in the product folder.
bool GetSettingsFileName(const std::string& commandLine, std::string& name, std::string& error);

// The arguments after the program's name, joined by single spaces.
std::string JoinCommandLine(int argc, char** argv);

// Writes the whole table; false when the file cannot be written completely.
bool WriteSettingsFile(const std::string& path, const SettingsTable& table);

class CVidtunerApp
{
public:
    CVidtunerApp(VidtunerFrontEnd& frontEnd, VideoModeSource& modes);
    // The whole run; answers the program's exit code.
    int InitInstance(const std::string& commandLine);

private:
    VidtunerFrontEnd& myFrontEnd;
    VideoModeSource& myModes;
};
