// Places below a folder, opened without following links, by openat2 and by the walk that stands
// in for it on kernels without one.
#include "Platform/Files/Beneath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
class BeneathDir
{
public:
    BeneathDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wendax-beneath-XXXXXX").string();
        myPath = std::filesystem::canonical(mkdtemp(pattern.data())).string();
    }
    ~BeneathDir() { std::filesystem::remove_all(myPath); }
    std::string operator/(const std::string& name) const { return myPath + "/" + name; }

private:
    std::string myPath;
};

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ReadAndClose(Files::Handle handle)
{
    std::string text(256, '\0');
    std::int64_t got = Files::Read(handle, text.data(), static_cast<std::int64_t>(text.size()));
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    Files::Close(handle);
    return text;
}

// Each test runs once through openat2 and once through the walk.
class BeneathTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        Files::SetWalkWithoutOpenat2ForTesting(GetParam());
        std::filesystem::create_directories(myDir / "root/sub");
        std::filesystem::create_directories(myDir / "outside");
        WriteFile(myDir / "root/sub/inside.txt", "inside");
        WriteFile(myDir / "outside/secret.txt", "secret");
        // A link in the root that leads out of it, and one that stays inside.
        std::filesystem::create_directory_symlink(myDir / "outside", myDir / "root/out");
        std::filesystem::create_directory_symlink("sub", myDir / "root/in");
        std::filesystem::create_symlink(myDir / "outside/secret.txt", myDir / "root/secret.txt");
        myRoot = myDir / "root";
    }
    void TearDown() override { Files::SetWalkWithoutOpenat2ForTesting(false); }

    Files::Beneath At(const std::string& rest) const { return {myRoot, rest}; }
    bool OutsideUntouched() const
    {
        return std::distance(std::filesystem::directory_iterator(myDir / "outside"),
                             std::filesystem::directory_iterator()) == 1 &&
               Read(myDir / "outside/secret.txt") == "secret";
    }

    BeneathDir myDir;
    std::string myRoot;
};
} // namespace

TEST_P(BeneathTest, PlacesWithoutLinksOpenAsPaths)
{
    EXPECT_EQ(ReadAndClose(Files::Open(At("sub/inside.txt"), Files::Access::Read)), "inside");
    EXPECT_EQ(At("sub/inside.txt").GetFull(), myDir / "root/sub/inside.txt");
    EXPECT_EQ(Files::GetInfo(At("sub/inside.txt")).mySize, 6);
    EXPECT_TRUE(Files::GetInfo(At("")).myIsDirectory);
    EXPECT_EQ(Files::Open(At("sub"), Files::Access::Read), Files::kInvalidHandle);

    Files::Handle made = Files::Open(At("sub/new.txt"), Files::Access::Write);
    ASSERT_NE(made, Files::kInvalidHandle);
    EXPECT_EQ(Files::Write(made, "new", 3), 3);
    Files::Close(made);
    EXPECT_EQ(Read(myDir / "root/sub/new.txt"), "new");

    EXPECT_TRUE(Files::MakeDirectory(At("sub/folder")));
    std::vector<Files::Entry> entries;
    ASSERT_TRUE(Files::ListDirectory(At("sub"), entries));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_TRUE(Files::RemoveDirectory(At("sub/folder")));
    EXPECT_FALSE(Files::RemoveFile(At("sub")));
    EXPECT_TRUE(Files::RemoveFile(At("sub/new.txt")));
    EXPECT_FALSE(std::filesystem::exists(myDir / "root/sub/new.txt"));

    Files::Replacement replacement;
    ASSERT_TRUE(Files::BeginReplacement(At("sub/inside.txt"), replacement));
    EXPECT_EQ(Files::Write(replacement.myHandle, "replaced", 8), 8);
    ASSERT_TRUE(Files::CommitReplacement(replacement));
    EXPECT_EQ(Read(myDir / "root/sub/inside.txt"), "replaced");
    EXPECT_FALSE(Files::BeginReplacement(At(""), replacement)) << "the folder itself is no target";
}

// No operation follows a link on the way, whether it leads out of the root or stays inside: the
// place was found with every link resolved, so a link there now was swapped in since.
TEST_P(BeneathTest, NoOperationFollowsALink)
{
    for (const char* rest : {"out/secret.txt", "in/inside.txt", "out/new.txt", "secret.txt"})
    {
        SCOPED_TRACE(rest);
        errno = 0;
        EXPECT_EQ(Files::Open(At(rest), Files::Access::Read), Files::kInvalidHandle);
        EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR || errno == EXDEV) << errno;
        EXPECT_EQ(Files::Open(At(rest), Files::Access::Write), Files::kInvalidHandle);
        EXPECT_EQ(Files::Open(At(rest), Files::Access::ReadWriteCreate), Files::kInvalidHandle);
        EXPECT_FALSE(Files::GetInfo(At(rest)).myExists);
        bool linkOnTheWay = std::string(rest).find('/') != std::string::npos;
        Files::Replacement replacement;
        EXPECT_EQ(Files::BeginReplacement(At(rest), replacement), !linkOnTheWay);
        Files::AbandonReplacement(replacement);
    }
    std::vector<Files::Entry> entries;
    EXPECT_FALSE(Files::ListDirectory(At("out"), entries));
    EXPECT_FALSE(Files::MakeDirectory(At("out/made")));
    EXPECT_FALSE(Files::RemoveFile(At("out/secret.txt")));
    EXPECT_FALSE(Files::RemoveDirectory(At("out")));
    EXPECT_TRUE(OutsideUntouched());

    // A link that a place ends in is removed itself, and a replacement takes its name.
    Files::Replacement replacement;
    ASSERT_TRUE(Files::BeginReplacement(At("secret.txt"), replacement));
    ASSERT_TRUE(Files::CommitReplacement(replacement));
    EXPECT_FALSE(std::filesystem::is_symlink(myDir / "root/secret.txt"));
    EXPECT_TRUE(Files::RemoveFile(At("out")));
    EXPECT_TRUE(OutsideUntouched());

    // The folder of a place is opened without links as well.
    std::filesystem::create_directory_symlink(myDir / "root", myDir / "alias");
    EXPECT_EQ(Files::Open(Files::Beneath{myDir / "alias", "sub/inside.txt"}, Files::Access::Read),
              Files::kInvalidHandle);
}

TEST_P(BeneathTest, NamesThatLeaveTheFolderAreRefused)
{
    for (const char* rest : {"../outside/secret.txt", "sub/../../outside/secret.txt", "/etc/passwd",
                             "sub//inside.txt", "./sub/inside.txt"})
    {
        SCOPED_TRACE(rest);
        EXPECT_EQ(Files::Open(At(rest), Files::Access::Read), Files::kInvalidHandle);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(Files::Open(Files::Beneath{"relative", "x"}, Files::Access::Read), Files::kInvalidHandle);
}

// A refused file is refused by whatever name reaches it, before a write could empty it.
TEST_P(BeneathTest, RefusedFilesAreRefusedByEveryName)
{
    std::filesystem::create_hard_link(myDir / "root/sub/inside.txt", myDir / "root/twin.txt");
    Files::FileId refused;
    ASSERT_TRUE(Files::GetFileId(myDir / "root/sub/inside.txt", refused));
    for (Files::Access access : {Files::Access::Read, Files::Access::Write, Files::Access::ReadWriteCreate})
    {
        errno = 0;
        EXPECT_EQ(Files::Open(At("twin.txt"), access, {refused}), Files::kInvalidHandle);
        EXPECT_EQ(errno, EACCES);
    }
    Files::Replacement replacement;
    EXPECT_FALSE(Files::BeginReplacement(At("twin.txt"), replacement, {refused}));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Read(myDir / "root/sub/inside.txt"), "inside");
    EXPECT_EQ(ReadAndClose(Files::Open(At("sub/inside.txt"), Files::Access::Read, {Files::FileId{}})),
              "inside");
}

// Once begun, a replacement stays in its folder: the folder swapped for a link to another one
// before the commit still gets the file, and the other folder nothing.
TEST_P(BeneathTest, AReplacementStaysInTheFolderWhereItBegan)
{
    Files::Replacement replacement;
    ASSERT_TRUE(Files::BeginReplacement(At("sub/saved.txt"), replacement));
    EXPECT_EQ(Files::Write(replacement.myHandle, "saved", 5), 5);
    std::filesystem::rename(myDir / "root/sub", myDir / "root/moved");
    std::filesystem::create_directory_symlink(myDir / "outside", myDir / "root/sub");
    ASSERT_TRUE(Files::CommitReplacement(replacement));
    EXPECT_EQ(Read(myDir / "root/moved/saved.txt"), "saved");
    EXPECT_TRUE(OutsideUntouched());

    ASSERT_TRUE(Files::BeginReplacement(At("moved/other.txt"), replacement));
    Files::AbandonReplacement(replacement);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(myDir / "root/moved"),
                            std::filesystem::directory_iterator()),
              2);
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, BeneathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("Walk") : std::string("Openat2"); });
