// A folder in a writable root swapped for a link out of every root, over and over, while the
// engine's file code checks and opens paths through it: what a check let in is what is opened, so
// nothing is written, made, removed or read outside, temporary files of saves included.
#include "Core/File/BinaryFile.h"
#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

using FileTest::TempDir;

namespace
{
constexpr int kRounds = 600;
// The swapper stops when the engine's side is done; this only bounds it should that never come.
constexpr long kMaxSwaps = 100000000;

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Exchanges the two names atomically, again and again: "d" is the folder, then the link, then the
// folder again.
class Swapper
{
public:
    Swapper(const std::string& first, const std::string& second)
        : myThread(
              [this, first, second]
              {
                  for (long swaps = 0; !myDone && swaps < kMaxSwaps; swaps++)
                  {
                      renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
                      if (swaps == 0)
                      {
                          myStarted = true;
                          myStarted.notify_all();
                      }
                  }
              })
    {
        myStarted.wait(false);
    }
    ~Swapper()
    {
        myDone = true;
        myThread.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

private:
    std::atomic<bool> myStarted{false};
    std::atomic<bool> myDone{false};
    std::thread myThread;
};

class SwappedFolderTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        Files::SetWalkWithoutOpenat2ForTesting(GetParam());
        FileSystem::ResetForTesting();
        myHome = std::filesystem::canonical(myDir.Path()).string() + "/Home";
        myOutside = std::filesystem::canonical(myDir.Path()).string() + "/outside";
        std::filesystem::create_directories(myHome + "/d");
        std::filesystem::create_directories(myOutside);
        std::filesystem::create_directory_symlink(myOutside, myHome + "/swap");
        FileTest::WriteFile(myHome + "/d/note", "inside");
        FileTest::WriteFile(myOutside + "/note", "secret");
        for (int i = 0; i < kRounds; i++)
        {
            FileTest::WriteFile(myHome + "/d/victim" + std::to_string(i), "inside");
            FileTest::WriteFile(myOutside + "/victim" + std::to_string(i), "outside");
        }
        myOutsideBefore = Names(myOutside);
        FileSystem::AddValidReadPath(myHome);
        FileSystem::AddValidWritePath(myHome);
    }
    void TearDown() override
    {
        FileSystem::ResetForTesting();
        Files::SetWalkWithoutOpenat2ForTesting(false);
    }

    TempDir myDir;
    std::string myHome;
    std::string myOutside;
    std::set<std::string> myOutsideBefore;
};
} // namespace

TEST_P(SwappedFolderTest, NothingReachesOutsideThroughAFolderSwappedForALink)
{
    int saved = 0;
    int read = 0;
    {
        Swapper swapper(myHome + "/d", myHome + "/swap");
        for (int i = 0; i < kRounds; i++)
        {
            std::string n = std::to_string(i);
            std::string error;
            Files::Beneath place;
            if (FileSystem::LocateWritePath(myHome + "/d/saved" + n, error, place))
            {
                try
                {
                    SaveWholeFile(place, "saved");
                    saved++;
                }
                catch (const std::exception&)
                {
                }
            }
            if (FileSystem::LocateWritePath(myHome + "/d/made" + n, error, place))
                FileSystem::CreateDirectory(place);
            if (FileSystem::LocateWritePath(myHome + "/d/victim" + n, error, place, false))
                FileSystem::Delete(place);
            if (FileSystem::LocateReadPath(myHome + "/d/note", error, place))
            {
                try
                {
                    BinaryFile file;
                    file.Open(place, kFileModeRead);
                    char text[16] = {};
                    file.Read(text, sizeof text - 1);
                    EXPECT_STREQ(text, "inside");
                    read++;
                }
                catch (const std::exception&)
                {
                }
            }
        }
    }
    EXPECT_EQ(Names(myOutside), myOutsideBefore) << "made, saved or removed outside";
    EXPECT_EQ(FileTest::ReadFile(myOutside + "/note"), "secret");
    // Whatever the swaps let through landed inside.
    EXPECT_GT(saved, 0);
    EXPECT_GT(read, 0);
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, SwappedFolderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("Walk") : std::string("Openat2"); });
