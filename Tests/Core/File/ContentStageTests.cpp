/*
 * Exercises StageContent, which mirrors a content folder into a second folder, enciphering scripts
 * and agent classes and copying other files. Tests write files under Mine, stage them into Run,
 * then check the counts, the bytes on disk and the progress lines. Run keeps its state between
 * stages of one test, so the order of writes and Stage calls decides the expected counts. The path
 * test relies on process-wide state that LoadContentSource sets and ForgetContentSource drops.
 */
#include "Core/File/ContentSource.h"
#include "Core/File/ContentStage.h"
#include "Core/File/Encipher.h"
#include "Core/File/KeyTool.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using FileTest::ReadFile;
using FileTest::TempDir;
using Testing::MessageOf;

namespace fs = std::filesystem;

namespace
{
// A content folder and the folder it is staged into, with the build's key pair.
class ContentStageTest : public ::testing::Test
{
protected:
    void Write(const std::string& relative, const std::string& bytes) const
    {
        // Lets a test name a nested file directly. A folder that exists already is no error, but a
        // plain file in the place of a folder is.
        fs::create_directories(fs::path(Source(relative)).parent_path());
        FileTest::WriteFile(Source(relative), bytes);
    }
    // An empty name gives the Mine folder itself, with a trailing slash.
    std::string Source(const std::string& relative) const { return myDir / ("Mine/" + relative); }
    std::string Staged(const std::string& relative) const { return myDir / ("Run/" + relative); }
    // True for folders as well, so it can also show that an emptied folder is gone.
    bool IsStaged(const std::string& relative) const { return fs::exists(Staged(relative)); }

    StageCounts Stage(const std::string& key = WENDAX_TEST_PUBLIC_KEY_FILE)
    {
        // Drops the lines of the previous call, so that a stage with nothing to do leaves exactly
        // an empty string.
        myProgress.str("");
        return StageContent(myDir / "Mine", myDir / "Run", key, &myProgress);
    }
    std::string Deciphered(const std::string& relative) const
    {
        // Loaded on the first call and shared by later ones, so this reads only files staged with
        // the build's own key.
        static auto ourKey = LoadDecryptionKey(WENDAX_TEST_KEY_FILE);
        return DecipherFile(*ourKey, Staged(relative));
    }

    TempDir myDir;
    std::ostringstream myProgress;
};

// The order here is unchanged before removed; the key tool's summary line prints those two the
// other way round.
void ExpectCounts(const StageCounts& counts, int enciphered, int copied, int unchanged, int removed)
{
    EXPECT_EQ(counts.myEnciphered, enciphered);
    EXPECT_EQ(counts.myCopied, copied);
    EXPECT_EQ(counts.myUnchanged, unchanged);
    EXPECT_EQ(counts.myRemoved, removed);
}
} // namespace

TEST_F(ContentStageTest, EnciphersScriptsAndClassesAndCopiesTheRest)
{
    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    // The upper-case extension is deliberate: classes are recognized whatever the case of their
    // extension.
    Write("Agents/World/Eggs/Egg.SAX", "# Egg specializes Agent\n");
    Write("Agents/World/Evo/one.xml", "<genome/>\n");
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    Write("Textures/grey.png", std::string("\x89PNG\0\1", 6));
    // Names with a leading dot are left out, whether the dot is on a folder or on the file itself.
    Write(".git/config", "not content");
    Write("Scripts/.notes.ssx", "not content either");

    // Six files were written: the .ssx and .SAX files are enciphered, the .xml and .png files
    // copied, and the two dotted ones appear in no count.
    ExpectCounts(Stage(), 2, 2, 0, 0);
    EXPECT_EQ(Deciphered("Scripts/Boot/default.ssx"), "Trace('boot')\n");
    EXPECT_EQ(Deciphered("Agents/World/Eggs/Egg.SAX"), "# Egg specializes Agent\n");
    EXPECT_NE(ReadFile(Staged("Scripts/Boot/default.ssx")), "Trace('boot')\n");
    EXPECT_EQ(ReadFile(Staged("Agents/World/Evo/one.xml")), "<genome/>\n");
    EXPECT_EQ(ReadFile(Staged("Textures/grey.png")), std::string("\x89PNG\0\1", 6));
    EXPECT_FALSE(IsStaged(".git"));
    EXPECT_FALSE(IsStaged("Scripts/.notes.ssx"));
    EXPECT_NE(myProgress.str().find("enciphered Scripts/Boot/default.ssx\n"), std::string::npos);
    EXPECT_NE(myProgress.str().find("copied Agents/World/Evo/one.xml\n"), std::string::npos);
}

TEST_F(ContentStageTest, AProgramKeepsItsRunBit)
{
    Write("Tools/convert", "#!/bin/sh\nexit 0\n");
    Write("Textures/grey.png", "png");
    // Setting the whole mode keeps the expected value independent of the umask the test runs
    // under.
    fs::permissions(Source("Tools/convert"),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    Stage();
    EXPECT_EQ(fs::status(Staged("Tools/convert")).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(fs::status(Staged("Textures/grey.png")).permissions(),
              fs::status(Source("Textures/grey.png")).permissions());
    // A run bit given later reaches a file that is otherwise unchanged.
    fs::permissions(Source("Textures/grey.png"), fs::perms::owner_exec, fs::perm_options::add);
    Stage();
    EXPECT_TRUE((fs::status(Staged("Textures/grey.png")).permissions() & fs::perms::owner_exec) !=
                fs::perms::none);
}

TEST_F(ContentStageTest, StagesAgainOnlyWhatChangedAndRemovesWhatWentAway)
{
    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    Write("Agents/World/Eggs/Egg.sax", "# Egg specializes Agent\n");
    Write("Agents/World/Evo/one.xml", "<genome/>\n");
    ExpectCounts(Stage(), 2, 1, 0, 0);
    // What the staging did not put there stays, whatever its name.
    FileTest::WriteFile(Staged("WendaxEngine"), "program");
    FileTest::WriteFile(Staged("yt.eoo"), "key");
    fs::create_directories(Staged("Agents/World/Mine"));
    // This stays although it is a .sax file, because the first stage left a list that does not
    // name it. Without such a list it would count as stale.
    FileTest::WriteFile(Staged("Agents/World/Mine/Kept.sax"), "put here by hand");

    // The counts cover staged content only, so the three files added by hand are not among the
    // unchanged.
    ExpectCounts(Stage(), 0, 0, 3, 0);
    EXPECT_EQ(myProgress.str(), "");

    Write("Scripts/Boot/default.ssx", "Trace('changed')\n");
    fs::remove_all(Source("Agents/World/Eggs"));
    // The changed script is enciphered, one.xml is unchanged and Egg.sax is removed.
    ExpectCounts(Stage(), 1, 0, 1, 1);
    EXPECT_EQ(Deciphered("Scripts/Boot/default.ssx"), "Trace('changed')\n");
    EXPECT_FALSE(IsStaged("Agents/World/Eggs")) << "the folder left empty goes too";
    EXPECT_NE(myProgress.str().find("removed Agents/World/Eggs/Egg.sax\n"), std::string::npos);
    EXPECT_EQ(ReadFile(Staged("WendaxEngine")), "program");
    EXPECT_EQ(ReadFile(Staged("yt.eoo")), "key");
    EXPECT_TRUE(IsStaged("Agents/World/Mine/Kept.sax"));

    // A staged copy changed behind the staging's back is put right.
    FileTest::WriteFile(Staged("Agents/World/Evo/one.xml"), "damaged");
    // The source of one.xml is the same as before, so the damage is found only by looking at the
    // staged copy too.
    ExpectCounts(Stage(), 0, 1, 1, 0);
    EXPECT_EQ(ReadFile(Staged("Agents/World/Evo/one.xml")), "<genome/>\n");

    // A file may become a folder of the same name.
    fs::remove(Source("Agents/World/Evo/one.xml"));
    // Works only after the old file is removed, since one.xml now has to be created as a folder.
    Write("Agents/World/Evo/one.xml/inner.xml", "<inner/>\n");
    // The old one.xml counts as removed and inner.xml as copied; the script is the unchanged one.
    ExpectCounts(Stage(), 0, 1, 1, 1);
    EXPECT_EQ(ReadFile(Staged("Agents/World/Evo/one.xml/inner.xml")), "<inner/>\n");
}

TEST_F(ContentStageTest, AnotherKeyStagesEverythingAgain)
{
    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    Write("Agents/World/Evo/one.xml", "<genome/>\n");
    Stage();
    GenerateKeyPair(1024, myDir / "other.eoo", myDir / "other.pub");
    // The copied file is staged again as well, although its bytes do not depend on the key.
    ExpectCounts(Stage(myDir / "other.pub"), 1, 1, 0, 0);
    auto otherKey = LoadDecryptionKey(myDir / "other.eoo");
    EXPECT_EQ(DecipherFile(*otherKey, Staged("Scripts/Boot/default.ssx")), "Trace('boot')\n");
}

TEST_F(ContentStageTest, AFolderStagedBeforeTheListWasKeptLosesItsStaleScripts)
{
    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    fs::create_directories(Staged("Agents/World/Old"));
    // Run now holds an enciphered class but no list of what was staged.
    FileTest::WriteFile(Staged("Agents/World/Old/Gone.sax"), "enciphered long ago");
    FileTest::WriteFile(Staged("WendaxEngine"), "program");
    ExpectCounts(Stage(), 1, 0, 0, 1);
    // Old, World and Agents are each left empty in turn, so the whole branch goes.
    EXPECT_FALSE(IsStaged("Agents"));
    EXPECT_TRUE(IsStaged("WendaxEngine"));
}

TEST_F(ContentStageTest, RefusesWhatItCannotStage)
{
    // Must come before the first Write, which would create the Mine folder.
    EXPECT_NE(MessageOf([&] { Stage(); }).find("does not exist"), std::string::npos);

    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    // The three refused targets are the content folder itself, a folder inside it and the folder
    // that contains it.
    for (const std::string& staged : {Source(""), Source("Run"), myDir.Path()})
        EXPECT_NE(
            MessageOf([&] { StageContent(myDir / "Mine", staged, WENDAX_TEST_PUBLIC_KEY_FILE, nullptr); })
                .find("must lie apart"),
            std::string::npos)
            << staged;

    // Too long to decipher ever: the message names the file, and what was staged before stays.
    Stage();
    // One byte over the limit is the shortest text that is refused.
    Write("Agents/World/Big/Big.sax", std::string(kMaxDecipheredSize + 1, 'x'));
    std::string message = MessageOf([&] { Stage(); });
    EXPECT_NE(message.find("Cannot encipher '"), std::string::npos) << message;
    EXPECT_NE(message.find("Big.sax"), std::string::npos) << message;
    fs::remove_all(Source("Agents"));
    // The script still counts as unchanged, so the failed stage cost neither the staged file nor
    // the record of it.
    ExpectCounts(Stage(), 0, 0, 1, 0);
}

TEST_F(ContentStageTest, TheKeyToolStagesAFolder)
{
    Write("Scripts/Boot/default.ssx", "Trace('boot')\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        RunKeyTool({"stage", "--key", WENDAX_TEST_PUBLIC_KEY_FILE, myDir / "Mine", myDir / "Run"}, out, err),
        0)
        << err.str();
    EXPECT_NE(out.str().find("1 enciphered, 0 copied, 0 removed, 0 unchanged"), std::string::npos)
        << out.str();
    EXPECT_EQ(Deciphered("Scripts/Boot/default.ssx"), "Trace('boot')\n");
    // Status 2 means wrong arguments; here the key and the target folder are absent.
    EXPECT_EQ(RunKeyTool({"stage", myDir / "Mine"}, out, err), 2);
    // The arguments are well formed but the folder None does not exist, so the staging itself
    // fails with status 1.
    EXPECT_EQ(
        RunKeyTool({"stage", "--key", WENDAX_TEST_PUBLIC_KEY_FILE, myDir / "None", myDir / "Run"}, out, err),
        1);
}

// The staged folder remembers where it came from, and paths of it read as the user's own files.
TEST_F(ContentStageTest, NamesStagedFilesByTheirPlaceInTheUsersFolder)
{
    Write("Agents/World/Hall/Bell.sax", "#Bell specializes Agent\n");
    Write("Agents/World/Evo/one.xml", "<vibbet/>\n");
    Stage();
    // What the engine adds beside the staged content is no file of the user's.
    fs::create_directories(Staged("UI"));
    FileTest::WriteFile(Staged("UI/white.png"), "image");
    // Canonical forms keep the comparisons valid when the temporary folder is reached through a
    // symbolic link.
    std::string source = fs::weakly_canonical(myDir / "Mine").string();
    std::string staged = fs::weakly_canonical(myDir / "Run").string();

    // Clears what an earlier test in the same process may have loaded.
    ForgetContentSource();
    EXPECT_EQ(UserPathOf(staged + "/Agents/World/Hall/Bell.sax"), staged + "/Agents/World/Hall/Bell.sax")
        << "before the engine reads the marker";
    LoadContentSource(staged);
    // A relative path is taken from the staged folder, and dots are resolved before the mapping.
    // Paths that are not mapped come back exactly as given, with their dots. The file UI/white.png
    // exists in Run without having been staged, so it keeps its name, while none.xml exists in
    // neither folder and is mapped.
    const struct
    {
        std::string myPath;
        std::string myUserPath;
    } cases[] = {
        {staged + "/Agents/World/Hall/Bell.sax", source + "/Agents/World/Hall/Bell.sax"},
        {"Agents/World/Evo/one.xml", source + "/Agents/World/Evo/one.xml"},
        {staged + "/Agents/World/Hall/../Evo/one.xml", source + "/Agents/World/Evo/one.xml"},
        // A file that is not there is named where the user would put it.
        {staged + "/Agents/World/Evo/none.xml", source + "/Agents/World/Evo/none.xml"},
        {staged + "/UI/white.png", staged + "/UI/white.png"},
        {staged, staged},
        {staged + "/../elsewhere.txt", staged + "/../elsewhere.txt"},
        {"/etc/hostname", "/etc/hostname"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UserPathOf(test.myPath), test.myUserPath) << test.myPath;
    // The mapping outlives the fixture, so it is dropped for the tests that follow.
    ForgetContentSource();
}
