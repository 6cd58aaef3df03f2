/*
 * Registers the plain system functions, then binds the governor's own names to functions that
 * raise a script error.
 */
#include "Vozeru/Libraries/GovernorSystemLibrary.h"

#include "Vozeru/Libraries/NotAvailableHandler.h"

void GovernorSystemLibrary::Register()
{
    SystemLibrary::Register();
    // Bound last, so a listed name that the plain library also binds ends up as the refusing
    // function.
    RegisterNotAvailableFunctions(
        GetName(), {"DumpEvilDebug",      "GetCustomHeapSize",   "GetMemInfo",           "Crash",
                    "SetMessagePoolSize", "SetMessageStackSize", "SetFunctionPoolSize",  "SetGC",
                    "SetStringPoolSize",  "CreateDirectory",     "CreateHomeDirectory",  "Copy",
                    "CopyDirectory",      "DeleteFile",          "RemoveDirectory",      "ArchiveFile",
                    "UnarchiveFile",      "AddValidWriteSubdir", "RemoveValidWritePath", "Exit"});
}
