#include "Vozeru/Components/ContentPaths.h"

#include "Core/RWVisual/Texture.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"

const std::string& ReadableFont(const std::string& name)
{
    if (!name.empty())
        RequireReadablePath(name);
    return name;
}

const std::string& ReadableImage(const std::string& name)
{
    if (name.empty())
        return name;
    std::string refusal;
    const std::string path = Texture::ResolvePath(name, &refusal);
    // A file that the script named and may not read is refused, wherever else its title lies.
    if (!refusal.empty())
        ScriptError("%s", refusal.c_str());
    // The engine's own white image stands in for a name found nowhere.
    if (!Texture::IsFallback(path))
        RequireReadablePath(path);
    return name;
}
