// Stages a small content folder into a folder whose list of what the last staging wrote is the
// fuzzed input. The list is a file anyone may edit or damage: whatever it holds, the staging ends
// with the content in place or with the engine's Exception, and removes nothing outside the
// staged folder. The first byte picks whether the list begins with the key line of the key in
// use (so that the names that follow are read as the key's own) or is taken as it comes.
#include "../ScratchFolder.h"
#include "Core/File/ContentStage.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
fs::path ourRoot;
std::string ourKeyLine;

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Files beside the staged folder and above it, which no list may reach.
const char* const kOutside[] = {"outside.txt", "Staged-sibling/kept.txt", "Deep/Deeper/kept.txt"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourRoot = FuzzScratch::MakeFolder("staging");
    GenerateKeyPair(512, (ourRoot / "yt.eoo").string(), (ourRoot / "yt.pub").string());
    Write(ourRoot / "Source/a.txt", "plain");
    Write(ourRoot / "Source/Sub/b.ssx", "x = 1\n");
    // The key line of a staging with this key, taken from a staging of nothing.
    fs::create_directories(ourRoot / "Empty");
    StageContent((ourRoot / "Empty").string(), (ourRoot / "First").string(), (ourRoot / "yt.pub").string(),
                 nullptr);
    std::string list = Read(ourRoot / "First" / kStagedListName);
    ourKeyLine = list.substr(0, list.find('\n') + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const fs::path staged = ourRoot / "Deep/Staged";
    fs::remove_all(staged);
    for (const char* name : kOutside)
        Write(ourRoot / name, name);
    std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        list = ourKeyLine + list;
    Write(staged / kStagedListName, list);
    Write(staged / "old.txt", "staged before");
    try
    {
        StageContent((ourRoot / "Source").string(), staged.string(), (ourRoot / "yt.pub").string(), nullptr);
        if (Read(staged / "a.txt") != "plain" || !fs::exists(staged / "Sub/b.ssx"))
        {
            std::fprintf(stderr, "the staging ended without the content in place\n");
            std::abort();
        }
    }
    catch (const Exception&)
    {
    }
    for (const char* name : kOutside)
    {
        if (Read(ourRoot / name) != name)
        {
            std::fprintf(stderr, "the list reached %s outside the staged folder\n", name);
            std::abort();
        }
    }
    return 0;
}
