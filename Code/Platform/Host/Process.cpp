/*
 * Starts other programs without a shell and tells whether they still run. Each start builds an
 * ArgumentList and hands it with SpawnAttributes to posix_spawn or posix_spawnp; the starts differ
 * in who collects the ended child. RunProgram waits on the spot, StartProgram leaves it to later
 * IsProgramRunning calls, and OpenAddress notes the process in ourOpeners for CollectOpeners. An
 * observer set through SetSpawnObserver replaces the spawn in RunProgram and OpenAddress, while
 * StartProgram does not consult it.
 */
#include "Platform/Host/Process.h"

#include "Platform/Host/Host.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace Host
{
namespace
{
SpawnObserver ourSpawnObserver = nullptr;
// Openers that were not waited for; collected at the next opening so none stays a zombie.
std::vector<pid_t> ourOpeners;

// The words of a program's command and the null-ended vector of pointers into them that the
// spawn reads. The words are copies the list owns: the spawn reads them after every caller's
// temporaries are gone, so the vector may never point into storage it does not hold.
class ArgumentList
{
public:
    ArgumentList(const std::string& program, const std::vector<std::string>& arguments)
    {
        myWords.reserve(arguments.size() + 1);
        myWords.push_back(program);
        myWords.insert(myWords.end(), arguments.begin(), arguments.end());
        // Taken only once every word is in place: a later push could move the words.
        for (std::string& word : myWords)
            myVector.push_back(word.data());
        // The spawn finds the end of the vector by this null: a program with two arguments gives
        // four entries.
        myVector.push_back(nullptr);
    }
    // A copy's myVector would still point into the words of the list it was copied from.
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    const char* Program() const { return myWords.front().c_str(); }
    char* const* Vector() const { return myVector.data(); }

private:
    std::vector<std::string> myWords;
    std::vector<char*> myVector;
};

// A started program begins with SIGTERM and SIGINT open to it: the block is this program's own
// (Host::BlockTerminationSignals), and a mask is inherited across exec.
class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&myAttributes);
        sigset_t mask;
        // With a null set this only reads the calling thread's mask, so other signals blocked here
        // stay blocked in the child.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigdelset(&mask, SIGTERM);
        sigdelset(&mask, SIGINT);
        posix_spawnattr_setsigmask(&myAttributes, &mask);
        // Without this flag the spawn ignores the mask set above.
        posix_spawnattr_setflags(&myAttributes, POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&myAttributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &myAttributes; }

private:
    posix_spawnattr_t myAttributes;
};

void CollectOpeners()
{
    ourOpeners.erase(std::remove_if(ourOpeners.begin(), ourOpeners.end(),
                                    [](pid_t pid)
                                    {
                                        int status = 0;
                                        // Zero means the opener still runs and stays listed. Its
                                        // own id means it was collected just now, and -1 that it
                                        // cannot be waited for; both take it off the list.
                                        return waitpid(pid, &status, WNOHANG) != 0;
                                    }),
                     ourOpeners.end());
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
    {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}
} // namespace

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, int* exitCode)
{
    ArgumentList argv(program, arguments);
    if (ourSpawnObserver)
    {
        ourSpawnObserver(argv.Vector());
        if (exitCode)
            *exitCode = 0;
        return true;
    }
    pid_t pid = 0;
    // posix_spawn takes the program as a path and does not search PATH. The temporary
    // SpawnAttributes lives until the whole expression ends, so its pointer holds for the call.
    if (posix_spawn(&pid, argv.Program(), nullptr, SpawnAttributes().Get(), argv.Vector(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait; returning then would leave the child uncollected.
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return false;
    }
    // A program ended by a signal has no exit code: it gives -1, and the run still counts as
    // started.
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& error)
{
    ArgumentList argv(program, arguments);
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    int result = posix_spawnp(&pid, argv.Program(), nullptr, SpawnAttributes().Get(), argv.Vector(), environ);
    if (result != 0)
    {
        error = std::strerror(result);
        return 0;
    }
    return static_cast<int>(pid);
}

bool IsProgramRunning(int id)
{
    // To waitpid, 0 and negative ids mean a process group or any child, so the call below could
    // collect a child that belongs to another caller.
    if (id <= 0)
        return false;
    int status = 0;
    pid_t result;
    do
        result = waitpid(static_cast<pid_t>(id), &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    // Only 0 means still running. The call that finds the program ended also collects it; later
    // calls get -1 and answer false as well.
    return result == 0;
}

// Resolves the program to its real file, then compares that with the exe link of each numbered
// folder in /proc.
bool IsProgramFileRunning(const std::string& program)
{
    std::error_code failed;
    std::filesystem::path file = program;
    if (program.find('/') == std::string::npos)
    {
        std::string path = GetEnvironment("PATH");
        std::size_t start = 0;
        file.clear();
        while (start <= path.size() && file.empty())
        {
            std::size_t end = path.find(':', start);
            std::filesystem::path candidate =
                std::filesystem::path(path.substr(start, end == std::string::npos ? end : end - start)) /
                program;
            if (access(candidate.c_str(), X_OK) == 0)
                file = candidate;
            // One past the size ends the loop after the last entry. With "/a:/b" the starts are 0,
            // 3 and then 6, beyond the size of 5.
            start = end == std::string::npos ? path.size() + 1 : end + 1;
        }
    }
    // The exe links name the real file, so symbolic links must be resolved before comparing. A
    // name not found on PATH leaves file empty, which fails here and gives false.
    std::filesystem::path wanted = std::filesystem::canonical(file, failed);
    if (failed || wanted.empty())
        return false;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", failed))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        std::filesystem::path running = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        if (!unreadable && running == wanted)
            return true;
    }
    return false;
}

bool IsOpenableAddress(const std::string& address)
{
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
           StartsWithNoCase(address, "file://");
}

bool OpenAddress(const std::string& address)
{
    if (!IsOpenableAddress(address))
        return false;
    ArgumentList argv("xdg-open", {address});
    // The observer comes before the display check, so it also gets the vector where no display
    // exists.
    if (ourSpawnObserver)
    {
        ourSpawnObserver(argv.Vector());
        return true;
    }
    if (IsNonInteractive() || !HasDisplay())
        return false;
    CollectOpeners();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv.Program(), nullptr, SpawnAttributes().Get(), argv.Vector(), environ) != 0)
        return false;
    ourOpeners.push_back(pid);
    return true;
}

void SetSpawnObserver(SpawnObserver observer)
{
    ourSpawnObserver = observer;
}

std::string GetCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string line;
    std::size_t start = 0;
    while (start < raw.size())
    {
        // The system ends each argument with a zero byte: the words a and b c come out as a "b c".
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string word = raw.substr(start, end - start);
        if (!line.empty())
            line += ' ';
        line += word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
        start = end + 1;
    }
    return line;
}
} // namespace Host
