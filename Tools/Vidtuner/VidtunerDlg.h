// The video configuration dialog's behaviour: its seven settings, the resolution list of
// the chosen colour depth, the full-screen controls that follow the display type, and the
// exchange between the settings and the controls.
#pragma once

#include "Vidtuner/DialogControls.h"
#include "Vidtuner/VideoModes.h"

#include <utility>
#include <vector>

class CVidtunerDlg
{
public:
    // Thrown when the graphics system cannot start; the dialog is then never shown.
    struct BadVideo
    {
    };

    explicit CVidtunerDlg(VideoModeSource& modes);
    ~CVidtunerDlg();
    CVidtunerDlg(const CVidtunerDlg&) = delete;
    CVidtunerDlg& operator=(const CVidtunerDlg&) = delete;

    // Loads the settings into the controls, starts the graphics system (BadVideo when it
    // cannot), lists the modes of the remembered depth and enables the full-screen
    // controls when full screen is chosen.
    void OnInitDialog(DialogControls& controls);
    // A click on a control, as the dialog's message map routes it.
    void OnClicked(int id);
    // OK: the controls go back into the settings.
    void OnOK();
    // The window goes: the graphics system stops.
    void DestroyWindow();

    void DoDataExchange(bool save);
    void FillResolutions(int depth);
    void EnableFullScreenControls(bool enable);
    void OnFullScreen();
    void OnWindowed();
    void OnBitDepth();

    const std::vector<std::pair<int, int>>& GetModes() const { return myModes; }

    // The settings, filled by the application before the dialog opens.
    int myResolutionX = 0;
    int myResolutionY = 0;
    int myWindowed = -1;
    int myQuality = -1;
    int myResolutionIndex = -1;
    int myBitDepth = -1;
    int myShadowQuality = -1;

private:
    bool InitGraphics();
    void ShutdownGraphics();

    VideoModeSource& mySource;
    DialogControls* myControls = nullptr;
    bool myGraphicsRunning = false;
    // (width, height) of each list entry, in list order.
    std::vector<std::pair<int, int>> myModes;
};
