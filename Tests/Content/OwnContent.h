// The built program run as a user runs it, on a program folder of the test's own: the program
// (linked), its key, the build's agent classes or classes the test writes, and boot scripts the
// test writes (scripts and classes enciphered with the build's public key). The user's folders lie
// inside the test's folder too. The program is started as a child whose id the test holds, so that
// it can be signalled and waited for; its output goes to a file, or into a pipe that the test may
// leave unread.
#pragma once

#include "ProgramRun.h"
#include "Support/ContentTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace Testing
{
class OwnContent
{
public:
    // With ownClasses the program has only the classes that WriteClass writes.
    explicit OwnContent(const std::string& label, bool ownClasses = false) : myTree(label)
    {
        std::filesystem::path runtime = std::filesystem::path(WENDAX_ENGINE_PROGRAM).parent_path();
        LinkProgram(myTree.GetFolder());
        if (!ownClasses)
            std::filesystem::create_directory_symlink(runtime / "Agents", myTree.GetFolder() / "Agents");
        else
            for (const char* kind : {"Agents/Governor", "Agents/World"})
                std::filesystem::create_directories(myTree.GetFolder() / kind);
    }

    ~OwnContent()
    {
        if (myChild > 0)
        {
            kill(myChild, SIGKILL);
            waitpid(myChild, nullptr, 0);
        }
        if (myPipe >= 0)
            close(myPipe);
    }

    OwnContent(const OwnContent&) = delete;
    OwnContent& operator=(const OwnContent&) = delete;

    void WriteBootScript(const std::string& name, const std::string& text)
    {
        myTree.WriteEnciphered("Scripts/Boot/" + name + ".ssx", text, WENDAX_PUBLIC_KEY_FILE);
    }
    // A class file, by its path in the program's folder ("Agents/World/Hall/Bell.sax").
    void WriteClass(const std::string& relative, const std::string& text)
    {
        myTree.WriteEnciphered(relative, text, WENDAX_PUBLIC_KEY_FILE);
    }
    void WritePlain(const std::string& relative, const std::string& bytes)
    {
        myTree.WritePlain(relative, bytes);
    }
    std::string Path(const std::string& relative) const { return myTree.Path(relative); }
    // HOME as the program defines it for the user folders of this test.
    std::string Home() const { return Path("data/Tarvolin/Home"); }

    // Starts the program with "-init <boot>" and the other arguments; without a display unless
    // one is given, and as nobody's session (CI set) unless asked to show dialogs.
    void Start(const std::string& boot, std::vector<std::string> arguments = {},
               const std::string& display = "", bool dialogs = false)
    {
        myChild = SpawnWithOutput(Path("WendaxEngine"), Words(boot, arguments), Environment(display, dialogs),
                                  Path("output.txt"), myTree.GetFolder().string());
        ASSERT_GT(myChild, 0);
    }

    // Starts the program as Start does, headless, with its address space limited to the bytes
    // (setrlimit in the child, before the program is loaded).
    void StartWithMemoryLimit(const std::string& boot, rlim_t bytes)
    {
        std::vector<std::string> words = Words(boot, {});
        std::vector<std::string> environment = Environment("", false);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string program = Path("WendaxEngine");
        const std::string output = Path("output.txt");
        const std::string folder = myTree.GetFolder().string();
        // Between fork and exec only calls a signal handler may make.
        myChild = fork();
        if (myChild == 0)
        {
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            rlimit limit{bytes, bytes};
            if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(folder.c_str()) != 0 ||
                setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(125);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(126);
        }
        ASSERT_GT(myChild, 0);
    }

    // Starts the program as Start does, its output going into a pipe that the test reads only
    // when it asks to.
    void StartIntoPipe(const std::string& boot)
    {
        myChild = SpawnIntoPipe(Path("WendaxEngine"), Words(boot, {}), Environment("", false), myPipe,
                                myTree.GetFolder().string());
        ASSERT_GT(myChild, 0);
    }

    // Reads the pipe until what came holds the text; false when the program ended first.
    bool ReadPipeUntil(const std::string& text)
    {
        char buffer[4096];
        while (myPiped.find(text) == std::string::npos)
        {
            ssize_t got = read(myPipe, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            myPiped.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // Waits, reading nothing, until the program has filled the pipe and waits in a write to it:
    // the pipe holds all but less than a page, and no more comes. False when the program ended
    // first or the time ran out.
    bool WaitForFullPipe(int seconds = 60)
    {
        const int kPage = 4096;
        const int kStillReads = 5;
        int capacity = fcntl(myPipe, F_GETPIPE_SZ);
        int last = -1;
        int still = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            int waiting = 0;
            if (ioctl(myPipe, FIONREAD, &waiting) != 0)
                return false;
            still = waiting == last ? still + 1 : 0;
            last = waiting;
            if (waiting > capacity - kPage && still >= kStillReads)
                return true;
            if (waitpid(myChild, &myStatus, WNOHANG) == myChild)
            {
                myChild = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string Output() const { return ReadWholeFile(Path("output.txt")); }

    // Waits until the output holds the text; false when the program ended first or the time ran out.
    bool WaitForOutput(const std::string& text, int seconds = 60)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Output().find(text) != std::string::npos)
                return true;
            if (waitpid(myChild, &myStatus, WNOHANG) == myChild)
            {
                myChild = -1;
                return Output().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Sends the signal and waits for the end; the seconds it took, or a negative number when the
    // program did not end within the patience.
    double SignalAndWait(int signal, int patienceSeconds = 30)
    {
        auto sent = std::chrono::steady_clock::now();
        kill(myChild, signal);
        return WaitForEnd(sent, patienceSeconds);
    }

    double WaitForEnd(int patienceSeconds = 120)
    {
        return WaitForEnd(std::chrono::steady_clock::now(), patienceSeconds);
    }

    // The names and ids of the program's threads that do not block the signal: those the system may
    // interrupt with it. Empty while the program has ended or no thread lets it through. A thread
    // that waits for the signal (sigwaitinfo) shows it unblocked while it waits.
    std::vector<std::string> ThreadsOpenTo(int signal) const
    {
        std::vector<std::string> open;
        std::error_code gone;
        std::filesystem::path tasks = "/proc/" + std::to_string(myChild) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, gone))
        {
            std::string status = ReadWholeFile((task.path() / "status").string());
            std::size_t at = status.find("\nSigBlk:");
            if (at == std::string::npos)
                continue;
            unsigned long long blocked = std::strtoull(status.c_str() + at + 8, nullptr, 16);
            if ((blocked & (1ULL << (signal - 1))) == 0)
            {
                std::string name = ReadWholeFile((task.path() / "comm").string());
                open.push_back(name.substr(0, name.find('\n')) + " (" + task.path().filename().string() +
                               ")");
            }
        }
        return open;
    }

    // The program's own child processes, of all its threads; empty once it has ended.
    std::vector<pid_t> Children() const
    {
        std::vector<pid_t> children;
        std::error_code gone;
        std::filesystem::path tasks = "/proc/" + std::to_string(myChild) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, gone))
        {
            std::istringstream ids(ReadWholeFile((task.path() / "children").string()));
            for (pid_t id = 0; ids >> id;)
                children.push_back(id);
        }
        return children;
    }

    // The wait status of the ended program.
    int GetStatus() const { return myStatus; }
    int GetExitCode() const { return WIFEXITED(myStatus) ? WEXITSTATUS(myStatus) : -1; }

private:
    double WaitForEnd(std::chrono::steady_clock::time_point from, int patienceSeconds)
    {
        auto end = from + std::chrono::seconds(patienceSeconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (waitpid(myChild, &myStatus, WNOHANG) == myChild)
            {
                myChild = -1;
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1.0;
    }

    std::vector<std::string> Words(const std::string& boot, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> words = {"WendaxEngine", "-init", boot};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    std::vector<std::string> Environment(const std::string& display, bool dialogs) const
    {
        std::string folder = myTree.GetFolder().string();
        std::vector<std::string> variables = {"HOME=" + folder, "XDG_DATA_HOME=" + folder + "/data",
                                              "XDG_CONFIG_HOME=" + folder + "/config", "PATH=/usr/bin:/bin"};
        if (!dialogs)
            variables.push_back("CI=1");
        if (display.empty())
            variables.push_back("SDL_VIDEODRIVER=offscreen");
        else
        {
            // X11 itself, not a Wayland compositor that is not there.
            variables.push_back("DISPLAY=" + display);
            variables.push_back("SDL_VIDEODRIVER=x11");
            variables.push_back("XDG_RUNTIME_DIR=" + folder);
        }
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LIBGL_ALWAYS_SOFTWARE"})
            if (const char* value = std::getenv(name))
                variables.push_back(std::string(name) + "=" + value);
        return variables;
    }

    ContentTree myTree;
    pid_t myChild = -1;
    int myStatus = 0;
    int myPipe = -1;
    std::string myPiped;
};
} // namespace Testing
