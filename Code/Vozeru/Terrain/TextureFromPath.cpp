/*
 * Splits a file path into folder, name and extension, and reads the texture through the kit by
 * pointing its image folder at the path's folder for that one read.
 */
#include "Vozeru/Terrain/TextureFromPath.h"

#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"

TexturePathParts SplitTexturePath(const std::string& path)
{
    TexturePathParts parts;
    std::string::size_type separator = path.rfind('\\');
    if (separator == std::string::npos)
        separator = path.rfind('/');
    std::string::size_type dot = path.rfind('.');
    std::string::size_type nameStart = 0;
    if (separator != std::string::npos)
    {
        parts.folder = path.substr(0, separator) + "/";
        nameStart = separator + 1;
        // A dot in a folder's name starts no extension: in "maps.v2\rock" the dot at 4 lies before
        // the separator at 7, so the name is "rock" and the extension empty.
        if (dot != std::string::npos && dot < separator)
            dot = std::string::npos;
    }
    if (dot == std::string::npos)
        parts.name = path.substr(nameStart);
    else
    {
        parts.name = path.substr(nameStart, dot - nameStart);
        parts.extension = path.substr(dot + 1);
    }
    return parts;
}

RenderKit::Texture* ReadTextureFromPath(const std::string& path, bool)
{
    TexturePathParts parts = SplitTexturePath(path);
    // A path such as "textures\" names no file; the kit's folder is left untouched.
    if (parts.name.empty())
        return nullptr;
    // By name alone: the kit tries each image format it reads.
    const std::string savedPath = RenderKit::ImageGetPath();
    RenderKit::ImageSetPath(parts.folder);
    RenderKit::Texture* texture = RenderKit::TextureRead(parts.name, "");
    RenderKit::ImageSetPath(savedPath);
    return texture;
}
