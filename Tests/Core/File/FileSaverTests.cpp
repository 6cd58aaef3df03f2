/*
 * Checks that a save replaces its target completely or not at all. The first test takes one file
 * through a committed save, an abandoned one, a save through a symbolic link and two that fail at
 * once. The second runs plain, compressing and decompressing saves on a disk that fills up, and
 * expects the earlier content to survive with nothing left beside it.
 */
#include "Core/File/FileSaver.h"
#include "Core/File/Zip.h"
#include "TestSupport.h"

#include "Support/FullDisk.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using Testing::FullDisk;
using Testing::MessageOf;

namespace
{
// Big makes four times this room, 262144 bytes, so saving it must fail, while kOld with its 12012
// bytes fits.
constexpr std::size_t kRoom = 64 * 1024;
const std::string kOld = std::string(12000, 'o') + "the old file";

std::string Big(char fill)
{
    return std::string(4 * kRoom, fill);
}
} // namespace

TEST(FileSaverTest, ReplacesTheTargetOnlyOnCommit)
{
    FileTest::TempDir dir;
    std::string path = dir / "a.txt";
    FileTest::WriteFile(path, kOld);
    // chmod is not subject to the umask, so the mode compared below is exact wherever the test
    // runs.
    chmod(path.c_str(), 0640);
    {
        FileSaver saver(path);
        saver.GetStream() << "new";
        EXPECT_EQ(FileTest::ReadFile(path), kOld) << "nothing shows before the commit";
        saver.Commit();
    }
    EXPECT_EQ(FileTest::ReadFile(path), "new");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the old file's permissions carry over";

    {
        // Destroyed without Commit, so its text must be dropped and the target must keep "new".
        FileSaver abandoned(path);
        abandoned.GetStream() << "never";
    }
    EXPECT_EQ(FileTest::ReadFile(path), "new");

    // A save through a link replaces what the link leads to, not the link.
    std::filesystem::create_symlink(path, dir / "link");
    SaveWholeFile(dir / "link", "through");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(FileTest::ReadFile(path), "through");
    // Two entries are expected, a.txt and the link; a forgotten temporary file would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
        << "no temporary file stays";

    EXPECT_EQ(MessageOf([&] { FileSaver(dir / "missing/x"); }),
              "Unable to save file '" + (dir / "missing/x") + "': No such file or directory");
    EXPECT_EQ(MessageOf([&] { FileSaver(dir.Path()); }),
              "Unable to save file '" + dir.Path() + "': Is a directory");
}

// Every file saver of this library on a disk that fills up: the old file stays byte for byte
// and the failure names the file and the system's reason.
TEST(FileSaverTest, AFullDiskLeavesTheOldFileWhole)
{
    FullDisk disk(kRoom);
    std::string source = (std::filesystem::temp_directory_path() / "wendax-full-source").string();
    // Incompressible bytes, so that the gzip file outgrows the room too.
    std::string noise;
    // The fixed start gives the same bytes on each run. The unsigned product wraps, and the top
    // byte is used because the low bits of such a generator soon repeat.
    unsigned state = 1;
    for (std::size_t i = 0; i < 4 * kRoom; i++)
        noise += static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    FullDisk::Write(source, noise);
    std::string gzip = source + ".gz";
    Zip::Compress(source, gzip, 6);

    struct Case
    {
        const char* myName;
        std::function<void(const std::string&)> mySave;
        const char* myMessageStart;
    };
    const Case cases[] = {
        {"stream", [](const std::string& path) { SaveWholeFile(path, Big('n')); }, "Error writing to file '"},
        {"gzip", [&](const std::string& path) { Zip::Compress(source, path, 1); }, "Error writing to file '"},
        {"gunzip", [&](const std::string& path) { Zip::Decompress(gzip, path); }, "Error writing to file '"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myName);
        std::string path = disk.Path(test.myName);
        FullDisk::Write(path, kOld);
        std::string message;
        // The source and its gzip file exist before this point, so only the save under test meets
        // the full disk.
        disk.Fill([&] { message = MessageOf([&] { test.mySave(path); }); });
        EXPECT_EQ(message.rfind(test.myMessageStart, 0), 0u) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // Either reason will do: room can run out as a full disk or as a limit on file size.
        EXPECT_TRUE(message.find("No space left on device") != std::string::npos ||
                    message.find("File too large") != std::string::npos)
            << message;
        EXPECT_EQ(FullDisk::Read(path), kOld);
        // Removed so that Names, after the loop, can show nothing but leftovers.
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(disk.Names().empty()) << "no temporary file stays behind";
    std::filesystem::remove(source);
    std::filesystem::remove(gzip);
}
