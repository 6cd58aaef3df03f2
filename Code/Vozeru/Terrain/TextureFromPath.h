// Reading a texture from a file path through the rendering kit, which itself finds textures by
// base name in its current image folder.
#pragma once

#include <string>

namespace RenderKit
{
struct Texture;
}

struct TexturePathParts
{
    std::string folder; // with its trailing "/", or empty
    std::string name;   // without folder and extension
    std::string extension;
};

// The separator is the last backslash, or else the last slash; the extension starts at the last
// dot after it. "textures\rock.png" gives "textures/", "rock" and "png".
TexturePathParts SplitTexturePath(const std::string& path);

// The texture, or null when the kit reads none: the kit's image folder is set to the path's
// folder for the read and restored after it, and the texture is read by its name alone, in every
// image format the kit reads. Textures are always mipmapped by the kit, so mipmaps asks for
// nothing more.
RenderKit::Texture* ReadTextureFromPath(const std::string& path, bool mipmaps);
