// The kit's model files, read through Assimp: glTF 2.0 (".gltf", ".glb") and Wavefront OBJ
// (".obj" with its ".mtl"). A file's node tree becomes a frame tree, each of its meshes an
// atomic placed by its node's frame, with a material of the mesh's diffuse colour and its
// diffuse texture, read from the image path (set it to the file's folder first).
#pragma once

#include "Platform/RenderKit/Atomic.h"

#include <string>

namespace RenderKit
{
// Files above this size are refused before they are parsed.
inline constexpr unsigned long long kMaxModelFileBytes = 64ull * 1024 * 1024;

// Where a model's files are read from: the model file itself and every file it names (an OBJ's
// material library, a glTF file's buffers, the textures of the materials), each by the path the
// reader makes of it (the model's folder, or the image path, and the name as the file writes it).
// The engine holds them all to the folders that scripts may read.
class ModelFileSource
{
public:
    virtual ~ModelFileSource() = default;
    // The whole file, of at most kMaxModelFileBytes; false with the reason in error.
    virtual bool Read(const std::string& path, std::string& bytes, std::string& error) = 0;
};

// A clump whose frame is the file's root frame; null with the reason in error when the file
// cannot be read or holds no mesh. With a source every file is read through it; without one, from
// the file system as named.
Clump* ClumpReadFile(const std::string& path, std::string& error, ModelFileSource* source = nullptr);
} // namespace RenderKit
