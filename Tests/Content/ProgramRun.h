// What the tests that run the built program share: its place in a program folder of the test's
// own, the start of a program as a child whose output goes to a file, and the reading of that
// file. WENDAX_ENGINE_PROGRAM names the built program.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace Testing
{
// The built program (linked) and the key it deciphers its content with, in the folder.
inline void LinkProgram(const std::filesystem::path& folder)
{
    const std::filesystem::path runtime = std::filesystem::path(WENDAX_ENGINE_PROGRAM).parent_path();
    std::filesystem::create_symlink(WENDAX_ENGINE_PROGRAM, folder / "WendaxEngine");
    std::filesystem::copy_file(runtime / "yt.eoo", folder / "yt.eoo");
}

// Starts the program with the words (the first being its name) and exactly the environment
// given, in the working folder when one is given, after the file actions have set up its
// standard streams. The child's id, or -1 when it could not be started.
inline pid_t SpawnWithActions(const std::string& program, std::vector<std::string> words,
                              std::vector<std::string> environment, posix_spawn_file_actions_t& actions,
                              const std::string& folder)
{
    auto pointers = [](std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    };
    std::vector<char*> argv = pointers(words);
    std::vector<char*> envp = pointers(environment);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// As SpawnWithActions, standard output and error going to the output file (made anew).
inline pid_t SpawnWithOutput(const std::string& program, std::vector<std::string> words,
                             std::vector<std::string> environment, const std::string& output,
                             const std::string& folder = "")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    return SpawnWithActions(program, std::move(words), std::move(environment), actions, folder);
}

// As SpawnWithActions, standard output and error going into a pipe whose read end the caller
// gets (-1 when none could be made).
inline pid_t SpawnIntoPipe(const std::string& program, std::vector<std::string> words,
                           std::vector<std::string> environment, int& readEnd, const std::string& folder = "")
{
    int ends[2];
    readEnd = -1;
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    pid_t pid = SpawnWithActions(program, std::move(words), std::move(environment), actions, folder);
    close(ends[1]);
    if (pid < 0)
        close(ends[0]);
    else
        readEnd = ends[0];
    return pid;
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
} // namespace Testing
