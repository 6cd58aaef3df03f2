#include "Core/RWVisual/ModelClump.h"

#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/RWVisual.h"
#include "Platform/Files/Files.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/ModelFile.h"

#include <fstream>

namespace
{
std::string FindModelFile(const std::string& file)
{
    static constexpr const char* kClumpEnding = ".dff";
    const std::size_t length = std::char_traits<char>::length(kClumpEnding);
    if (Files::GetInfo(file).myExists || file.size() < length ||
        file.compare(file.size() - length, length, kClumpEnding) != 0)
        return file;
    const std::string stem = file.substr(0, file.size() - length);
    for (const char* ending : {".glb", ".gltf", ".obj"})
        if (Files::GetInfo(stem + ending).myExists)
            return stem + ending;
    return file;
}
} // namespace

RenderKit::Clump* ReadModelClump(const std::string& named)
{
    const std::string file = FindModelFile(named);
    // The textures the file names are found beside it.
    RenderKit::ImageSetPath(GetPathFolder(file));
    const std::string path = Files::NativePath(file);
    std::string error;
    RenderKit::Clump* clump = RenderKit::ClumpReadFile(path, error);
    if (!clump && std::ifstream(path, std::ios::binary))
        TraceRelease("Clump file '%s' not read: %s\n", file.c_str(), error.c_str());
    return clump;
}
