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

// A clump whose frame is the file's root frame; null with the reason in error when the file
// cannot be read or holds no mesh.
Clump* ClumpReadFile(const std::string& path, std::string& error);
} // namespace RenderKit
