#include "Core/RWVisual/ModelClump.h"

#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/RWVisual.h"
#include "Platform/Files/Files.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/ModelFile.h"

#include <filesystem>
#include <set>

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

// A model's files as a script's own: every one, the model file and those it names, must pass the
// check of the paths scripts may read and is opened in one step at the place the check found. A
// model names its files from its own folder, and a ".." among them climbs folder by folder as
// written ("Models/../Textures/Stone.png" is "Textures/Stone.png"); one that climbs above where the
// path starts stays, and is refused with the rest of what leads out of the roots, so that a
// material library or a texture named "../../etc/passwd", or reached through a link, is never
// opened. Each refusal is traced once for the run.
class ScriptModelFiles : public RenderKit::ModelFileSource
{
public:
    explicit ScriptModelFiles(const std::string& model) : myModel(model) {}

    bool Read(const std::string& named, std::string& bytes, std::string& error) override
    {
        const std::string path = std::filesystem::path(named).lexically_normal().string();
        Files::Beneath place;
        if (!FileSystem::LocateReadPath(path, error, place))
        {
            static std::set<std::string> ourRefused;
            if (ourRefused.insert(path).second)
                TraceRelease("Model file '%s': the file '%s' is not read: %s\n", UserPathOf(myModel).c_str(),
                             UserPathsIn(named).c_str(), UserPathsIn(error).c_str());
            return false;
        }
        Files::Handle file = FileSystem::OpenFile(place, Files::Access::Read);
        if (file == Files::kInvalidHandle)
        {
            error = "it cannot be opened";
            return false;
        }
        const std::int64_t size = Files::GetSize(file);
        bool read = size >= 0 && static_cast<unsigned long long>(size) <= RenderKit::kMaxModelFileBytes;
        if (read)
        {
            bytes.resize(static_cast<std::size_t>(size));
            std::int64_t got = size == 0 ? 0 : Files::Read(file, bytes.data(), size);
            read = got >= 0;
            bytes.resize(read ? static_cast<std::size_t>(got) : 0);
        }
        Files::Close(file);
        if (!read)
            error = size > 0 && static_cast<unsigned long long>(size) > RenderKit::kMaxModelFileBytes
                        ? "it is larger than models are read"
                        : "it cannot be read";
        return read;
    }

private:
    std::string myModel;
};
} // namespace

RenderKit::Clump* ReadScriptModel(const std::string& file, std::string& error)
{
    // A visual without a model file names none: there is nothing to refuse.
    if (file.empty())
    {
        error = "No model file is named";
        return nullptr;
    }
    // The textures the file names are found beside it.
    RenderKit::ImageSetPath(GetPathFolder(file));
    ScriptModelFiles files(file);
    return RenderKit::ClumpReadFile(file, error, &files);
}

RenderKit::Clump* ReadModelClump(const std::string& named)
{
    const std::string file = FindModelFile(named);
    std::string error;
    RenderKit::Clump* clump = ReadScriptModel(file, error);
    if (!clump && Files::GetInfo(file).myExists)
        TraceRelease("Clump file '%s' not read: %s\n", UserPathOf(file).c_str(), UserPathsIn(error).c_str());
    return clump;
}
