#include "Crust/Governor/OutOfMemoryEnd.h"

#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/MemoryExhaustion.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/VM.h"
#include "Platform/Host/Termination.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Enough for the message, the error log's first opening and the script lookup.
constexpr std::size_t kOutOfMemoryReserveBytes = 1 << 20;
char* ourOutOfMemoryReserve = nullptr;
bool ourOutOfMemoryEnding = false;

// The innermost script function that runs, as the error reports name it.
void DescribeRunningScript(char* place, std::size_t size)
{
    place[0] = '\0';
    lua_State* L = VM::ourState;
    lua_Debug record;
    for (int level = 0; L && lua_getstack(L, level, &record); level++)
    {
        if (!lua_getinfo(L, "Sl", &record) || record.currentline <= 0)
            continue;
        const char* source = record.short_src;
        if (record.source && (record.source[0] == '@' || record.source[0] == '='))
            source = record.source + 1;
        std::snprintf(place, size, " while running %s, line %d", source, record.currentline);
        return;
    }
}

void WriteToStandardError(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void EndForLackOfMemory()
{
    static char message[1536];
    // Memory that runs out again while the message is made ends at once.
    if (!ourOutOfMemoryEnding)
    {
        ourOutOfMemoryEnding = true;
        delete[] ourOutOfMemoryReserve;
        ourOutOfMemoryReserve = nullptr;
        char place[1024];
        DescribeRunningScript(place, sizeof place);
        std::snprintf(message, sizeof message,
                      "[ engine error ] Out of memory: the engine ran out of memory%s. It ends with exit "
                      "code %d.\n",
                      place, kOutOfMemoryExitCode);
        WriteToStandardError(message);
        WriteErrorLogText(message);
    }
    Host::EndAtOnce(kOutOfMemoryExitCode);
}
} // namespace

void InstallOutOfMemoryEnd()
{
    if (!ourOutOfMemoryReserve)
        ourOutOfMemoryReserve = new char[kOutOfMemoryReserveBytes];
    // Touched, so that the reserve is memory the process holds, not only an address range.
    std::memset(ourOutOfMemoryReserve, 1, kOutOfMemoryReserveBytes);
    std::set_new_handler(&EndForLackOfMemory);
    SetMemoryExhaustionHandler(&EndForLackOfMemory);
}
