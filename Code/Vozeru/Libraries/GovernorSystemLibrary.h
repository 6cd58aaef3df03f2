// The "System" library of the governor's scripts: the plain library, and memory figures, the
// script pools and the collector, folders and file copies, archive files, the writable roots
// and the end of the program.
#pragma once

#include "Vozeru/Libraries/SystemLibrary.h"

class GovernorSystemLibrary : public SystemLibrary
{
public:
    void Register() override;

    static int DumpEvilDebug(lua_State* L);
    static int GetCustomHeapSize(lua_State* L);
    static int GetMemInfo(lua_State* L);
    static int Crash(lua_State* L);
    static int SetMessagePoolSize(lua_State* L);
    static int SetMessageStackSize(lua_State* L);
    static int SetFunctionPoolSize(lua_State* L);
    static int SetGC(lua_State* L);
    static int SetStringPoolSize(lua_State* L);
    static int CreateDirectory(lua_State* L);
    static int RemoveDirectory(lua_State* L);
    static int CreateHomeDirectory(lua_State* L);
    static int CopyDirectory(lua_State* L);
    static int Copy(lua_State* L);
    static int DeleteFile(lua_State* L);
    static int ArchiveFile(lua_State* L);
    static int UnarchiveFile(lua_State* L);
    static int Exit(lua_State* L);
    static int AddValidWriteSubdir(lua_State* L);
    static int RemoveValidWritePath(lua_State* L);
};
