// What every governor test and the lifecycle fuzz target do before a governor starts: the content
// tree becomes the program's folder with the build's key beside it and the user's folders inside
// it, and the engine's static state (error log, path variables, script loader, random numbers) is
// made new.
#pragma once

#include "Support/ContentTree.h"

namespace Testing
{
// Makes the tree the current folder and home; the key file is copied beside the content.
void MakeScratchHome(const ContentTree& tree, const std::string& keyFile);

// Forgets what an earlier governor left in the engine's statics.
void ResetEngineStatics();
} // namespace Testing
