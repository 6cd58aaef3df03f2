// The files that scripts name for the screen: fonts and images, held to the roots that scripts may
// read as their readers will open them. An image name with a folder names its file; otherwise, or
// when that file is not there, the name's title is looked up in the folders of the setting
// "texture_path", which a script may change; the file found either way is checked. Each name is
// given back unchanged; an empty one, which names nothing, is not checked. A font is loaded as
// well: a missing or malformed font file is a script error that names it.
#pragma once

#include <string>

const std::string& ReadableFont(const std::string& name);
const std::string& ReadableImage(const std::string& name);
