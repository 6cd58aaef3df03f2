// The model files that visuals of the clump-file shape name, read for either renderer.
// Scripts name them with the ".dff" ending; the files themselves are glTF or OBJ files of the
// same name, taken in that order when no file has the name as written.
#pragma once

#include <string>

namespace RenderKit
{
class Clump;
}

// The clump of the named file with its textures, found beside it; its frame is the file's
// root frame. Null when there is no such file, and, traced with the reason, when the file is
// there but cannot be read.
RenderKit::Clump* ReadModelClump(const std::string& named);

// The clump of the model file as it is named: the file and every file it names are read as a
// script's files are, held to the folders that scripts may read (a refused one is traced). Null
// with the reason in error.
RenderKit::Clump* ReadScriptModel(const std::string& file, std::string& error);
