// The built program, run as the uninstaller runs it: without a display, and its question
// under Xvfb answered by automatic clicks.
#include "Tools/ToolTesting.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using ToolTesting::WriteFile;

// Each test here starts the built program as a separate process over an application-data folder of
// its own, then judges the run by its exit code, its output and the files left on disk. SetUp lays
// out a product folder and a neighbour before each test, in the folder that the base class names
// in XDG_DATA_HOME. Without a display the question gets no answer; under Xvfb the clicks reach the
// program through WENDAX_TEST_CLICKS. Both ways of running merge standard error into the output,
// so the question's caption can be searched for there.
class UninstallProgramTest : public ToolTesting::UserDataTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it sets myData, from which the paths below are built.
        UserDataTest::SetUp();
        WriteFile(myData / "My Tarvolin" / "Vibbets" / "genome.xml", "<genome/>");
        WriteFile(myData / "Neighbour" / "keep.txt", "keep");
    }
};

TEST_F(UninstallProgramTest, WithoutANameItEndsWithOneAndWithNobodyToAnswerItLeaves)
{
    Testing::CommandRun run = RunWithoutDisplay(UNINSTALL_PROGRAM, {});
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    // The two arguments arrive separately and are joined by a blank, "My" and "Tarvolin" giving
    // "My Tarvolin", the folder made in SetUp.
    run = RunWithoutDisplay(UNINSTALL_PROGRAM, {"My", "Tarvolin"});
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("My Tarvolin Uninstall User Data"), std::string::npos) << run.myOutput;
    EXPECT_TRUE(fs::exists(myData / "My Tarvolin" / "Vibbets" / "genome.xml"));
}

TEST_F(UninstallProgramTest, HelpPrintsTheUsageAndAnOptionIsNoFolderName)
{
    // A folder really called "--help" exists, so an option mistaken for a name would have
    // something to remove.
    WriteFile(myData / "--help" / "keep.txt", "keep");
    for (const char* help : {"-h", "-help", "--help"})
    {
        Testing::CommandRun run = RunWithoutDisplay(UNINSTALL_PROGRAM, {help});
        EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
        // Position 0 means that the output begins with the usage; a warning printed before it
        // would fail the test too.
        EXPECT_EQ(run.myOutput.find("usage: UninstallUserData [--] NAME"), 0u) << run.myOutput;
    }
    Testing::CommandRun run = RunWithoutDisplay(UNINSTALL_PROGRAM, {"--bogus"});
    EXPECT_EQ(run.myExitCode, 2) << run.myOutput;
    EXPECT_NE(run.myOutput.find("UninstallUserData: unknown option --bogus"), std::string::npos)
        << run.myOutput;
    EXPECT_TRUE(fs::exists(myData / "--help" / "keep.txt"));
}

// A folder whose name begins with "-" is named after "--", which ends the options.
TEST_F(UninstallProgramTest, AfterTwoDashesANameMayBeginWithADash)
{
    WriteFile(myData / "-x" / "keep.txt", "keep");
    WriteFile(myData / "--help" / "keep.txt", "keep");
    // The third case passes "-" and "y" as two arguments, and their joined form "- y" has to match
    // this folder.
    WriteFile(myData / "- y" / "keep.txt", "keep");
    const struct
    {
        std::vector<std::string> myArguments;
        const char* myAsked; // the question's caption on standard error
    } cases[] = {
        {{"--", "-x"}, "-x Uninstall User Data"},
        {{"--", "--help"}, "--help Uninstall User Data"},
        {{"--", "-", "y"}, "- y Uninstall User Data"},
    };
    for (const auto& test : cases)
    {
        Testing::CommandRun run = RunWithoutDisplay(UNINSTALL_PROGRAM, test.myArguments);
        EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
        EXPECT_NE(run.myOutput.find(test.myAsked), std::string::npos) << run.myOutput;
    }
    Testing::CommandRun run = RunWithoutDisplay(UNINSTALL_PROGRAM, {"--"});
    EXPECT_EQ(run.myExitCode, 1) << "no name after the dashes: " << run.myOutput;
    EXPECT_TRUE(fs::exists(myData / "-x" / "keep.txt")) << "nobody answered: it is left";
}

TEST_F(UninstallProgramTest, TheQuestionUnderXvfbLeavesOnEnterAndRemovesOnRemove)
{
    if (!HasXvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    // Enter presses the default button, Leave.
    Testing::CommandRun run = RunUnderXvfb(UNINSTALL_PROGRAM, {"My", "Tarvolin"}, "return");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("[test] shown: My Tarvolin Uninstall User Data"), std::string::npos)
        << run.myOutput;
    EXPECT_TRUE(fs::exists(myData / "My Tarvolin" / "Vibbets" / "genome.xml"));

    // Escape and the close box leave the question open, so Remove still answers it.
    run = RunUnderXvfb(UNINSTALL_PROGRAM, {"My", "Tarvolin"}, "escape close remove");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    // The run before left the folder whole, so its absence now is the work of this second run.
    EXPECT_FALSE(fs::exists(myData / "My Tarvolin"));
    EXPECT_TRUE(fs::exists(myData / "Neighbour" / "keep.txt"));
}
} // namespace
