// sprock: runs a Sprock source file with the core's libraries, or lists its compiled code.
//   sprock [-l] [-s] file [arguments...]
//     -l   list the opcodes of the compiled chunk instead of running it
//     -s   print the processor time the run took to stderr (as os.clock counts it)
#include "SprockHost.h"

#include "Core/VM/Lua/LuaMemoryPatch.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/llisting.h"
#include "Core/VM/Lua/lua.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Pool blocks for the tables, closures and short strings, as the engine reserves them at
// start: those a collection step gives back wait in the pool for reuse. The tool takes none
// ahead, as a short script would never use most of them.
constexpr int kStringPoolSize = 4096;

static const char kUsage[] = "usage: sprock [-l] [-s] file [arguments...]\n"
                             "Runs a Sprock source file (plain text, \"-\" for standard input) with the\n"
                             "language core's libraries; the file sees its arguments in the table arg.\n"
                             "  -l   list the opcodes of the compiled chunk instead of running it\n"
                             "  -s   print the time the run took to standard error\n"
                             "  -h, --help   print this text\n";

static int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int main(int argc, char** argv)
{
    bool list = false;
    bool timed = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; first++)
    {
        if (std::strcmp(argv[first], "-l") == 0)
            list = true;
        else if (std::strcmp(argv[first], "-s") == 0)
            timed = true;
        else if (std::strcmp(argv[first], "-h") == 0 || std::strcmp(argv[first], "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        else
            return Usage();
    }
    if (first >= argc)
        return Usage();
    const char* file = argv[first];
    // Reserved before the state takes its first block: a pool in use keeps its block size.
    TStringMemoryManagement::ReserveOnDemand(kStringPoolSize);
    lua_State* L = OpenSprockHost();
    if (!L)
    {
        std::fprintf(stderr, "sprock: cannot create the language state\n");
        return 1;
    }
    SetStringPoolSize(L, kStringPoolSize);
    DriveSprockCollection(L);
    // The script sees its arguments in the global table arg (arg[0] is the file).
    lua_newtable(L);
    for (int i = first; i < argc; i++)
    {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - first);
    }
    lua_setglobal(L, "arg");
    int status = lua_loadfile(L, std::strcmp(file, "-") == 0 ? nullptr : file);
    if (status == LUA_ERRFILE)
    {
        std::fprintf(stderr, "sprock: cannot open %s\n", file);
        lua_close(L);
        return 1;
    }
    if (status == 0 && list)
    {
        std::fputs(luaU_listtop(L).c_str(), stdout);
        lua_close(L);
        return 0;
    }
    std::clock_t start = std::clock();
    if (status == 0)
        status = lua_call(L, 0, 0);
    double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::fflush(stdout);
    if (timed)
        std::fprintf(stderr, "%.3f s\n", seconds);
    lua_close(L);
    return status == 0 ? 0 : 1;
}
