// Reads fuzzed model files through Assimp into the kit's clumps. The first byte chooses the kind
// of file (glTF text, binary glTF, OBJ, OBJ with a material library); an OBJ's material library
// follows its text after a line "----". Textures the files name are looked up beside them.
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
#include <memory>
#include <string>

namespace
{
std::string ourFolder;

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    char pattern[] = "/tmp/wendax-fuzz-model-XXXXXX";
    ourFolder = mkdtemp(pattern);
    std::atexit([] { std::filesystem::remove_all(ourFolder); });
    RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
    RenderKit::ImageSetPath(ourFolder + "/");
    // A texture the files may name, so that the material path is taken too.
    RenderKit::Image grey;
    grey.width = grey.height = 1;
    grey.pixels = {128, 128, 128, 255};
    std::string error;
    RenderKit::WritePngImage(ourFolder + "/grey.png", grey, error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"model.gltf", "model.glb", "model.obj", "model.obj"};
    int kind = data[0] % 4;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::filesystem::remove(ourFolder + "/model.mtl");
    if (kind == 3)
    {
        std::size_t split = bytes.find("\n----\n");
        Write(ourFolder + "/model.mtl", split == std::string::npos ? std::string() : bytes.substr(split + 6));
        bytes = bytes.substr(0, split);
    }
    std::string path = ourFolder + "/" + kNames[kind];
    Write(path, bytes);
    std::string error;
    std::unique_ptr<RenderKit::Clump> clump(RenderKit::ClumpReadFile(path, error));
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
