#include "Vozeru/Components/ContentPaths.h"

#include "Core/RWVisual/Texture.h"
#include "Core/VM/ScriptPaths.h"

const std::string& ReadableFont(const std::string& name)
{
    if (!name.empty())
        RequireReadablePath(name);
    return name;
}

const std::string& ReadableImage(const std::string& name)
{
    // The engine's own white image stands in for a name found nowhere.
    std::string path = name.empty() ? std::string() : Texture::ResolvePath(name);
    if (!path.empty() && !Texture::IsFallback(path))
        RequireReadablePath(path);
    return name;
}
