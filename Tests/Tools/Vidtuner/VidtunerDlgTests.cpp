// The dialog's behaviour over plain controls: lists, selections, enabled controls and
// what it hands back on OK.
#include "Vidtuner/VidtunerApp.h"

#include "VidtunerFakes.h"

#include <gtest/gtest.h>

namespace
{
using Strings = std::vector<std::string>;

// The dialog is driven here without a window. Open copies a settings table into the dialog's
// fields and lets OnInitDialog fill the controls from them; clicks then change the controls and
// notify the dialog, and OnOK reads the controls back into the fields. The resolution list holds
// the full-screen modes of the chosen depth, and the last entry of the remembered size is
// selected, or the first entry if that size is not offered.
class VidtunerDlgTest : public ::testing::Test
{
protected:
    // The dialog opened over a settings table, as the program opens it.
    void Open(const SettingsTable& table)
    {
        // The choices go in first, because OnInitDialog sets the controls from the dialog's
        // fields.
        LoadVideoChoices(table, myDialog);
        myDialog.OnInitDialog(myControls);
    }

    FakeModes myModes{SampleModes()};
    FakeControls myControls;
    // Declared after myModes, which it is built from and goes on reading: a test that changes the
    // modes before Open sees the change in the list.
    CVidtunerDlg myDialog{myModes};
};

TEST_F(VidtunerDlgTest, WithoutSettingsItShowsTheDefaultsAndPicksTheRememberedSize)
{
    Open({});
    EXPECT_EQ(myControls.GetRadioGroup(kIdFullScreen), 0);
    EXPECT_EQ(myControls.GetRadioGroup(kId16Bit), 0);
    EXPECT_EQ(myControls.GetRadioGroup(kIdMedium), 0);
    EXPECT_EQ(myControls.GetRadioGroup(kIdSimple), 0);
    // Of the nine sample modes these three are full screen at 16 bits, in the order of the source.
    EXPECT_EQ(myControls.myList, (Strings{"640x480", "800x600", "1024x768"}));
    EXPECT_EQ(myControls.mySelection, 1);
    EXPECT_EQ(myControls.FullScreenControls(), "enabled");

    myDialog.OnOK();
    EXPECT_EQ(myDialog.myResolutionIndex, 1);
    EXPECT_EQ(myDialog.myResolutionX, 800);
    EXPECT_EQ(myDialog.myResolutionY, 600);
}

TEST_F(VidtunerDlgTest, TheRememberedSizeNotTheRememberedIndexPicksTheEntry)
{
    // The index of another list; the size is what counts.
    Open({{"resolution", 0}, {"resolution_x", 1024}, {"resolution_y", 768}});
    // Entry 0 would be 640x480; 1024x768 stands at entry 2 of the 16-bit list.
    EXPECT_EQ(myControls.mySelection, 2);
}

TEST_F(VidtunerDlgTest, ASizeThatIsNotOfferedSelectsTheFirstEntry)
{
    Open({{"resolution_x", 1920}, {"resolution_y", 1080}});
    EXPECT_EQ(myControls.mySelection, 0);
    // OK takes the size of the selected entry, so the remembered 1920x1080 is replaced by 640x480.
    myDialog.OnOK();
    EXPECT_EQ(myDialog.myResolutionX, 640);
    EXPECT_EQ(myDialog.myResolutionY, 480);
}

TEST_F(VidtunerDlgTest, WindowedDisablesTheFullScreenControlsUntilFullScreenIsClicked)
{
    Open({{"windowed", 1}});
    EXPECT_EQ(myControls.GetRadioGroup(kIdFullScreen), 1);
    EXPECT_EQ(myControls.FullScreenControls(), "disabled");
    myControls.Click(myDialog, kIdFullScreen);
    EXPECT_EQ(myControls.FullScreenControls(), "enabled");
    myControls.Click(myDialog, kIdWindowed);
    EXPECT_EQ(myControls.FullScreenControls(), "disabled");
    myDialog.OnOK();
    EXPECT_EQ(myDialog.myWindowed, 1);
}

TEST_F(VidtunerDlgTest, TrueColourListsOnlyItsFullScreenModesAndADepthChangeKeepsTheSize)
{
    Open({{"bit_depth", 1}, {"resolution_x", 1024}, {"resolution_y", 768}});
    // 24-bit modes are not the dialog's concern here: the mode source names them 32.
    EXPECT_EQ(myControls.myList, (Strings{"800x600", "1024x768", "1280x1024", "1024x768"}));
    EXPECT_EQ(myControls.mySelection, 3) << "the last entry of the remembered size";

    myControls.Click(myDialog, kId16Bit);
    EXPECT_EQ(myControls.myList, (Strings{"640x480", "800x600", "1024x768"}));
    // The size is looked up anew in the list of the other depth: the same 1024x768 moves from
    // entry 3 to entry 2.
    EXPECT_EQ(myControls.mySelection, 2);

    myControls.Click(myDialog, kId32Bit);
    // This only changes the control and does not notify the dialog, which has to read the
    // selection when the next click rebuilds the list.
    myControls.SetListSelection(2); // 1280x1024
    myControls.Click(myDialog, kId16Bit);
    EXPECT_EQ(myControls.mySelection, 0) << "16 bit offers no 1280x1024";
    myDialog.OnOK();
    EXPECT_EQ(myDialog.myBitDepth, 0);
    EXPECT_EQ(myDialog.myResolutionIndex, 0);
    EXPECT_EQ(myDialog.myResolutionX, 640);
}

TEST_F(VidtunerDlgTest, ValuesOutsideTheGroupsSelectNoButtonAndComeBackAsMinusOne)
{
    // Each group has two buttons, with the values 0 and 1, so 2, -3 and 7 all lie outside.
    Open({{"quality", 2}, {"shadow_quality", -3}, {"windowed", 7}});
    EXPECT_EQ(myControls.GetRadioGroup(kIdMedium), -1);
    EXPECT_EQ(myControls.GetRadioGroup(kIdSimple), -1);
    EXPECT_EQ(myControls.GetRadioGroup(kIdFullScreen), -1);
    // Only the value 0 counts as full screen; with no button selected the controls stay disabled.
    EXPECT_EQ(myControls.FullScreenControls(), "disabled");
    myDialog.OnOK();
    EXPECT_EQ(myDialog.myQuality, -1);
    EXPECT_EQ(myDialog.myShadowQuality, -1);
    EXPECT_EQ(myDialog.myWindowed, -1);
}

TEST_F(VidtunerDlgTest, AnEmptyListSelectsNothingAndKeepsTheRememberedSize)
{
    // The only mode is a 32-bit one while the dialog opens at 16 bits, which leaves the list
    // empty. It is set before Open, because the list is filled there.
    myModes.myModes = {{1280, 1024, 32, true}};
    Open({{"resolution_x", 1024}, {"resolution_y", 768}});
    EXPECT_TRUE(myControls.myList.empty());
    EXPECT_EQ(myControls.mySelection, -1);
    // With no entry selected there is no size to take over, so OK records -1 as the index and
    // leaves width and height alone.
    myDialog.OnOK();
    EXPECT_EQ(myDialog.myResolutionIndex, -1);
    EXPECT_EQ(myDialog.myResolutionX, 1024);
    EXPECT_EQ(myDialog.myResolutionY, 768);
}

TEST(VidtunerGraphicsTest, AGraphicsSystemThatCannotStartIsBadVideoAndIsNeverStopped)
{
    FakeModes modes(SampleModes(), false);
    FakeControls controls;
    {
        // The inner block destroys the dialog before the counts are read, so a stop made by its
        // destructor would be counted as well.
        CVidtunerDlg dialog(modes);
        EXPECT_THROW(dialog.OnInitDialog(controls), CVidtunerDlg::BadVideo);
    }
    EXPECT_EQ(modes.myStartCount, 1);
    // A start that failed leaves nothing to stop, neither on the exception's way out nor in the
    // destructor.
    EXPECT_EQ(modes.myStopCount, 0);
}

TEST(VidtunerGraphicsTest, TheGraphicsSystemStopsOnceWhenTheWindowGoes)
{
    FakeModes modes(SampleModes());
    FakeControls controls;
    {
        CVidtunerDlg dialog(modes);
        dialog.OnInitDialog(controls);
        dialog.DestroyWindow();
        EXPECT_EQ(modes.myStopCount, 1);
    }
    // Still one after the dialog is destroyed: the destructor does not repeat the stop that
    // DestroyWindow made.
    EXPECT_EQ(modes.myStopCount, 1);
}
} // namespace
