#include "Core/File/CustomHeap.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"

#include <cstdio>
#include <cstring>

int CustomHeap::GetSize()
{
    return -1;
}

void DumpHeapStackData()
{
    static const char kText[] = "Enable this at compile time in CustomHeap";
    std::string drive;
    // A relative "c:" folder must never stand in for a drive.
    std::FILE* file =
        FileSystem::GetDrive(kHeapDumpFileName, drive) ? nullptr : Files::OpenStream(kHeapDumpFileName, "wb");
    if (!file)
        ThrowException("DumpHeapStackData failed to open file %s", kHeapDumpFileName);
    std::fwrite(kText, 1, std::strlen(kText), file);
    std::fclose(file);
}
