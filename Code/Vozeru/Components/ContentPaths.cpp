#include "Vozeru/Components/ContentPaths.h"

#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/Texture.h"
#include "Core/VM/AsScriptError.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"

const std::string& ReadableFont(const std::string& name)
{
    if (!name.empty())
        RequireReadablePath(name);
    // Loaded here, where a file that is missing or not a font is the calling script's error,
    // rather than deep inside the widget that lays out its text (and again in each list line).
    AsScriptError([&] { Font::Get(name); });
    return name;
}

const std::string& ReadableImage(const std::string& name)
{
    if (name.empty())
        return name;
    std::string error;
    Texture::ResolveReadable(name, error);
    // A file that the script named and may not read is refused, wherever else its title lies,
    // and so is a file found that scripts may not read; the engine's own white image stands in
    // for a name found nowhere.
    if (!error.empty())
        ScriptError("%s", error.c_str());
    return name;
}
