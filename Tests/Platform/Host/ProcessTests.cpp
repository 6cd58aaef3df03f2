// Starting programs with argument lists, the addresses handed to the desktop, and the
// process's own command line.
#include "Platform/Host/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace
{
TEST(Process, ProgramsRunWithTheirArgumentsAndReportTheirEnd)
{
    int code = -5;
    EXPECT_TRUE(Host::RunProgram("/bin/sh", {"-c", "exit 3"}, &code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(Host::RunProgram("/bin/true", {}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Host::RunProgram("/no/such/program", {"x"}, &code));
    EXPECT_FALSE(Host::RunProgram("true", {}, &code)) << "no search of the path";
}

// The engine blocks SIGTERM and SIGINT in every thread for its watcher; a program it starts would
// inherit the block across exec and could then not be asked to end.
TEST(Process, ProgramsStartWithTheEndSignalsOpen)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &ending, &before), 0);
    // Exit 0 when the process blocks no signal at all.
    const std::vector<std::string> nothingBlocked = {"-q", "^SigBlk:[[:space:]]*0*$", "/proc/self/status"};
    int code = -5;
    EXPECT_TRUE(Host::RunProgram("/bin/grep", nothingBlocked, &code));
    EXPECT_EQ(code, 0) << "RunProgram";
    std::string error;
    int started = Host::StartProgram("grep", nothingBlocked, error);
    int status = -1;
    EXPECT_GT(started, 0) << error;
    if (started > 0)
    {
        EXPECT_EQ(waitpid(started, &status, 0), started);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "StartProgram";
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(Process, OnlyWebAndFileAddressesAreOpenable)
{
    for (const char* address : {"http://a", "HTTP://a", "https://a/b?c", "file:///tmp/x", "File://x"})
        EXPECT_TRUE(Host::IsOpenableAddress(address)) << address;
    for (const char* address :
         {"", "http:", "ftp://a", "javascript:x", "-h", "/etc/passwd", " http://a", "mailto:a"})
        EXPECT_FALSE(Host::IsOpenableAddress(address)) << address;
}

std::vector<std::vector<std::string>> ourSpawned;

// Reads every word the spawn would have read, as the spawned program would: a vector pointing
// into storage already freed is caught here by the address sanitizer.
void RecordSpawn(char* const* arguments)
{
    std::vector<std::string> words;
    for (char* const* word = arguments; *word; ++word)
        words.emplace_back(*word);
    ourSpawned.push_back(words);
}

// Short addresses fit inside a string's own storage, long ones live on the heap; both must
// reach the spawn whole, byte for byte.
TEST(Process, OpenedAddressesReachTheSpawnWhole)
{
    const std::string addresses[] = {"http://a", "https://example.org",
                                     "https://example.org/" + std::string(300, 'p') +
                                         "?q=" + std::string(5000, 'v'),
                                     "file:///tmp/a%20b.html"};
    ourSpawned.clear();
    Host::SetSpawnObserver(&RecordSpawn);
    for (const std::string& address : addresses)
        EXPECT_TRUE(Host::OpenAddress(address)) << address;
    EXPECT_FALSE(Host::OpenAddress("ftp://example.org"));
    Host::SetSpawnObserver(nullptr);
    ASSERT_EQ(ourSpawned.size(), std::size(addresses));
    for (std::size_t i = 0; i < ourSpawned.size(); i++)
        EXPECT_EQ(ourSpawned[i], (std::vector<std::string>{"xdg-open", addresses[i]}));
    // Tests run as CI runs: nobody is there to see a browser.
    EXPECT_FALSE(Host::OpenAddress("https://example.org"));
}

TEST(Process, ProgramArgumentsMadeOnTheFlyReachTheSpawnWhole)
{
    ourSpawned.clear();
    Host::SetSpawnObserver(&RecordSpawn);
    int code = -5;
    EXPECT_TRUE(Host::RunProgram(std::string("/bin/") + "echo", {std::string(4000, 'a'), "b", ""}, &code));
    Host::SetSpawnObserver(nullptr);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(ourSpawned.size(), 1u);
    EXPECT_EQ(ourSpawned[0], (std::vector<std::string>{"/bin/echo", std::string(4000, 'a'), "b", ""}));
}

TEST(Process, TheCommandLineStartsWithTheProgram)
{
    std::string line = Host::GetCommandLine();
    EXPECT_NE(line.find("PlatformHostTests"), std::string::npos) << line;
}
} // namespace
