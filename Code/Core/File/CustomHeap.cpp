#include "Core/File/CustomHeap.h"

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

void DumpHeapStackData()
{
    static const char kText[] = "Enable this at compile time in CustomHeap";
    std::string path = GetHeapDumpPath();
    std::string drive;
    // A relative "c:" folder must never stand in for a drive.
    std::FILE* file = FileSystem::GetDrive(path, drive) ? nullptr : Files::OpenStream(path, "wb");
    if (!file)
        ThrowException("DumpHeapStackData failed to open file %s", path.c_str());
    std::fwrite(kText, 1, std::strlen(kText), file);
    std::fclose(file);
}
