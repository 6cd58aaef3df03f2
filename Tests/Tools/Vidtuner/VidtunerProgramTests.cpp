// The built program, run as a user runs it: without a display, and its dialog under Xvfb
// answered by automatic clicks.
#include "Tools/ToolTesting.h"

#include <gtest/gtest.h>

namespace
{
using ToolTesting::ReadFile;
using ToolTesting::WriteFile;

class VidtunerProgramTest : public ToolTesting::UserDataTest
{
protected:
    // Both the seeded text and the checks go through this one path, so a test only means something
    // if the program keeps its settings at exactly this place below myData.
    std::filesystem::path SettingsFile() const { return myData / "Tarvolin" / "Video.cfg"; }
};

TEST_F(VidtunerProgramTest, WithNobodyToAnswerTheFileStaysAsItIs)
{
    // The file exists before the run, so an unwanted save would show up as changed bytes.
    WriteFile(SettingsFile(), "\"windowed\" = 1\n");
    Testing::CommandRun run = RunWithoutDisplay(VIDTUNER_PROGRAM, {});
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("nobody can answer"), std::string::npos) << run.myOutput;
    EXPECT_EQ(ReadFile(SettingsFile()), "\"windowed\" = 1\n");

    // A refused name ends with 1 even where nobody can answer, while a good start in the same
    // situation ends with 0, so the two outcomes can be told apart.
    run = RunWithoutDisplay(VIDTUNER_PROGRAM, {"../escape.cfg"});
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    EXPECT_NE(run.myOutput.find("must be a plain file name"), std::string::npos) << run.myOutput;
}

TEST_F(VidtunerProgramTest, HelpPrintsTheUsageAndAnOptionIsNoFileName)
{
    for (const char* help : {"-h", "-help", "--help"})
    {
        Testing::CommandRun run = RunWithoutDisplay(VIDTUNER_PROGRAM, {help});
        EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
        // Position 0 means that the output begins with the usage text and nothing is printed ahead
        // of it.
        EXPECT_EQ(run.myOutput.find("usage: Vidtuner [FILE]"), 0u) << run.myOutput;
    }
    Testing::CommandRun run = RunWithoutDisplay(VIDTUNER_PROGRAM, {"--bogus"});
    // An unknown option ends with 2, apart from the 1 of a refused file name.
    EXPECT_EQ(run.myExitCode, 2) << run.myOutput;
    EXPECT_NE(run.myOutput.find("Vidtuner: unknown option --bogus"), std::string::npos) << run.myOutput;
    // Checked last, so this covers the three help runs as well as the unknown option.
    EXPECT_FALSE(std::filesystem::exists(myData / "Tarvolin")) << "nothing is made or saved";
}

TEST_F(VidtunerProgramTest, TheDialogUnderXvfbWritesWhatWasClicked)
{
    if (!HasXvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    // The Xvfb screen offers one true-colour mode, 1280x1024.
    const std::string original = "\"windowed\" = 1\n\"bit_depth\" = 1\n\"use_dx9\" = 1\n";
    WriteFile(SettingsFile(), original);

    // Escape is Cancel.
    Testing::CommandRun run = RunUnderXvfb(VIDTUNER_PROGRAM, {}, "fullscreen escape");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("[test] shown: TARVOLIN Video Configuration"), std::string::npos)
        << run.myOutput;
    // A choice was changed before the cancel, so equal bytes show that the change was dropped, not
    // merely that there was nothing to save.
    EXPECT_EQ(ReadFile(SettingsFile()), original);

    // The about box takes the first "ok", the dialog the second.
    run = RunUnderXvfb(VIDTUNER_PROGRAM, {}, "fullscreen high realistic about ok ok");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("[test] shown: About Vidtuner"), std::string::npos) << run.myOutput;
    // The keys come out sorted by name. "windowed" went from 1 to 0 through the click, "bit_depth"
    // and "use_dx9" keep their seeded values, and "resolution" is 0 with the size of the single
    // mode on offer.
    EXPECT_EQ(ReadFile(SettingsFile()), "\"bit_depth\" = 1\n"
                                        "\"quality\" = 1\n"
                                        "\"resolution\" = 0\n"
                                        "\"resolution_x\" = 1280\n"
                                        "\"resolution_y\" = 1024\n"
                                        "\"shadow_quality\" = 1\n"
                                        "\"use_dx9\" = 1\n"
                                        "\"windowed\" = 0\n");

    // Without its video system the dialog is never shown: the error box is, and nothing is written.
    std::string written = ReadFile(SettingsFile());
    // The "ok" here answers the error box. The file left by the previous run serves as the
    // baseline, so the order of the runs matters.
    run = RunUnderXvfb(VIDTUNER_PROGRAM, {}, "ok", "SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    EXPECT_NE(run.myOutput.find("[test] shown: Error Initializing Graphics"), std::string::npos)
        << run.myOutput;
    EXPECT_EQ(run.myOutput.find("[test] shown: TARVOLIN"), std::string::npos) << run.myOutput;
    EXPECT_EQ(ReadFile(SettingsFile()), written);
}
} // namespace
