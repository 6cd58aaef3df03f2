/*
 * Lays out a program folder in the temp directory, makes it the process's working directory and
 * creates the Governor singleton there. The old instance and the file system and script loader
 * state are dropped first, and a counter records each start that completes.
 */
#include "BenchGovernor.h"

#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/ScriptLoader.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
int ourStarts = 0;

void WriteFile(const std::filesystem::path& path, const BenchFile& file)
{
    // Loaded on the first call and kept for later starts.
    static std::unique_ptr<EncryptionKey> ourKey = LoadEncryptionKey(WENDAX_BENCH_PUBLIC_KEY_FILE);
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is flushed before the
    // governor starts.
    std::ofstream(path, std::ios::binary) << (file.enciphered ? ourKey->EncryptBuffer(file.text) : file.text);
}
} // namespace

Governor& StartBenchGovernor(const std::string& boot, const std::vector<BenchFile>& files)
{
    Governor::DestroyInstance();
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();

    // The clock count keeps folder names apart between starts; copy_file below throws if its
    // target already exists.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("wendax-crust-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder / "User");
    std::filesystem::copy_file(WENDAX_BENCH_KEY_FILE, folder / "yt.eoo");
    for (const BenchFile& file : files)
        WriteFile(folder / file.path, file);
    std::filesystem::current_path(folder);
    setenv("HOME", (folder / "User").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "User/AppData").c_str(), 1);
    setenv("CI", "1", 1);

    // Keeps the real stderr so that it can be put back once the instance is up.
    int savedError = dup(2);
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 2);
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    // Set before Instance() creates the governor; boot "bench" gives "-init bench".
    Governor::ourCommandLine = "-init " + boot;
    Governor& governor = Governor::Instance();
    dup2(savedError, 2);
    close(nowhere);
    close(savedError);
    ourStarts++;
    return governor;
}

int GetBenchGovernorStarts()
{
    return ourStarts;
}
