/*
 * Checks path handling and the confinement of paths to allowed root folders. Roots and path
 * aliases are state shared by the whole process, so the fixture resets them around each test. Path
 * texts come first, as pure string work; then the access checks, once on paths that need not exist
 * and once on a real tree with links. The rest covers the start-up roots, directory listing, and
 * copying, moving and deleting trees. A test that changes the working directory or the environment
 * must restore it itself, since the fixture does nothing but call the reset.
 */
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using FileTest::TempDir;

namespace
{
class FileSystemTest : public ::testing::Test
{
protected:
    // The reset runs on both sides: before, to drop what earlier code in the process left; after,
    // so that this test's roots do not reach other suites.
    void SetUp() override { FileSystem::ResetForTesting(); }
    void TearDown() override { FileSystem::ResetForTesting(); }
};

using Store = Testing::ScopedStore;

// The single byte "x" matters: the copy test below recognises a touched file by it.
void Touch(const std::string& path)
{
    FileTest::WriteFile(path, "x");
}
} // namespace

TEST_F(FileSystemTest, PathStrings)
{
    struct Case
    {
        // The functions under test share this signature, so a row can name its function by
        // pointer.
        bool (*myFunction)(const std::string&, std::string&);
        std::string myPath;
        bool myResult;
        std::string myOut;
    };
    // Both slashes separate folders, and the last dot counts, so "x.tar.gz" has the title "x.tar".
    // A dot before the last separator is no extension, as in "dir.old/name". The result tells
    // whether there was a name at all: "a/.profile" succeeds with an empty title, while "C:/a/"
    // fails. A drive needs its colon right after the letter, which "/Game:x" lacks.
    const Case cases[] = {
        {&FileSystem::GetDirectory, "C:/a\\b/c.txt", true, "C:/a\\b"},
        {&FileSystem::GetDirectory, "c.txt", false, ""},
        {&FileSystem::GetExtension, "dir.old/name", false, ""},
        {&FileSystem::GetExtension, "name.tar.gz", true, "gz"},
        {&FileSystem::GetExtension, "dir\\name.x", true, "x"},
        {&FileSystem::GetFileTitle, "C:/a/b.txt", true, "b"},
        {&FileSystem::GetFileTitle, "C:/a/", false, ""},
        {&FileSystem::GetFileTitle, "", false, ""},
        {&FileSystem::GetFileTitle, "a/.profile", true, ""},
        {&FileSystem::GetFileTitle, "x.tar.gz", true, "x.tar"},
        {&FileSystem::GetFileNameWithExtension, "a\\b.txt", true, "b.txt"},
        {&FileSystem::GetFileNameWithExtension, "a/", false, ""},
        {&FileSystem::GetDrive, "C:/Game", true, "C:"},
        {&FileSystem::GetDrive, "/Game:x", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.myPath);
        // Starts non-empty to prove that a failing call clears its output instead of leaving the
        // old text.
        std::string out = "stale";
        EXPECT_EQ(c.myFunction(c.myPath, out), c.myResult);
        EXPECT_EQ(out, c.myOut);
    }
}

TEST_F(FileSystemTest, PathVariablesExpandWithoutRegardToCase)
{
    EXPECT_TRUE(FileSystem::DefinePathAlias("ROOT", "C:/Game"));
    EXPECT_TRUE(FileSystem::DefinePathAlias("Home", "D:/Home"));
    // Variables are replaced as plain text, wherever they stand. The second row gives
    // "C:/Game/a/D:/Home/b": a drive in the middle of the result is neither noticed nor joined in
    // a special way.
    const std::pair<std::string, std::string> expansions[] = {
        {"%root%/Agents/", "C:/Game/Agents/"},
        {"%ROOT%/a/%HOME%/b", "C:/Game/a/D:/Home/b"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [path, expected] : expansions)
    {
        std::string out;
        EXPECT_TRUE(FileSystem::ExpandPath(path, out)) << path;
        EXPECT_EQ(out, expected);
    }
    // An unknown name, a percent sign that is never closed and an empty name each fail the whole
    // expansion, even when another part of the path is good.
    for (const char* bad : {"a/%NOPE%/b", "%ROOT", "%%"})
    {
        std::string out = "stale";
        EXPECT_FALSE(FileSystem::ExpandPath(bad, out)) << bad;
        EXPECT_EQ(out, "");
    }

    // A value that cannot be expanded is refused and leaves no entry, so the table still holds
    // just ROOT and Home.
    EXPECT_FALSE(FileSystem::DefinePathAlias("AGENTS", "%MISSING%/x"));
    std::map<std::string, std::string> table;
    FileSystem::GetPathAliases(table);
    EXPECT_EQ(table.size(), 2u);
    // A name in other case is the same alias, so this replaces the value of ROOT and the next
    // definition builds on "E:/Other".
    EXPECT_TRUE(FileSystem::DefinePathAlias("root", "E:/Other"));
    EXPECT_TRUE(FileSystem::DefinePathAlias("AGENTS", "%Root%/Agents"));
    std::string value;
    EXPECT_TRUE(FileSystem::GetPathAlias("agents", value));
    EXPECT_EQ(value, "E:/Other/Agents");
    EXPECT_FALSE(FileSystem::GetPathAlias("nope", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(FileSystem::GetHomeAliasValue(), "D:/Home");

    std::string full;
    // GetFullPath expands first and then folds "..": "/tmp/x/../y/z" becomes "/tmp/y/z". None of
    // these folders has to exist.
    FileSystem::DefinePathAlias("TMP", "/tmp/x/../y");
    EXPECT_TRUE(FileSystem::GetFullPath("%tmp%/z", full));
    EXPECT_EQ(full, "/tmp/y/z");
    // A path of 301 characters is refused by the result, not cut short.
    EXPECT_FALSE(FileSystem::GetFullPath("/" + std::string(300, 'a'), full));
}

// Builds the refusal for a path that no root holds. The path is repeated exactly as the caller
// wrote it.
std::string Outside(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Must be in a subdir of allowed " + kind +
           " paths.";
}

// Builds the refusal for a path whose text contains ".." or a colon, whatever root it starts with.
std::string Moving(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Directory repostitioning not permitted.";
}

TEST_F(FileSystemTest, RootsConfineScriptPathsAsWritten)
{
    EXPECT_TRUE(FileSystem::AddValidWritePath("/game/Home"));
    // Adding a root twice succeeds both times but keeps one entry, so a single removal further
    // down is enough to withdraw it.
    EXPECT_TRUE(FileSystem::AddValidWritePath("/game/Home"));
    EXPECT_EQ(FileSystem::GetValidWritePaths().size(), 1u);
    const char* kind = "destination";
    // An empty message marks an allowed path. A root matches only up to a separator, so
    // "/game/HomeOther/x" is outside, and the comparison of texts minds case. The ".." test looks
    // at the text and not at path parts, so even the name "..b" is refused. It also comes before
    // the root test: "../game/Home/x" lies in no root, yet gets the repositioning text. The
    // explicit length 13 keeps the zero byte, where a plain literal would end.
    const std::pair<std::string, std::string> cases[] = {
        {"/game/Home/save.dat", ""},
        {"/game/Home\\x", ""},
        {"/game/Home/sub/", ""},
        {"/game/Home", Outside(kind, "/game/Home")}, // a root is no destination itself
        {"/game/HomeOther/x", Outside(kind, "/game/HomeOther/x")},
        {"/game/Home/../x", Moving(kind, "/game/Home/../x")},
        {"/game/Home/a:b", Moving(kind, "/game/Home/a:b")},
        {"/game/Home/a/..b", Moving(kind, "/game/Home/a/..b")},
        {"/game/home/x", Outside(kind, "/game/home/x")},
        {"game/Home/x", Outside(kind, "game/Home/x")},
        {"../game/Home/x", Moving(kind, "../game/Home/x")},
        // Texts from outside stay texts: nothing in a path is a format.
        {"/etc/%HOME%/%s%d", Outside(kind, "/etc/%HOME%/%s%d")},
        {std::string("/game/Home/a\0b", 13), Outside(kind, std::string("/game/Home/a\0b", 13))},
    };
    for (const auto& [path, message] : cases)
    {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(FileSystem::CheckWritePath(path, error), message.empty());
        EXPECT_EQ(error, message);
    }

    std::string error;
    // No read root has been added yet, so nothing can be read; the write root does not count for
    // reading.
    EXPECT_FALSE(FileSystem::CheckReadPath("x", error));
    EXPECT_EQ(error, Outside("source", "x"));
    // Long paths are named whole in the text.
    EXPECT_FALSE(FileSystem::CheckReadPath(std::string(200, 'p'), error));
    EXPECT_EQ(error, Outside("source", std::string(200, 'p')));

    // The trailing slash must not matter: "/data" itself passes below, while "/dat", a mere prefix
    // of it, does not.
    FileSystem::AddValidReadPath("/data/");
    std::string real;
    EXPECT_TRUE(FileSystem::CheckReadPath("/data/x", error, &real));
    EXPECT_EQ(real, "/data/x");
    EXPECT_TRUE(FileSystem::CheckReadPath("/data", error)) << "a root can be read, listed and copied";
    EXPECT_FALSE(FileSystem::CheckReadPath("/dat", error));
    // A removed root stops counting at once; the same path was allowed at the top of this test.
    FileSystem::RemoveValidWritePath("/game/Home");
    EXPECT_FALSE(FileSystem::CheckWritePath("/game/Home/save.dat", error));

    // Nothing but a real folder can be a root here.
    EXPECT_FALSE(FileSystem::AddValidReadPath("C:/"));
    // An empty root would be a prefix of every path, so accepting it would lift the confinement
    // altogether.
    EXPECT_FALSE(FileSystem::AddValidWritePath(""));
    EXPECT_FALSE(FileSystem::CheckReadPath("C:/Windows/win.ini", error));
    EXPECT_FALSE(FileSystem::CheckReadPath("/etc/passwd", error));
}

// The check holds what an open reaches: links and relative paths are resolved on the real
// file system before the comparison, and the key files are never reached.
TEST_F(FileSystemTest, RootsConfineWhatAnOpenReaches)
{
    // In this tree game is readable, game/Home is readable and writable, and elsewhere and data
    // lie outside both roots.
    TempDir dir;
    std::filesystem::create_directories(dir / "game/Home/saves");
    std::filesystem::create_directories(dir / "elsewhere");
    Touch(dir / "elsewhere/secret");
    Touch(dir / "game/yt.eoo");
    Touch(dir / "game/yt.eoo.pub");
    Touch(dir / "game/Home/saves/a.dat");
    // The links cover a folder and a file outside, a target that does not exist, a relative target
    // inside, a link to itself and the key file.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "game/Home/out");
    std::filesystem::create_symlink(dir / "elsewhere/secret", dir / "game/Home/secret");
    std::filesystem::create_symlink(dir / "elsewhere/new", dir / "game/Home/dangling");
    std::filesystem::create_symlink("saves", dir / "game/Home/in");
    std::filesystem::create_symlink(dir / "game/Home/loop", dir / "game/Home/loop");
    std::filesystem::create_symlink(dir / "game/yt.eoo", dir / "game/Home/key");
    // A hard link has no target to follow, so its path looks like any file inside the root. Only a
    // check of the file's identity can refuse it.
    std::filesystem::create_hard_link(dir / "game/yt.eoo", dir / "game/Home/keytwin");
    std::filesystem::create_hard_link(dir / "game/yt.eoo.pub", dir / "game/Home/saves/pubtwin");
    // The studio token lies in the user's data folder, outside every root; a hard link to it
    // inside one is the token by another name.
    const char* data = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the text behind the pointer. Afterwards the pointer
    // itself serves only to tell whether the variable was set.
    const std::string dataBefore = data ? data : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    std::filesystem::create_directories(dir / "data/Tarvolin");
    Touch(dir / "data/Tarvolin/injection.token");
    std::filesystem::create_hard_link(dir / "data/Tarvolin/injection.token", dir / "game/Home/tokentwin");

    std::string home = dir / "game/Home";
    FileSystem::AddValidReadPath(dir / "game");
    FileSystem::AddValidReadPath(home);
    FileSystem::AddValidWritePath(home);
    std::string current;
    FileSystem::GetCurrentDirectory(current);
    // Relative rows such as "Home/new.dat" are resolved from here. The checks in this test are
    // EXPECTs and no ASSERTs, so a failed one does not return before the folder and the variable
    // are restored.
    FileSystem::SetCurrentDirectory(dir / "game");
    Store store;

    struct Case
    {
        std::string myPath;
        bool myWrite;
        bool myAllowed;
        // The real path after links and letter case are resolved; compared for allowed rows only.
        std::string myReached;
    };
    // Access is judged by where the path ends: "in/a.dat" passes as saves/a.dat, and "SAVES/A.DAT"
    // finds the file under its real spelling. Writing to "dangling" is refused because it would
    // create a file in elsewhere. "Home/new.dat" is allowed although it does not exist yet. The
    // key files are refused even below a readable root, under any letter case or linked name. A
    // root can be read but is no destination, with or without a trailing slash.
    const Case cases[] = {
        {home + "/saves/a.dat", false, true, home + "/saves/a.dat"},
        {home + "/in/a.dat", true, true, home + "/saves/a.dat"},
        {home + "/SAVES/A.DAT", false, true, home + "/saves/a.dat"},
        {"Home/saves/a.dat", true, true, home + "/saves/a.dat"},
        {"Home/new.dat", true, true, home + "/new.dat"},
        {home + "/out/secret", false, false, ""},
        {home + "/secret", false, false, ""},
        {home + "/dangling", true, false, ""},
        {home + "/loop", false, false, ""},
        {home + "/key", false, false, ""},
        // A hard link is the key file by another name.
        {home + "/keytwin", false, false, ""},
        {home + "/keytwin", true, false, ""},
        {"Home/Saves/PubTwin", false, false, ""},
        {dir / "game/yt.eoo", false, false, ""},
        {"yt.eoo", false, false, ""},
        {"./yt.eoo.pub", false, false, ""},
        {home + "/tokentwin", false, false, ""},
        {home + "/tokentwin", true, false, ""},
        {home, true, false, ""},
        {home + "/", true, false, ""},
        {home, false, true, home},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myPath);
        std::string error;
        std::string reached;
        bool allowed = test.myWrite ? FileSystem::CheckWritePath(test.myPath, error, &reached)
                                    : FileSystem::CheckReadPath(test.myPath, error, &reached);
        EXPECT_EQ(allowed, test.myAllowed) << error;
        if (allowed)
            EXPECT_EQ(reached, test.myReached);
        else
            EXPECT_EQ(error, Outside(test.myWrite ? "destination" : "source", test.myPath));
        // The place to open in one step is the same, below the root that holds it.
        Files::Beneath place;
        std::string placeError;
        bool located = test.myWrite ? FileSystem::LocateWritePath(test.myPath, placeError, place)
                                    : FileSystem::LocateReadPath(test.myPath, placeError, place);
        EXPECT_EQ(located, allowed);
        EXPECT_EQ(placeError, error);
        if (located)
        {
            EXPECT_EQ(place.GetFull(), reached);
            EXPECT_TRUE(place.myFolder == home || place.myFolder == dir / "game") << place.myFolder;
        }
    }

    // A link is removed itself: its place is where it stands, once what it leads to passed.
    Files::Beneath itself;
    std::string refusal;
    // With false as last argument the final link is not followed: the place is "in" itself and not
    // "saves". The target is still checked, so links to elsewhere or to the key file are refused
    // even though only the link would be touched.
    EXPECT_TRUE(FileSystem::LocateWritePath(home + "/in", refusal, itself, false));
    EXPECT_EQ(itself.GetFull(), home + "/in");
    EXPECT_FALSE(FileSystem::LocateWritePath(home + "/out", refusal, itself, false));
    EXPECT_FALSE(FileSystem::LocateWritePath(home + "/key", refusal, itself, false));

    // The key file in force is the one the setting names.
    Config::SetValue<std::string>("key_file", "Home/saves/a.dat");
    std::string error;
    EXPECT_FALSE(FileSystem::CheckReadPath(home + "/saves/a.dat", error));
    EXPECT_TRUE(FileSystem::CheckReadPath(dir / "game/yt.eoo", error));
    FileSystem::SetCurrentDirectory(current);
    // A variable that was absent is removed again, since an empty value is not the same as none.
    if (data)
        setenv("XDG_DATA_HOME", dataBefore.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(FileSystemTest, StartupRootsGrantStudioRootsOnlyWhenAsked)
{
    FileSystem::DefinePathAlias("ROOT", "/game");
    FileSystem::DefinePathAlias("HOME", "/home/me/Wendax");
    FileSystem::DefinePathAlias("EXPORT", "/home/me/Export");
    using Roots = std::vector<std::string>;
    {
        Store store;
        FileSystem::AddStartupRoots();
        // Lists are compared in order: ROOT, HOME, EXPORT. Without studio mode ROOT is readable
        // only.
        EXPECT_EQ(FileSystem::GetValidReadPaths(), (Roots{"/game", "/home/me/Wendax", "/home/me/Export"}));
        EXPECT_EQ(FileSystem::GetValidWritePaths(), (Roots{"/home/me/Wendax", "/home/me/Export"}));
    }
    // Needed because aliases and roots from the first half would otherwise remain and show up in
    // the lists below.
    FileSystem::ResetForTesting();
    FileSystem::DefinePathAlias("ROOT", "/game");
    {
        Store store;
        // Studio mode makes ROOT writable and adds the current folder to both lists. HOME and
        // EXPORT are not defined in this half, and an undefined alias adds no root.
        SetConfigBool("studio_mode", true);
        FileSystem::AddStartupRoots();
        EXPECT_EQ(FileSystem::GetValidReadPaths(), (Roots{"/game", "."}));
        EXPECT_EQ(FileSystem::GetValidWritePaths(), (Roots{"/game", "."}));
    }
}

TEST_F(FileSystemTest, ListingFollowsWindowsWildcardsInSortedOrder)
{
    TempDir dir;
    for (const char* name : {"b.txt", "A.TXT", "c.txt", "noext", "a.txt.bak", "Zeta.sax", "alpha.sax"})
        Touch(dir / name);
    std::filesystem::create_directory(dir / "Sub");
    std::filesystem::create_directory(dir / "folder.d");

    struct Case
    {
        std::string myPattern;
        // Bit 1 asks for files and bit 2 for folders, so 3 lists both.
        int myFlags;
        std::vector<std::string> myNames;
    };
    // As on Windows, "*.*" also matches names without a dot, and "*." matches only those. Patterns
    // and sorting ignore case, which puts "Sub" between "noext" and "Zeta.sax". A pattern without
    // a match still succeeds, with an empty list.
    const Case cases[] = {
        {"*.*",
         3,
         {"A.TXT", "a.txt.bak", "alpha.sax", "b.txt", "c.txt", "folder.d", "noext", "Sub", "Zeta.sax"}},
        {"*.txt", 1, {"A.TXT", "b.txt", "c.txt"}},
        {"*.SAX", 1, {"alpha.sax", "Zeta.sax"}},
        {"?.txt", 1, {"A.TXT", "b.txt", "c.txt"}},
        {"*.", 3, {"noext", "Sub"}},
        {"*", 2, {"folder.d", "Sub"}},
        {"a*", 1, {"A.TXT", "a.txt.bak", "alpha.sax"}},
        {"nothing*", 3, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.myPattern);
        std::vector<std::string> names;
        EXPECT_TRUE(FileSystem::ListDirectory(dir.Path(), c.myPattern, c.myFlags, names));
        EXPECT_EQ(names, c.myNames);
    }
    // A file or a missing folder is a failure, unlike an empty match, and it clears the list. The
    // last call finds Sub by another spelling and succeeds although the folder is empty.
    std::vector<std::string> names = {"stale"};
    EXPECT_FALSE(FileSystem::ListDirectory(dir / "b.txt", "*.*", 3, names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(FileSystem::ListDirectory(dir / "missing", "*.*", 3, names));
    EXPECT_TRUE(FileSystem::ListDirectory(dir / "SUB", "*.*", 3, names));
}

TEST_F(FileSystemTest, TestsCopiesMovesAndDeletesTrees)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/a/b");
    FileTest::WriteFile(dir / "tree/top.txt", "top");
    FileTest::WriteFile(dir / "tree/a/b/deep.txt", std::string(100000, 'd'));
    Touch(dir / "tree/a/mid");

    // Lookups accept other letter case and backslashes, even for folders in the middle of a path.
    EXPECT_TRUE(FileSystem::Exists(dir / "TREE/A"));
    EXPECT_TRUE(FileSystem::IsDirectory(dir / "tree\\a"));
    EXPECT_FALSE(FileSystem::IsFile(dir / "tree/a"));
    EXPECT_TRUE(FileSystem::IsFile(dir / "tree/Top.txt"));
    EXPECT_FALSE(FileSystem::Exists(dir / "nothing"));

    // The last argument permits overwriting. The second call fails because copy.txt now exists;
    // the third replaces "top" with the "x" of mid.
    EXPECT_TRUE(FileSystem::CopyFile(dir / "tree/top.txt", dir / "copy.txt", false));
    EXPECT_FALSE(FileSystem::CopyFile(dir / "tree/top.txt", dir / "copy.txt", false));
    EXPECT_TRUE(FileSystem::CopyFile(dir / "tree/a/mid", dir / "copy.txt", true));
    EXPECT_EQ(FileTest::ReadFile(dir / "copy.txt"), "x");
    EXPECT_FALSE(FileSystem::CopyFile(dir / "missing", dir / "other", true));

    EXPECT_TRUE(FileSystem::CopyDirectory(dir / "tree", dir / "copy", false));
    EXPECT_EQ(FileTest::ReadFile(dir / "copy/a/b/deep.txt"), std::string(100000, 'd'));
    EXPECT_EQ(FileTest::ReadFile(dir / "copy/top.txt"), "top");
    // A folder cannot be copied into itself, as the copy would keep meeting its own output. The
    // refusal must come before anything is created, which the next line checks.
    EXPECT_FALSE(FileSystem::CopyDirectory(dir / "tree", dir / "tree/a/inside", true));
    EXPECT_FALSE(FileSystem::Exists(dir / "tree/a/inside"));

    // MoveFile also takes a folder, with everything below it.
    EXPECT_TRUE(FileSystem::MoveFile(dir / "copy", dir / "moved"));
    EXPECT_TRUE(FileSystem::IsFile(dir / "moved/a/mid"));
    // Creates one level only: an existing folder and a missing parent are both failures.
    EXPECT_TRUE(FileSystem::CreateDirectory(dir / "made"));
    EXPECT_FALSE(FileSystem::CreateDirectory(dir / "made"));
    EXPECT_FALSE(FileSystem::CreateDirectory(dir / "no/parent"));

    // Delete removes a folder that is not empty, and deleting something already gone reports
    // failure.
    EXPECT_TRUE(FileSystem::Delete(dir / "tree"));
    EXPECT_FALSE(FileSystem::Exists(dir / "tree"));
    EXPECT_TRUE(FileSystem::Delete(dir / "copy.txt"));
    EXPECT_FALSE(FileSystem::Delete(dir / "copy.txt"));
    EXPECT_TRUE(FileSystem::Exists(dir / "moved/a/b/deep.txt"));
}

TEST_F(FileSystemTest, FoldersAndErrorTexts)
{
    std::string out;
    EXPECT_TRUE(FileSystem::GetCurrentDirectory(out));
    EXPECT_EQ(out, std::filesystem::current_path().string());
    EXPECT_TRUE(FileSystem::GetExecutableName(out));
    // This is the name of the test program, without its folder, so renaming the program means
    // changing this line.
    EXPECT_EQ(out, "FileTests");
    EXPECT_TRUE(FileSystem::GetExecutableDirectory(out));
    EXPECT_TRUE(FileSystem::IsDirectory(out));

    // A number the system has no text for is still shown; 2 is ENOENT and gives the system's own
    // wording.
    EXPECT_STREQ(FormatOSError(123456), "(error 123456)");
    EXPECT_STREQ(FormatOSError(2), "No such file or directory");
    EXPECT_STRNE(FormatOSError(), "");
}
