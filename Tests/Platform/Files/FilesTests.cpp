/*
 * Checks the file layer and the user folder lookup against real folders on disk. Tests that need
 * files build them in a TempDir with exact spellings, then reach them through Files under other
 * spellings and compare with what std::filesystem or the written text says. Two pieces of process
 * state are changed on the way, the current directory and the environment, and each test that
 * changes one puts it back at its end. The name lookups need a file system that tells upper from
 * lower case.
 */
#include "Platform/Files/Files.h"
#include "Platform/Host/UserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Owns a fresh folder for one test and removes it with its content on scope exit, also when a
// failed ASSERT returns early.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wendax-files-XXXXXX").string();
        // mkdtemp fills in the X's within pattern itself and returns a pointer into it, so pattern
        // must be writable and the path is copied out.
        myPath = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(myPath); }
    std::string operator/(const std::string& name) const { return myPath + "/" + name; }
    const std::string& Path() const { return myPath; }

private:
    std::string myPath;
};

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Reads once from the current position, 256 bytes at most; a failed read gives an empty string.
// The handle stays open for the caller.
std::string ReadAll(Files::Handle handle)
{
    std::string text(256, '\0');
    std::int64_t got = Files::Read(handle, text.data(), static_cast<std::int64_t>(text.size()));
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
}
} // namespace

TEST(FilesTest, ComponentsAreFoundWithoutRegardToCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Content/Agents");
    Write(dir / "Content/Agents/Base.SAX", "base");
    // A neighbour that shares its first letters with Content, so a match on the beginning of a
    // name would show.
    std::filesystem::create_directories(dir / "content2");

    // The exact spelling, two with other case, one of them with backslashes as separators, and one
    // with dot components.
    const std::string spellings[] = {"Content/Agents/Base.SAX", "content/agents/base.sax",
                                     "CONTENT\\AGENTS\\BASE.sax", "Content/./agents/../Agents/base.sax"};
    for (const std::string& spelling : spellings)
    {
        SCOPED_TRACE(spelling);
        Files::Handle handle = Files::Open(dir / spelling, Files::Access::Read);
        ASSERT_NE(handle, Files::kInvalidHandle);
        EXPECT_EQ(ReadAll(handle), "base");
        Files::Close(handle);
        EXPECT_TRUE(Files::GetInfo(dir / spelling).myExists);
    }
    // Folders that exist take their real spelling, while the missing last name stays as given.
    EXPECT_EQ(Files::NativePath(dir / "CONTENT\\agents\\new.txt"), dir / "Content/Agents/new.txt");
    // Nothing matches the first component, so the rest is kept as given too.
    EXPECT_EQ(Files::NativePath(dir / "missing/Agents/x"), dir / "missing/Agents/x");
    EXPECT_EQ(Files::Open(dir / "content/agents/other.sax", Files::Access::Read), Files::kInvalidHandle);
    EXPECT_EQ(Files::Open(dir / "content", Files::Access::Read), Files::kInvalidHandle);

    // A new file goes into the folder that exists, under the name as given.
    Files::Handle created = Files::Open(dir / "CONTENT/AGENTS/New.sax", Files::Access::Write);
    ASSERT_NE(created, Files::kInvalidHandle);
    EXPECT_EQ(Files::Write(created, "n", 1), 1);
    Files::Close(created);
    EXPECT_TRUE(std::filesystem::exists(dir / "Content/Agents/New.sax"));
}

TEST(FilesTest, ExactNamesWinOverFoldedOnes)
{
    TempDir dir;
    Write(dir / "name.txt", "lower");
    Write(dir / "NAME.txt", "upper");
    Files::Handle handle = Files::Open(dir / "NAME.txt", Files::Access::Read);
    EXPECT_EQ(ReadAll(handle), "upper");
    Files::Close(handle);
    handle = Files::Open(dir / "Name.txt", Files::Access::Read);
    // Neither file is spelled Name.txt, so order decides: 'N' (78) sorts before 'n' (110).
    EXPECT_EQ(ReadAll(handle), "upper"); // the byte-wise smallest of the two spellings
    Files::Close(handle);
}

TEST(FilesTest, RememberedFolderListingsFollowTheirFolders)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Sub");
    Write(dir / "Sub/Old.txt", "old");
    // Folders changed long ago have their listings remembered; a change gives them a new time.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Sets both folders back an hour, so that their listings count as old enough to be remembered.
    auto age = [&]
    {
        std::filesystem::last_write_time(dir / "Sub", longAgo);
        std::filesystem::last_write_time(dir.Path(), longAgo);
    };
    age();
    EXPECT_EQ(Files::NativePath(dir / "sub/OLD.txt"), dir / "Sub/Old.txt");

    Write(dir / "Sub/New.txt", "new");
    // Writing the file gave Sub a new time, which makes the remembered listing stale.
    EXPECT_EQ(Files::NativePath(dir / "SUB/new.TXT"), dir / "Sub/New.txt") << "an entry added since";
    std::filesystem::remove(dir / "Sub/Old.txt");
    // Sub is still matched, but old.txt now has no match and keeps the spelling asked for.
    EXPECT_EQ(Files::NativePath(dir / "sub/old.txt"), dir / "Sub/old.txt") << "an entry removed since";

    // Another folder in its place, even with the same time, is listed afresh.
    age();
    // Lists the first Sub under the old time, just before another folder takes its name.
    EXPECT_EQ(Files::NativePath(dir / "sub/new.txt"), dir / "Sub/New.txt");
    std::filesystem::create_directories(dir / "Next");
    Write(dir / "Next/Other.txt", "other");
    std::filesystem::remove_all(dir / "Sub");
    std::filesystem::rename(dir / "Next", dir / "Sub");
    // Gives the new Sub the very time the old one had, so the time alone cannot tell them apart.
    age();
    EXPECT_EQ(Files::NativePath(dir / "sub/other.txt"), dir / "Sub/Other.txt");
    EXPECT_EQ(Files::NativePath(dir / "sub/new.txt"), dir / "Sub/new.txt");
}

TEST(FilesTest, HandlesSeekAndSize)
{
    TempDir dir;
    Files::Handle handle = Files::Open(dir / "f.bin", Files::Access::ReadWriteCreate);
    ASSERT_NE(handle, Files::kInvalidHandle);
    EXPECT_EQ(Files::Write(handle, "abcdef", 6), 6);
    EXPECT_EQ(Files::GetSize(handle), 6);
    EXPECT_EQ(Files::Seek(handle, 2, Files::SeekFrom::Start), 2);
    EXPECT_EQ(ReadAll(handle), "cdef");
    // One back from the end of 6 bytes is 5, where the next seek begins.
    EXPECT_EQ(Files::Seek(handle, -1, Files::SeekFrom::End), 5);
    // 5 - 10 would lie before the start, so the seek is refused.
    EXPECT_EQ(Files::Seek(handle, -10, Files::SeekFrom::Current), -1);
    Files::Close(handle);
    EXPECT_EQ(Files::Open(dir / "f.bin", Files::Access::ReadWrite) >= 0, true);
    EXPECT_EQ(Files::Open(dir / "none", Files::Access::ReadWrite), Files::kInvalidHandle);
    EXPECT_EQ(Files::Open("", Files::Access::Read), Files::kInvalidHandle);
}

TEST(FilesTest, FolderOperations)
{
    TempDir dir;
    EXPECT_TRUE(Files::MakeDirectories(dir / "a/b/c"));
    EXPECT_TRUE(Files::GetInfo(dir / "A/B/C").myIsDirectory);
    // MakeDirectory makes one level only, and x does not exist; MakeDirectories above made three.
    EXPECT_FALSE(Files::MakeDirectory(dir / "x/y"));
    Write(dir / "a/file", "12345");
    EXPECT_EQ(Files::GetInfo(dir / "A/FILE").mySize, 5);

    std::vector<Files::Entry> entries;
    ASSERT_TRUE(Files::ListDirectory(dir / "A", entries));
    // Folder b and the file; the "." and ".." entries are not reported.
    ASSERT_EQ(entries.size(), 2u);
    for (const Files::Entry& entry : entries)
        EXPECT_EQ(entry.myIsDirectory, entry.myName == "b");
    EXPECT_FALSE(Files::ListDirectory(dir / "a/file", entries));

    EXPECT_FALSE(Files::RemoveFile(dir / "a/b"));
    // Refused because a still holds b and the file.
    EXPECT_FALSE(Files::RemoveDirectory(dir / "a"));
    EXPECT_TRUE(Files::Rename(dir / "A/File", dir / "a/renamed"));
    EXPECT_TRUE(Files::RemoveFile(dir / "a/RENAMED"));
    EXPECT_TRUE(Files::RemoveDirectory(dir / "a/b/C"));

    // The current directory belongs to the whole process, so it is restored before the TempDir
    // goes.
    std::string previous = Files::GetCurrentDirectory();
    EXPECT_TRUE(Files::SetCurrentDirectory(dir / "A"));
    // Compared in canonical form, as the temporary folder may itself be reached through a link.
    EXPECT_EQ(Files::GetCurrentDirectory(), std::filesystem::canonical(dir / "a").string());
    // x need not exist: "x/.." is cancelled by text.
    EXPECT_EQ(Files::MakeAbsolute("x/../y"), std::filesystem::canonical(dir / "a").string() + "/y");
    EXPECT_TRUE(Files::SetCurrentDirectory(previous));
    EXPECT_FALSE(Files::SetCurrentDirectory(dir / "missing"));
    EXPECT_NE(Files::GetExecutablePath().find("FilesTests"), std::string::npos);
}

TEST(FilesTest, AbsolutePathsAreNormalisedByText)
{
    // A trailing separator survives, doubled ones collapse, backslashes turn into slashes, and
    // ".." at the root stays at the root.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b/", "/a/b/"}, {"\\a\\b", "/a/b"}, {"/..", "/"}, {"//a//b", "/a/b"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(Files::MakeAbsolute(path), expected) << path;
}

TEST(FilesTest, ErrorTexts)
{
    EXPECT_EQ(Files::GetErrorText(2), "No such file or directory");
    // A number the system does not know gives an empty text.
    EXPECT_EQ(Files::GetErrorText(123456), "");
}

TEST(UserFoldersTest, FollowUserDirsAndDefaultUnderHome)
{
    TempDir dir;
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied now, because the setenv below may invalidate the pointer; afterwards oldConfig only
    // tells set from unset.
    std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    // Unlike the documents folder, the desktop is answered without having to exist.
    EXPECT_EQ(Host::GetDesktopFolder(), dir / "Desktop");
    // The documents folder is one that exists: the home folder serves when there is none.
    EXPECT_EQ(Host::GetDocumentsFolder(), dir.Path());
    std::filesystem::create_directories(dir / "Documents");
    EXPECT_EQ(Host::GetDocumentsFolder(), dir / "Documents");

    std::filesystem::create_directories(dir / "config");
    // $HOME stands for the TempDir here, and the slash after Papers is dropped from the answer.
    Write(dir / "config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                         "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n");
    EXPECT_EQ(Host::GetDesktopFolder(), dir / "Bureau");
    EXPECT_EQ(Host::GetDocumentsFolder(), dir / "Documents") << "Papers is not there";
    std::filesystem::create_directories(dir / "Papers");
    EXPECT_EQ(Host::GetDocumentsFolder(), dir / "Papers");
    std::filesystem::remove(dir / "Papers");
    std::filesystem::remove(dir / "Documents");
    // Neither Papers nor the default Documents is left, so the answer falls back to the home
    // folder.
    EXPECT_EQ(Host::GetDocumentsFolder(), dir.Path());

    // Values that name no folder leave the one before them (or the default) in force: a zero byte
    // (found by fuzzing) and a variable that only begins with HOME.
    const char kOdd[] = "XDG_DESKTOP_DIR=\"/data/desk\"\n"
                        "XDG_DESKTOP_DIR=\"/data/a\0b\"\n"
                        "XDG_DOCUMENTS_DIR=\"$HOMEWORK/docs\"\n";
    // The explicit length keeps the text after the embedded zero byte; the 1 taken off is the
    // literal's own terminator.
    Write(dir / "config/user-dirs.dirs", std::string(kOdd, sizeof kOdd - 1));
    // Both folders exist, so that the answer tells the default from HOME read into HOMEWORK.
    std::filesystem::create_directories(dir / "Documents");
    // What $HOMEWORK/docs would become if HOME were replaced inside it: the TempDir's path with
    // WORK/docs appended.
    std::string misread = dir.Path() + "WORK/docs";
    std::filesystem::create_directories(misread);
    EXPECT_EQ(Host::GetDesktopFolder(), "/data/desk");
    EXPECT_EQ(Host::GetDocumentsFolder(), dir / "Documents");
    // This folder lies beside the TempDir, not in it, so the destructor would leave it behind.
    std::filesystem::remove_all(dir.Path() + "WORK");

    setenv("HOME", oldHome.c_str(), 1);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
