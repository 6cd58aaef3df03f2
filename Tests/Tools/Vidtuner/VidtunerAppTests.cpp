// The program's run over a user-data folder of the test's own: which file it reads, what
// the file holds afterwards, and what the engine then reads from it.
#include "Vidtuner/VidtunerApp.h"

#include "Core/File/Settings.h"
#include "Tools/ToolTesting.h"
#include "VidtunerFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using ToolTesting::ReadFile;
using ToolTesting::WriteFile;

// Runs the dialog over plain controls: the script plays the user, its answer is the button.
class FakeFrontEnd : public VidtunerFrontEnd
{
public:
    using Script = std::function<int(CVidtunerDlg&, FakeControls&)>;
    explicit FakeFrontEnd(Script script) : myScript(std::move(script)) {}

    int DoModal(CVidtunerDlg& dialog) override
    {
        // Counted before OnInitDialog, which can throw, so the count tells of attempts to show the
        // dialog and not of completed ones.
        ++myShown;
        FakeControls controls;
        // When the graphics system cannot start, this throws, and the script, OnOK and
        // DestroyWindow are all passed over.
        dialog.OnInitDialog(controls);
        int result = myScript(dialog, controls);
        // OnOK copies the controls into the dialog's fields, so it runs only for OK and while the
        // controls still exist. After Cancel the fields keep what was loaded.
        if (result == kIdOk)
            dialog.OnOK();
        // Runs for either button, because this is what stops the graphics system that OnInitDialog
        // started.
        dialog.DestroyWindow();
        return result;
    }
    void ShowError(const std::string& caption, const std::string& text) override
    {
        // Caption and text become one string, "caption: text", which the tests search or compare
        // as a whole.
        myErrors.push_back(caption + ": " + text);
    }

    Script myScript;
    int myShown = 0;
    std::vector<std::string> myErrors;
};

int PressOk(CVidtunerDlg&, FakeControls&)
{
    return kIdOk;
}

int PressCancel(CVidtunerDlg&, FakeControls&)
{
    return kIdCancel;
}

class VidtunerAppTest : public ToolTesting::UserDataTest
{
protected:
    // Each call makes a new front end, so myShown and myErrors describe the latest run only. It is
    // kept in a member because the application object is gone once InitInstance returns, and the
    // tests look at the front end afterwards.
    int Run(const std::string& commandLine, FakeFrontEnd::Script script)
    {
        myFrontEnd = std::make_unique<FakeFrontEnd>(std::move(script));
        return CVidtunerApp(*myFrontEnd, myModes).InitInstance(commandLine);
    }

    std::filesystem::path SettingsFile(const std::string& name = kDefaultSettingsFileName) const
    {
        return myData / "Tarvolin" / name;
    }

    // A variable that is missing or of another type fails the test but does not stop it; the
    // value-initialised T is then returned, such as 0 or false.
    template <class T>
    static T EngineValue(Testing::ScopedStore& store, const char* name)
    {
        T value{};
        VariantMap::Variant* variant = store.GetVariable(name);
        EXPECT_TRUE(variant && variant->GetValue(value)) << name;
        return value;
    }

    FakeModes myModes{SampleModes()};
    std::unique_ptr<FakeFrontEnd> myFrontEnd;
};

TEST_F(VidtunerAppTest, OkWithoutAFileWritesTheSevenSettingsThatTheEngineThenReads)
{
    ASSERT_EQ(Run("", PressOk), kExitDone);
    // Without a file the dialog starts from 800x600 at 16 bits. The sample's 16-bit list is
    // 640x480, 800x600, 1024x768, so the size is entry 1. The keys come out in alphabetical order.
    EXPECT_EQ(ReadFile(SettingsFile()), "\"bit_depth\" = 0\n"
                                        "\"quality\" = 0\n"
                                        "\"resolution\" = 1\n"
                                        "\"resolution_x\" = 800\n"
                                        "\"resolution_y\" = 600\n"
                                        "\"shadow_quality\" = 0\n"
                                        "\"windowed\" = 0\n");
    EXPECT_TRUE(myFrontEnd->myErrors.empty());

    // The engine's own default name differs in letter case; it finds the same file.
    Testing::ScopedStore store;
    ReadVideoSettingsFile(kDefaultVideoSettingsFile);
    // The engine's values are derived from the file's: "windowed" 0 becomes exclusive mode, and
    // "bit_depth" 0, the first button, becomes 16 bits.
    EXPECT_TRUE(EngineValue<bool>(store, "exclusive"));
    EXPECT_EQ(EngineValue<double>(store, "resolution_x"), 800.0);
    EXPECT_EQ(EngineValue<int>(store, "bit_depth"), 16);
}

TEST_F(VidtunerAppTest, OkKeepsTheOtherKeysAndWritesTheChoicesBackAsWholeNumbers)
{
    // Deliberately uneven input: colons and equals signs, two or more settings on a line, and
    // sizes with fractions.
    WriteFile(SettingsFile(), "\"use_dx9\":1 \"resolution_x\" = 1024.7 \"resolution_y\"=768.2\n"
                              "\"bit_depth\" = 1\n\"windowed\" = 1\n\"v_sync\" = 0\n");
    ASSERT_EQ(Run("",
                  [](CVidtunerDlg& dialog, FakeControls& controls)
                  {
                      controls.Click(dialog, kIdFullScreen);
                      controls.Click(dialog, kIdHigh);
                      controls.Click(dialog, kIdRealistic);
                      return kIdOk;
                  }),
              kExitDone);
    // The fractions are cut off, 1024.7 to 1024 and 768.2 to 768. The 32-bit list holds 1024x768
    // at entries 1 and 3 and the last one wins, hence "resolution" 3. "use_dx9" and "v_sync" have
    // no control in the dialog and pass through with their values.
    EXPECT_EQ(ReadFile(SettingsFile()), "\"bit_depth\" = 1\n"
                                        "\"quality\" = 1\n"
                                        "\"resolution\" = 3\n"
                                        "\"resolution_x\" = 1024\n"
                                        "\"resolution_y\" = 768\n"
                                        "\"shadow_quality\" = 1\n"
                                        "\"use_dx9\" = 1\n"
                                        "\"v_sync\" = 0\n"
                                        "\"windowed\" = 0\n");

    Testing::ScopedStore store;
    ReadVideoSettingsFile(kDefaultVideoSettingsFile);
    EXPECT_TRUE(EngineValue<bool>(store, "exclusive"));
    EXPECT_TRUE(EngineValue<bool>(store, "use_dx9"));
    EXPECT_EQ(EngineValue<int>(store, "bit_depth"), 32);
    // "quality" 1 reaches the engine as a mesh resolution of 3, and "shadow_quality" 1 as stencil
    // shadows.
    EXPECT_EQ(EngineValue<double>(store, "mesh_resolution"), 3.0);
    EXPECT_TRUE(EngineValue<bool>(store, "stencil_shadows"));
}

TEST_F(VidtunerAppTest, CancelLeavesTheFileByteForByte)
{
    // Carriage returns, indentation and a fraction would all be lost if the file were written
    // again, so equal bytes show that it was not.
    const std::string original = "\"windowed\":1\r\n  \"use_dx9\" = 1 \"resolution_x\" = 1024.7\r\n";
    WriteFile(SettingsFile(), original);
    ASSERT_EQ(Run("",
                  [](CVidtunerDlg& dialog, FakeControls& controls)
                  {
                      // A choice is changed before Cancel, so there is something that could
                      // wrongly be saved.
                      controls.Click(dialog, kIdFullScreen);
                      return kIdCancel;
                  }),
              kExitDone);
    EXPECT_EQ(myFrontEnd->myShown, 1);
    EXPECT_EQ(ReadFile(SettingsFile()), original);
}

TEST_F(VidtunerAppTest, TheCommandLineNamesAnotherFileInTheSameFolder)
{
    WriteFile(SettingsFile("Other Video.cfg"), "\"quality\" = 1\n");
    ASSERT_EQ(Run("Other Video.cfg",
                  [](CVidtunerDlg& dialog, FakeControls& controls)
                  {
                      // kIdMedium is the first button of its group, so index 1 is the second
                      // button; this shows that the named file was read and not the defaults.
                      EXPECT_EQ(controls.GetRadioGroup(kIdMedium), 1);
                      controls.Click(dialog, kIdMedium);
                      return kIdOk;
                  }),
              kExitDone);
    EXPECT_NE(ReadFile(SettingsFile("Other Video.cfg")).find("\"quality\" = 0\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(VidtunerAppTest, ANameThatLeavesTheSettingsFolderIsRefusedBeforeAnythingIsShown)
{
    for (const char* name : {"../video.cfg", "sub/video.cfg", "/tmp/video.cfg", "..", ".", "a\\b.cfg"})
    {
        // PressOk would save if the dialog opened, so a name let through would leave a file
        // behind.
        EXPECT_EQ(Run(name, PressOk), kExitFailed) << name;
        EXPECT_EQ(myFrontEnd->myShown, 0) << name;
        ASSERT_EQ(myFrontEnd->myErrors.size(), 1u) << name;
        EXPECT_NE(myFrontEnd->myErrors[0].find("must be a plain file name"), std::string::npos);
    }
    // Seen from the settings folder, "../video.cfg" would have landed here.
    EXPECT_FALSE(std::filesystem::exists(myData / "video.cfg"));

    // Nor is a file saved under what reads as an option.
    for (const char* name : {"--help", "-x"})
    {
        myFrontEnd->myErrors.clear();
        EXPECT_EQ(Run(name, PressOk), kExitFailed) << name;
        EXPECT_EQ(myFrontEnd->myShown, 0) << name;
        ASSERT_EQ(myFrontEnd->myErrors.size(), 1u) << name;
        EXPECT_NE(myFrontEnd->myErrors[0].find("reads as an option"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(SettingsFile(name))) << name;
    }
}

TEST_F(VidtunerAppTest, AGraphicsSystemThatCannotStartShowsItsBoxAndWritesNothing)
{
    // Start is called when the dialog opens, so the flag has to be set before Run.
    myModes.myCanStart = false;
    EXPECT_EQ(Run("", PressOk), kExitFailed);
    ASSERT_EQ(myFrontEnd->myErrors.size(), 1u);
    EXPECT_EQ(myFrontEnd->myErrors[0], std::string(kBadVideoCaption) + ": " + kBadVideoText);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(VidtunerAppTest, ASettingsFolderThatCannotBeMadeEndsTheRunWithoutTheDialog)
{
    // A plain file takes the place of the folder, so the folder cannot be created.
    WriteFile(myData / "Tarvolin", "a file where the folder belongs");
    EXPECT_EQ(Run("", PressOk), kExitFailed);
    EXPECT_EQ(myFrontEnd->myShown, 0);
    ASSERT_EQ(myFrontEnd->myErrors.size(), 1u);
    EXPECT_NE(myFrontEnd->myErrors[0].find("cannot be made"), std::string::npos);
}

TEST_F(VidtunerAppTest, AFileThatCannotBeWrittenIsReported)
{
    // A folder under the settings file's own name cannot be opened for writing, though the folder
    // around it is in order. The dialog therefore still runs, and the failure comes at the save.
    std::filesystem::create_directories(SettingsFile());
    EXPECT_EQ(Run("", PressOk), kExitFailed);
    ASSERT_EQ(myFrontEnd->myErrors.size(), 1u);
    EXPECT_NE(myFrontEnd->myErrors[0].find("could not be written"), std::string::npos);
    EXPECT_EQ(Run("", PressCancel), kExitDone) << "Cancel writes nothing, so nothing fails";
}
} // namespace
