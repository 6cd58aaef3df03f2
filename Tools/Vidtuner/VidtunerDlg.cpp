/*
 * Keeps the settings in step with the dialog's controls and with the modes the graphics system
 * offers. OnInitDialog supplies the controls; before it, and after DestroyWindow, the exchange,
 * fill and enable steps return without effect. Clicks either switch the full-screen controls or
 * refill the list, and OnOK copies the controls into the members the application reads, so it has
 * to run before DestroyWindow.
 */
#include "Vidtuner/VidtunerDlg.h"

#include <cstdio>

namespace
{
constexpr int kFullScreenControls[] = {kIdFullScreenGroup, kId16Bit, kId32Bit, kIdResolutionLabel,
                                       kIdResolutionList};
} // namespace

CVidtunerDlg::CVidtunerDlg(VideoModeSource& modes) : mySource(modes) {}

CVidtunerDlg::~CVidtunerDlg()
{
    // Stops the graphics system if DestroyWindow was not called; otherwise the running flag is
    // already clear and Stop is not called twice.
    ShutdownGraphics();
}

void CVidtunerDlg::OnInitDialog(DialogControls& controls)
{
    myControls = &controls;
    // The list is still empty here, so the remembered index selects nothing yet.
    DoDataExchange(false);
    if (!InitGraphics())
        throw BadVideo();
    // The list is filled by matching width and height, so the remembered size is found even if its
    // index has changed.
    FillResolutions(myBitDepth != 0 ? 32 : 16);
    EnableFullScreenControls(myWindowed == 0);
}

void CVidtunerDlg::OnClicked(int id)
{
    switch (id)
    {
    case kIdFullScreen:
        OnFullScreen();
        break;
    case kIdWindowed:
        OnWindowed();
        break;
    case kId16Bit:
    case kId32Bit:
        OnBitDepth();
        break;
    default:
        break;
    }
}

void CVidtunerDlg::OnOK()
{
    DoDataExchange(true);
}

void CVidtunerDlg::DestroyWindow()
{
    ShutdownGraphics();
    myControls = nullptr;
}

void CVidtunerDlg::DoDataExchange(bool save)
{
    if (!myControls)
        return;
    DialogControls& controls = *myControls;
    if (save)
    {
        myWindowed = controls.GetRadioGroup(kIdFullScreen);
        myQuality = controls.GetRadioGroup(kIdMedium);
        myResolutionIndex = controls.GetListSelection();
        myBitDepth = controls.GetRadioGroup(kId16Bit);
        myShadowQuality = controls.GetRadioGroup(kIdSimple);
        // With no valid selection, as in an empty list, the previous width and height are kept.
        if (myResolutionIndex >= 0 && static_cast<std::size_t>(myResolutionIndex) < myModes.size())
        {
            myResolutionX = myModes[static_cast<std::size_t>(myResolutionIndex)].first;
            myResolutionY = myModes[static_cast<std::size_t>(myResolutionIndex)].second;
        }
        return;
    }
    controls.SetRadioGroup(kIdFullScreen, myWindowed);
    controls.SetRadioGroup(kIdMedium, myQuality);
    controls.SetListSelection(myResolutionIndex);
    controls.SetRadioGroup(kId16Bit, myBitDepth);
    controls.SetRadioGroup(kIdSimple, myShadowQuality);
}

void CVidtunerDlg::FillResolutions(int depth)
{
    if (!myControls)
        return;
    std::vector<VideoMode> modes = mySource.GetModes();
    myControls->ResetList();
    myModes.clear();
    // The first entry is the fallback when the remembered size is not offered at this depth.
    int selection = 0;
    for (const VideoMode& mode : modes)
    {
        if (mode.myDepth != depth || !mode.myFullScreen)
            continue;
        // Added together with the list entry below, so that a list index is also an index into
        // myModes.
        myModes.emplace_back(mode.myWidth, mode.myHeight);
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", mode.myWidth, mode.myHeight);
        myControls->AddListEntry(text);
        // With 640x480 and 800x600 added and 800x600 remembered, the size is 2 and the selection
        // 1. Among duplicates the last one wins.
        if (mode.myWidth == myResolutionX && mode.myHeight == myResolutionY)
            selection = static_cast<int>(myModes.size()) - 1;
    }
    if (!myModes.empty())
        myControls->SetListSelection(selection);
}

void CVidtunerDlg::EnableFullScreenControls(bool enable)
{
    if (!myControls)
        return;
    for (int id : kFullScreenControls)
        myControls->EnableControl(id, enable);
}

void CVidtunerDlg::OnFullScreen()
{
    EnableFullScreenControls(true);
}

void CVidtunerDlg::OnWindowed()
{
    EnableFullScreenControls(false);
}

void CVidtunerDlg::OnBitDepth()
{
    // Saving first puts the size picked in the old list into myResolutionX and myResolutionY, so
    // 1024x768 chosen at 16 bits stays selected at 32 if it is offered there.
    DoDataExchange(true);
    FillResolutions(myBitDepth != 0 ? 32 : 16);
}

bool CVidtunerDlg::InitGraphics()
{
    if (myGraphicsRunning)
        return true;
    myGraphicsRunning = mySource.Start();
    return myGraphicsRunning;
}

void CVidtunerDlg::ShutdownGraphics()
{
    if (!myGraphicsRunning)
        return;
    mySource.Stop();
    myGraphicsRunning = false;
}
