/*
 * Extends the "System" library with the governor's functions for memory figures, pool sizes,
 * garbage collection, a deliberate crash and leaving the process. It also registers the file
 * functions of the same class. The message and function pool setters pass their number through
 * IsPoolRequest, and a refused number does not raise an error: the script receives a size back
 * either way. A script should therefore compare the returned size with the one it asked for.
 */
#include "Vozeru/Libraries/GovernorSystemLibrary.h"

#include "Core/File/CustomHeap.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Machine.h"
#include "Vozeru/Libraries/LibraryArguments.h"

#include <sstream>

namespace
{
// Pool and stack requests beyond this are refused, the size in force staying as it is.
constexpr int kLargestPoolRequest = 1 << 20;

// Both ends are allowed: 0 and 1048576 pass, -1 and 1048577 do not. The check on negative numbers
// must come before the cast to unsigned in SetMessagePoolSize, where -1 would become a huge count.
bool IsPoolRequest(int n)
{
    return n >= 0 && n <= kLargestPoolRequest;
}
} // namespace

void GovernorSystemLibrary::Register()
{
    // The base registers its names first; none of the names below repeats one of them.
    SystemLibrary::Register();
    RegisterFunction("DumpEvilDebug", DumpEvilDebug);
    RegisterFunction("GetCustomHeapSize", GetCustomHeapSize);
    RegisterFunction("GetMemInfo", GetMemInfo);
    RegisterFunction("Crash", Crash);
    RegisterFunction("SetMessagePoolSize", SetMessagePoolSize);
    RegisterFunction("SetMessageStackSize", SetMessageStackSize);
    RegisterFunction("SetFunctionPoolSize", SetFunctionPoolSize);
    RegisterFunction("SetGC", SetGC);
    RegisterFunction("SetStringPoolSize", SetStringPoolSize);
    RegisterFunction("CreateDirectory", CreateDirectory);
    RegisterFunction("RemoveDirectory", RemoveDirectory);
    RegisterFunction("CreateHomeDirectory", CreateHomeDirectory);
    RegisterFunction("CopyDirectory", CopyDirectory);
    RegisterFunction("Copy", Copy);
    RegisterFunction("DeleteFile", DeleteFile);
    RegisterFunction("ArchiveFile", ArchiveFile);
    RegisterFunction("UnarchiveFile", UnarchiveFile);
    RegisterFunction("Exit", Exit);
    RegisterFunction("AddValidWriteSubdir", AddValidWriteSubdir);
    RegisterFunction("RemoveValidWritePath", RemoveValidWritePath);
}

int GovernorSystemLibrary::DumpEvilDebug(lua_State*)
{
    // The dump's file comes from a setting that any script may change.
    DumpHeapStackData(RequireWritablePlace(GetHeapDumpPath()));
    return 0;
}

int GovernorSystemLibrary::GetCustomHeapSize(lua_State* L)
{
    lua_pushnumber(L, CustomHeap::GetSize());
    return 1;
}

int GovernorSystemLibrary::GetMemInfo(lua_State* L)
{
    CheckArgCount(1);
    int index = IntArgument(L, 0);
    Host::MemoryStatus status = Host::GetMemoryStatus();
    // The order of this table is the script interface: index 0 is the load, 2 the available
    // physical memory, 6 the available virtual memory. Insert nothing in the middle.
    const std::uint32_t figures[] = {status.myLoad,
                                     status.myTotalPhysical,
                                     status.myAvailablePhysical,
                                     status.myTotalPageFile,
                                     status.myAvailablePageFile,
                                     status.myTotalVirtual,
                                     status.myAvailableVirtual};
    // An index outside 0 to 6 returns no value instead of raising an error.
    if (index < 0 || index >= static_cast<int>(std::size(figures)))
        return 0;
    lua_pushnumber(L, figures[index]);
    return 1;
}

int GovernorSystemLibrary::Crash(lua_State* L)
{
    std::istringstream empty;
    int divisor = 0;
    // Reading from an empty stream fails and leaves the divisor at 0, so every call ends in the
    // throw below.
    empty >> divisor;
    // An integer division by zero would be a processor fault; it is raised as its exception.
    if (divisor == 0)
        throw ProcessorFault();
    lua_pushnumber(L, 1 / divisor);
    return 1;
}

int GovernorSystemLibrary::SetMessagePoolSize(lua_State* L)
{
    CheckArgCount(1);
    int n = IntArgument(L, 0);
    MemoryManager& pool = PublicVM::Message::GetPool();
    // Block size and name are handed back as they are, so only the count changes. A refused number
    // skips Reserve and reports the count in force.
    unsigned int reserved =
        IsPoolRequest(n) ? pool.Reserve(static_cast<unsigned int>(n), pool.GetBlockSize(), pool.GetName())
                         : pool.GetReserveCount();
    lua_pushnumber(L, reserved);
    return 1;
}

int GovernorSystemLibrary::SetMessageStackSize(lua_State* L)
{
    CheckArgCount(1);
    int n = IntArgument(L, 0);
    lua_pushnumber(L, IsPoolRequest(n) ? VM::SetMessageStackSize(n) : VM::GetMessageStackSize());
    return 1;
}

int GovernorSystemLibrary::SetFunctionPoolSize(lua_State* L)
{
    CheckArgCount(1);
    int n = IntArgument(L, 0);
    // A refused number is replaced by -1, so the VM never sees the original value.
    lua_pushnumber(L, VM::SetFunctionPoolSize(IsPoolRequest(n) ? n : -1));
    return 1;
}

int GovernorSystemLibrary::SetGC(lua_State* L)
{
    CheckArgCount(3);
    int a = IntArgument(L, 0);
    int b = IntArgument(L, 1);
    int c = IntArgument(L, 2);
    // All three must be at least 1; with 1, 1, 0 the script gets false and the VM's settings stay
    // untouched.
    if (a < 1 || b < 1 || c < 1)
    {
        lua_pushfalse(L);
        return 1;
    }
    VM::SetGC(a, b, c);
    // No value of its own: the caller receives the third argument.
    return 1;
}

int GovernorSystemLibrary::SetStringPoolSize(lua_State* L)
{
    CheckArgCount(1);
    lua_pushnumber(L, VM::SetStringPoolSize(IntArgument(L, 0)));
    return 1;
}

int GovernorSystemLibrary::Exit(lua_State* L)
{
    static const int kCounts[] = {0, 1};
    int count = CheckArgCountOneOf(kCounts, 2);
    // Without an argument the process ends here with code -1, before the message is read.
    if (count == 0)
        Host::TerminateProcess(-1);
    std::string message = TextArgument(L, 0);
    // The message goes in as data for "%s", so a percent sign in it is not taken as a format.
    ReportFatalError("%s", message.c_str());
    return 0;
}
