// Reads fuzzed model files through Assimp into the kit's clumps. The first byte chooses the kind
// of file (its two low bits: glTF text, binary glTF, OBJ, OBJ with a material library) and where
// it is read from: the files handed over in memory, as the engine hands a script's files over,
// or, for a first byte of 240 and more, the file system. An OBJ's material library follows its
// text after a line "----". Textures the files name are looked up beside them.
#include "../LargeBlocks.h"
#include "../ScratchFolder.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/ModelFile.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{
std::string ourFolder;

// The model's files by the paths the reader asks for; any other is refused, as the engine
// refuses a file outside the folders scripts read.
class FilesInMemory : public RenderKit::ModelFileSource
{
public:
    bool Read(const std::string& path, std::string& bytes, std::string& error) override
    {
        auto found = myFiles.find(std::filesystem::path(path).lexically_normal().string());
        if (found == myFiles.end())
        {
            error = "it is not among the fuzzed files";
            return false;
        }
        bytes = found->second;
        return true;
    }

    std::map<std::string, std::string> myFiles;
};

FilesInMemory ourFiles;

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Offer(const std::string& path, const std::string& bytes, bool onDisk)
{
    if (onDisk)
        Write(path, bytes);
    else
        ourFiles.myFiles[path] = bytes;
}
} // namespace

// Assimp's glTF reader loses the meshes it had made when a later part of a damaged file fails; the
// library is Debian's, not ours to mend, so its own leaks are not counted.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("model");
    RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
    RenderKit::ImageSetPath(ourFolder + "/");
    // A texture the files may name, so that the material path is taken too.
    RenderKit::Image grey;
    grey.width = grey.height = 1;
    grey.pixels = {128, 128, 128, 255};
    std::string error;
    const std::string texture = ourFolder + "/grey.png";
    RenderKit::WritePngImage(texture, grey, error);
    std::ifstream stream(texture, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    ourFiles.myFiles[texture] = bytes.str();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzLargeBlocks::BeginInput();
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"model.gltf", "model.glb", "model.obj", "model.obj"};
    int kind = data[0] % 4;
    bool onDisk = data[0] >= 240;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string library = ourFolder + "/model.mtl";
    std::filesystem::remove(library);
    ourFiles.myFiles.erase(library);
    if (kind == 3)
    {
        std::size_t split = bytes.find("\n----\n");
        Offer(library, split == std::string::npos ? std::string() : bytes.substr(split + 6), onDisk);
        bytes = bytes.substr(0, split);
    }
    std::string path = ourFolder + "/" + kNames[kind];
    for (const char* name : kNames)
        ourFiles.myFiles.erase(ourFolder + "/" + name);
    Offer(path, bytes, onDisk);
    std::string error;
    std::unique_ptr<RenderKit::Clump> clump(
        RenderKit::ClumpReadFile(path, error, onDisk ? nullptr : &ourFiles));
    if (clump)
    {
        for (RenderKit::Atomic* atomic : clump->GetAtomics())
        {
            // Every triangle names vertices that the geometry has.
            const RenderKit::Geometry& geometry = *atomic->GetGeometry();
            for (const auto& triangle : geometry.myTriangles)
                for (std::uint16_t vertex : triangle.vertices)
                    if (vertex >= geometry.myPositions.size())
                        std::abort();
        }
    }
    else if (error.find(path) == std::string::npos)
        std::abort();
    return 0;
}
