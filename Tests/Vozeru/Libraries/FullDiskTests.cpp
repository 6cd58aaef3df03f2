// Every script function that saves a file, on a disk that fills up: the old file stays byte for
// byte, no temporary file is left, and the script gets an error that names the file and the
// system's reason.
#include "LibrariesTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Support/FullDisk.h"

#include <filesystem>

namespace
{
constexpr std::size_t kRoom = 64 * 1024;

class FullDiskTest : public LibraryTest
{
};

TEST_F(FullDiskTest, EverySaverLeavesTheOldFileWholeAndSaysWhy)
{
    Testing::FullDisk disk(kRoom);
    FileSystem::AddValidReadPath(disk.Folder());
    FileSystem::AddValidWritePath(disk.Folder());
    GCPtr<PublicVM> vm = LibrariesVM();
    // More than the disk holds, in every form: a table of 40000 entries, its bytes as a Bin, and
    // a file of them that does not compress.
    ASSERT_TRUE(
        vm->ExecuteString("big = {} for i = 1, 40000 do big[i] = i * 1.5 end"
                          " bytes = Bin.New() for i = 1, 2000 do bytes = bytes + 'a line of the big file, "
                          "never saved whole on this disk' end"));
    std::string noise;
    unsigned state = 7;
    for (std::size_t i = 0; i < 4 * kRoom; i++)
        noise += static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    Write("read/noise.bin", noise);
    ASSERT_TRUE(vm->ExecuteString("System.Zip('read/noise.bin', 'write/noise.gz')"
                                  " System.ArchiveFile('read/noise.bin', 'write/noise.arc', '', '')"));

    struct Case
    {
        const char* myName;
        const char* myCall; // the target stands where "@" is
    };
    const Case cases[] = {
        {"table", "System.WriteTable('@', big)"},
        {"archived table", "System.WriteArchiveTable('@', 'a key', 'big', big)"},
        {"bin", "Bin.WriteFile('@', bytes)"},
        {"string", "String.WriteFile('@', Bin.ToString(bytes))"},
        {"gzip", "System.Zip('read/noise.bin', '@')"},
        {"gunzip", "System.Unzip('write/noise.gz', '@')"},
        {"archive", "System.ArchiveFile('read/noise.bin', '@', '', '')"},
        {"unarchive", "System.UnarchiveFile('write/noise.arc', '@', '')"},
    };
    const std::string old = "1 = \"the old file\"\n";
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myName);
        std::string target = disk.Path(test.myName);
        Testing::FullDisk::Write(target, old);
        std::string call = test.myCall;
        call.replace(call.find('@'), 1, target);
        bool saved = true;
        disk.Fill([&] { saved = vm->ExecuteString(call); });
        EXPECT_FALSE(saved) << "a failed save is never a success";
        EXPECT_TRUE(Reported("Error writing to file '" + target + "': No space left on device") ||
                    Reported("Error writing to file '" + target + "': File too large"))
            << AllTraces();
        EXPECT_EQ(Testing::FullDisk::Read(target), old);
        std::filesystem::remove(target);
    }
    EXPECT_TRUE(disk.Names().empty()) << "no temporary file stays behind";
}
} // namespace
