#include "Vozeru/Terrain/TextureFromPath.h"

#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"

#include <vector>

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
    if (parts.name.empty())
        return nullptr;
    std::vector<std::string> extensions;
    if (!parts.extension.empty())
        extensions.push_back(parts.extension);
    for (const std::string& extension : RenderKit::ImageGetRegisteredFormats())
        extensions.push_back(extension);

    const std::string savedPath = RenderKit::ImageGetPath();
    RenderKit::ImageSetPath(parts.folder);
    RenderKit::Texture* texture = nullptr;
    for (const std::string& extension : extensions)
    {
        texture = RenderKit::TextureRead(parts.name + "." + extension, "");
        if (texture)
            break;
    }
    RenderKit::ImageSetPath(savedPath);
    return texture;
}
