/*
 * Points the whole process at a throwaway content tree and clears engine state that outlives one
 * engine. The working directory and environment changes are not undone here.
 */
#include "Governor/ScratchEngine.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Random.h"
#include "Core/VM/ScriptLoader.h"

#include <cstdlib>
#include <filesystem>

namespace Testing
{
void MakeScratchHome(const ContentTree& tree, const std::string& keyFile)
{
    std::filesystem::current_path(tree.GetFolder());
    // The current folder has already changed, so a relative keyFile resolves inside the tree.
    std::filesystem::copy_file(keyFile, tree.Path("yt.eoo"));
    std::filesystem::create_directories(tree.Path("User"));
    setenv("HOME", tree.Path("User").c_str(), 1);
    setenv("XDG_DATA_HOME", tree.Path("User/AppData").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree.Path("User/Config").c_str(), 1);
}

void ResetEngineStatics()
{
    ErrorLog::SetHomeFolderSource(&FileSystem::GetHomeAliasValue);
    ErrorLog::ResetForTesting();
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    // A fixed seed repeats the same random sequence each time.
    SeedRandom(1);
}
} // namespace Testing
