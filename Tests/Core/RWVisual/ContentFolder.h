// Runs a test inside the shipped content folder, where "Fonts/Edit.met" and "UI/" are found, with
// the folder readable as a script's files are (model files are read so), and forgets on leaving
// what was loaded from there: the overlay and the cached fonts.
#pragma once

#include "Core/File/FileSystem.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/PerformanceBars.h"

#include <filesystem>

class ContentFolder
{
public:
    ContentFolder() : myFolder(std::filesystem::current_path())
    {
        std::filesystem::current_path(WENDAX_CONTENT_DIR);
        FileSystem::AddValidReadPath(WENDAX_CONTENT_DIR);
    }
    ~ContentFolder()
    {
        FileSystem::RemoveValidReadPath(WENDAX_CONTENT_DIR);
        PerformanceBars::DestroyAll();
        Font::ClearCache();
        std::filesystem::current_path(myFolder);
    }
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

private:
    std::filesystem::path myFolder;
};
