/*
 * Stands in for a heap that is not built in: the size is a constant, and a dump saves one fixed
 * line of text. The dump's path comes from the setting or its default, and both DumpHeapStackData
 * overloads meet in one template that refuses a drive, saves the text and reports failures with
 * that path.
 */
#include "Core/File/CustomHeap.h"

#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"

#include <cstdio>
#include <cstring>

int CustomHeap::GetSize()
{
    return -1;
}

std::string GetHeapDumpPath()
{
    std::string setting = GetConfigString(kHeapDumpSetting, kHeapDumpDefaultPath);
    std::string path;
    if (FileSystem::ExpandPath(setting, path))
        return path;
    // Without a HOME variable the default lands in the current folder.
    return setting == kHeapDumpDefaultPath ? std::string("evildebug.csv") : setting;
}

namespace
{
// Place is whatever SaveWholeFile is to write to; path serves only the drive check and the
// messages.
template <class Place>
void Dump(const Place& place, const std::string& path)
{
    static const char kText[] = "Enable this at compile time in CustomHeap";
    std::string drive;
    // A relative "c:" folder must never stand in for a drive.
    if (FileSystem::GetDrive(path, drive))
        ThrowException("DumpHeapStackData failed to open file %s", path.c_str());
    try
    {
        SaveWholeFile(place, kText);
    }
    catch (const Exception& failure)
    {
        ThrowException("DumpHeapStackData failed to open file %s (%s)", path.c_str(), failure.what());
    }
}
} // namespace

void DumpHeapStackData()
{
    std::string path = GetHeapDumpPath();
    Dump(path, path);
}

void DumpHeapStackData(const Files::Beneath& place)
{
    Dump(place, GetHeapDumpPath());
}
