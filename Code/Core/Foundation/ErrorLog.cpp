/*
 * Writes error lines to one file that is opened on the first write and stays open. The path is
 * resolved once, by whichever of GetPath, StartAfresh or a write comes first, and both it and a
 * failed open are remembered until ResetForTesting.
 */
#include "Core/Foundation/ErrorLog.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Platform/Host/Host.h"

#include <cstdio>

namespace
{
ErrorLog::FolderSource ourHomeSource = nullptr;
bool ourPathResolved = false;
std::string ourPath;
std::FILE* ourFile = nullptr;
bool ourOpenFailed = false;

std::string ResolveFolder()
{
    std::string folder = ourHomeSource ? ourHomeSource() : std::string();
    if (folder.empty())
        folder = Host::GetApplicationDataFolder();
    // Drive letters name nothing here: the last resort is the current folder.
    if (folder.empty() || !Host::IsDirectory(folder))
        folder = ".";
    return folder;
}

std::FILE* GetFile()
{
    // After one failed open this returns null without trying again.
    if (ourFile || ourOpenFailed)
        return ourFile;
    ourFile = std::fopen(ErrorLog::GetPath().c_str(), "w");
    ourOpenFailed = ourFile == nullptr;
    return ourFile;
}
} // namespace

namespace ErrorLog
{
// Has no effect on a path already resolved, so it must come before the first use of GetPath.
void SetHomeFolderSource(FolderSource source)
{
    ourHomeSource = source;
}

std::string GetPath()
{
    if (!ourPathResolved)
    {
        ourPath = ResolveFolder() + "/WendaxErrorLog.txt";
        ourPathResolved = true;
    }
    return ourPath;
}

void StartAfresh()
{
    // An open file already holds this run's errors, and opening it with "w" emptied any older log.
    if (ourFile)
        return;
    std::remove(GetPath().c_str());
}

void ResetForTesting()
{
    if (ourFile)
        std::fclose(ourFile);
    ourFile = nullptr;
    ourOpenFailed = false;
    ourPathResolved = false;
    ourPath.clear();
}
} // namespace ErrorLog

void WriteErrorLogText(const char* text)
{
    std::FILE* file = GetFile();
    if (!file)
        return;
    std::fputs(text, file);
    std::fputc('\n', file);
    std::fflush(file);
}

void WriteErrorLog(const char* format, va_list arguments)
{
    std::string text = FormatV(kTraceBufferSize, format, arguments);
    WriteErrorLogText(text.c_str());
}
