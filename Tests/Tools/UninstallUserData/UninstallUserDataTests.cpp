// Which names are accepted, what a removal takes and what it leaves, and the run with a
// question answered by the test.
#include "UninstallUserData/UninstallUserData.h"

#include "Tools/ToolTesting.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using ToolTesting::ReadFile;
using ToolTesting::WriteFile;

// The functions behind the program are called directly here, from the check of a name through the
// removal to the whole run with its question. RemoveUserData is handed the application-data folder
// as an argument, whereas RunUninstall gets only a name and finds the folder through the
// XDG_DATA_HOME that the fixture sets. Most removal tests end by checking that the files around
// the product folder still hold their text. FakeQuestion takes the place of the dialog, giving a
// fixed answer and recording what it was asked and told.
TEST(UninstallNameTest, OnlyANameOfOneEntryInsideTheFolderIsAccepted)
{
    // A name that begins with "-" is a folder name like any other; the command line takes it
    // after "--".
    for (const char* name : {"Tarvolin", "My Game", "tarvolin.v2", " Tarvolin ", ".Tarvolin", "--help", "-x"})
    {
        // A new string for each name, so a message from an earlier name cannot satisfy the check.
        std::string error;
        EXPECT_TRUE(CheckFolderName(name, error)) << name << ": " << error;
    }
    // The refusals are wider than what would leave the folder on this platform: "a..b" is a single
    // entry, yet the two dots refuse it, and backslashes and drive forms such as "C:Tarvolin" are
    // refused as well.
    for (const char* name :
         {"", "/", "/home", "a/b", "Tarvolin/", "a\\b", "..", "../Tarvolin", "a..b", ".", "C:", "C:Tarvolin"})
    {
        std::string error;
        EXPECT_FALSE(CheckFolderName(name, error)) << name;
        EXPECT_NE(error.find("is refused"), std::string::npos) << name;
    }
}

TEST(UninstallNameTest, TheCaptionFollowsTheName)
{
    EXPECT_EQ(GetDialogCaption("Tarvolin"), "Tarvolin Uninstall User Data");
}

// An application-data folder with the product folder, a neighbour and a file beside it.
class UninstallRemovalTest : public ToolTesting::UserDataTest
{
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        WriteFile(myData / "Tarvolin" / "video.cfg", "\"windowed\" = 1\n");
        WriteFile(myData / "Tarvolin" / "Vibbets" / "Blue" / "genome.xml", "<genome/>");
        // A folder without files, so that the removal has to take empty folders as well.
        fs::create_directories(myData / "Tarvolin" / "Empty");
        WriteFile(myData / "Neighbour" / "keep.txt", "keep");
        WriteFile(myData / "notes.txt", "keep");
        // Lies beside the data folder and not in it, so a removal could get here only by following
        // a link or by climbing up.
        WriteFile(myHome / "outside" / "keep.txt", "keep");
    }

    void ExpectOthersKept()
    {
        // ReadFile gives an empty string for a file that is missing, so comparing the text catches
        // both a deleted file and an emptied one.
        EXPECT_EQ(ReadFile(myData / "Neighbour" / "keep.txt"), "keep");
        EXPECT_EQ(ReadFile(myData / "notes.txt"), "keep");
        EXPECT_EQ(ReadFile(myHome / "outside" / "keep.txt"), "keep");
    }
};

TEST_F(UninstallRemovalTest, TheFolderGoesWithEverythingInItAndNothingElse)
{
    EXPECT_EQ(RemoveUserData(myData.string(), "Tarvolin"), RemovalOutcome::Removed);
    EXPECT_FALSE(fs::exists(myData / "Tarvolin"));
    EXPECT_TRUE(fs::is_directory(myData));
    ExpectOthersKept();
}

TEST_F(UninstallRemovalTest, NoFolderOfExactlyThatNameMeansNothingIsRemoved)
{
    // The names fail for different reasons: "Missing" is not there, "notes.txt" is a file and not
    // a folder, and the last two differ from "Tarvolin" in letter case.
    for (const char* name : {"Missing", "notes.txt", "tarvolin", "TARVOLIN"})
        EXPECT_EQ(RemoveUserData(myData.string(), name), RemovalOutcome::NothingToRemove) << name;
    EXPECT_TRUE(fs::exists(myData / "Tarvolin" / "video.cfg"));
    ExpectOthersKept();
}

TEST_F(UninstallRemovalTest, RefusedNamesAndUnusableFoldersRemoveNothing)
{
    // ".." from a folder inside would name the whole application-data folder.
    EXPECT_EQ(RemoveUserData((myData / "Tarvolin").string(), ".."), RemovalOutcome::Refused);
    EXPECT_EQ(RemoveUserData(myData.string(), "."), RemovalOutcome::Refused);
    EXPECT_EQ(RemoveUserData(myData.string(), "Tarvolin/Vibbets"), RemovalOutcome::Refused);
    EXPECT_EQ(RemoveUserData(myData.string(), "Tarvolin\\Vibbets"), RemovalOutcome::Refused);
    EXPECT_EQ(RemoveUserData("", "Tarvolin"), RemovalOutcome::NoApplicationDataFolder);
    EXPECT_EQ(RemoveUserData((myData / "missing").string(), "Tarvolin"),
              RemovalOutcome::NoApplicationDataFolder);
    EXPECT_EQ(RemoveUserData((myData / "notes.txt").string(), "Tarvolin"),
              RemovalOutcome::NoApplicationDataFolder);
    // The relative path leads to the same existing folder that works elsewhere as an absolute one,
    // so its form alone is what makes it unusable.
    EXPECT_EQ(RemoveUserData(fs::relative(myData).string(), "Tarvolin"),
              RemovalOutcome::NoApplicationDataFolder);
    EXPECT_TRUE(fs::exists(myData / "Tarvolin" / "Vibbets" / "Blue" / "genome.xml"));
    ExpectOthersKept();
}

TEST_F(UninstallRemovalTest, LinksAreRemovedAsLinksAndNeverFollowed)
{
    // The three links lead to a folder outside, to a file outside and to the neighbour. Had the
    // removal followed one of them, ExpectOthersKept would find the text gone.
    fs::create_directory_symlink(myHome / "outside", myData / "Tarvolin" / "LinkedFolder");
    fs::create_symlink(myHome / "outside" / "keep.txt", myData / "Tarvolin" / "LinkedFile");
    fs::create_directory_symlink(myData / "Neighbour", myData / "Tarvolin" / "Vibbets" / "Sideways");
    EXPECT_EQ(RemoveUserData(myData.string(), "Tarvolin"), RemovalOutcome::Removed);
    // symlink_status looks at the entry itself. A plain exists() follows links and would also
    // report false for a link left behind without its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(myData / "Tarvolin")));
    ExpectOthersKept();
}

TEST_F(UninstallRemovalTest, AProductFolderThatIsALinkLosesOnlyTheLink)
{
    fs::create_directory_symlink(myHome / "outside", myData / "Linked");
    fs::create_symlink(myData / "notes.txt", myData / "LinkedFile");
    EXPECT_EQ(RemoveUserData(myData.string(), "Linked"), RemovalOutcome::Removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(myData / "Linked")));
    // A link to a folder counts as a product folder, but a link to a file does not, just as a
    // plain file of that name does not.
    EXPECT_EQ(RemoveUserData(myData.string(), "LinkedFile"), RemovalOutcome::NothingToRemove);
    EXPECT_TRUE(fs::is_symlink(myData / "LinkedFile"));
    ExpectOthersKept();
}

TEST_F(UninstallRemovalTest, ARemovalThatLeavesSomethingSaysSo)
{
    // Deeper than the recursive delete goes: the innermost folders stay.
    fs::path deep = myData / "Tarvolin";
    for (int level = 0; level < 80; ++level)
        deep /= "d";
    // WriteFile makes the 80 nested folders on the way to the file.
    WriteFile(deep / "file", "x");
    EXPECT_EQ(RemoveUserData(myData.string(), "Tarvolin"), RemovalOutcome::Incomplete);
    EXPECT_TRUE(fs::exists(deep / "file"));
    ExpectOthersKept();
}

// Returns the same answer to each question and keeps captions and messages apart, so a test can
// tell whether the user was asked, told or left alone.
class FakeQuestion : public UninstallQuestion
{
public:
    explicit FakeQuestion(int answer) : myAnswer(answer) {}
    int Ask(const std::string& caption) override
    {
        myCaptions.push_back(caption);
        return myAnswer;
    }
    void Tell(const std::string& text) override { myTold.push_back(text); }

    int myAnswer;
    std::vector<std::string> myCaptions;
    std::vector<std::string> myTold;
};

class UninstallRunTest : public UninstallRemovalTest
{
};

TEST_F(UninstallRunTest, LeaveKeepsTheFolderAndRemoveTakesIt)
{
    FakeQuestion leave(kLeaveResult);
    // The answer is Leave, and the exit code is still the one for success: declining is no
    // failure.
    EXPECT_EQ(RunUninstall("Tarvolin", leave), kExitDone);
    EXPECT_EQ(leave.myCaptions, std::vector<std::string>{"Tarvolin Uninstall User Data"});
    EXPECT_TRUE(fs::exists(myData / "Tarvolin" / "video.cfg"));

    FakeQuestion remove(kRemoveResult);
    EXPECT_EQ(RunUninstall("Tarvolin", remove), kExitDone);
    EXPECT_FALSE(fs::exists(myData / "Tarvolin"));
    // A removal that succeeds ends silently; Tell is left for what went wrong.
    EXPECT_TRUE(remove.myTold.empty());
    ExpectOthersKept();

    FakeQuestion again(kRemoveResult);
    EXPECT_EQ(RunUninstall("Tarvolin", again), kExitDone) << "nothing left to remove is no failure";
}

TEST_F(UninstallRunTest, AnEmptyOrRefusedNameEndsWithOneAndAsksNothing)
{
    FakeQuestion empty(kRemoveResult);
    // An empty name fails without a message, unlike the refused name below, which is explained
    // once. The prepared answer is Remove, so a question asked by mistake would cost the folder.
    EXPECT_EQ(RunUninstall("", empty), kExitFailed);
    EXPECT_TRUE(empty.myCaptions.empty());
    EXPECT_TRUE(empty.myTold.empty());

    FakeQuestion refused(kRemoveResult);
    // From inside the data folder "../data" leads back to the data folder itself, so accepting it
    // would put every product's data at stake.
    EXPECT_EQ(RunUninstall("../data", refused), kExitFailed);
    EXPECT_TRUE(refused.myCaptions.empty());
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(refused.myTold.size(), 1u);
    EXPECT_NE(refused.myTold[0].find("\"../data\" is refused"), std::string::npos);
    EXPECT_TRUE(fs::exists(myData / "Tarvolin" / "video.cfg"));
}

TEST_F(UninstallRunTest, AnIncompleteRemovalIsReported)
{
    fs::path deep = myData / "Tarvolin";
    for (int level = 0; level < 80; ++level)
        deep /= "d";
    // Only folders this time and no file at the bottom: depth by itself is enough to leave the
    // removal incomplete.
    fs::create_directories(deep);
    FakeQuestion remove(kRemoveResult);
    EXPECT_EQ(RunUninstall("Tarvolin", remove), kExitFailed);
    ASSERT_EQ(remove.myTold.size(), 1u);
    EXPECT_NE(remove.myTold[0].find("could not be removed"), std::string::npos);
}

TEST(UninstallCommandLineTest, TheArgumentsMakeOneNameJoinedByBlanks)
{
    char program[] = "UninstallUserData";
    char first[] = "My";
    char second[] = "Game";
    char* arguments[] = {program, first, second};
    // The count includes the program's own name, which is left out of the result: 3 gives "My
    // Game" and 1 gives an empty name.
    EXPECT_EQ(JoinCommandLine(3, arguments), "My Game");
    EXPECT_EQ(JoinCommandLine(1, arguments), "");
}
} // namespace
