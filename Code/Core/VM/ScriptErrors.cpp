#include "Core/VM/ScriptErrors.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/NativeFailure.h"
#include "Core/VM/VM.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace
{
// Without a protected call to unwind to, the language core would end the program; native
// code that raises outside any script gets an engine exception instead.
[[noreturn]] void Raise(const char* message)
{
    lua_State* L = VM::ourState;
    if (!L || !CoreInProtectedCall(L))
        ThrowException("%s", message);
    lua_error(L, message);
}

lua_State* RunningState()
{
    if (!VM::ourState)
        ThrowException("VM: no script is running");
    return VM::ourState;
}
} // namespace

int ScriptArgCount()
{
    return lua_gettop(RunningState());
}

int CheckArgCount(int n)
{
    int count = ScriptArgCount();
    if (count != n)
        ScriptError("Invalid number of arguments, %d expected, %d got.", n, count);
    return count;
}

int CheckArgCountAtLeast(int n)
{
    int count = ScriptArgCount();
    if (count < n)
        ScriptError("Invalid number of arguments, %d or more expected, %d got.", n, count);
    return count;
}

int CheckArgCountOneOf(const int* counts, int k)
{
    int count = ScriptArgCount();
    std::string accepted;
    for (int i = 0; i < k; i++)
    {
        if (counts[i] == count)
            return count;
        accepted += std::to_string(counts[i]) + ", ";
    }
    ScriptError("Invalid number of arguments, %s expected, %d got", accepted.c_str(), count);
}

void ScriptError(const char* format, ...)
{
    char message[kScriptErrorSize];
    va_list arguments;
    va_start(arguments, format);
    VFormat(message, kScriptErrorSize, format, arguments);
    va_end(arguments);
    Raise(message);
}

void VM::Error(const char* format, ...)
{
    char message[kScriptErrorSize];
    va_list arguments;
    va_start(arguments, format);
    VFormat(message, kScriptErrorSize, format, arguments);
    va_end(arguments);
    Raise(message);
}

void ScriptBail()
{
    Raise(kBailMessage);
}

void VM::ReportError(const std::string& message)
{
    ReportBasicError(message);
}

void VM::ReportBasicError(const std::string& message)
{
    std::string text = "Sprock basic script error\n" + message;
    FormatErrorReport(text);
    text += "\n";
    TraceError("%s", text.c_str());
    ourErrorFlag = true;
}

namespace
{
// The levels of the running script's own frames, innermost first: those above the report floor.
int LevelsAboveFloor(lua_State* L)
{
    lua_Debug record;
    int depth = 0;
    while (lua_getstack(L, depth, &record))
        depth++;
    return depth - VM::ourReportFloor;
}

// Where a chunk came from, when it has a name to show: a file ("@path") or a name of its own
// ("=name").
const char* ShownSource(const lua_Debug& record)
{
    if (record.source && (record.source[0] == '@' || record.source[0] == '='))
        return record.source + 1;
    return nullptr;
}
} // namespace

namespace
{
// The engine exception that last left a native function, and the script position it left.
std::exception_ptr ourNativeFailure;
std::string ourNativeFailurePlace;

void NoteNativeFailure(lua_State* L)
{
    try
    {
        std::exception_ptr current = std::current_exception();
        // Each frame the exception passes through calls here: the innermost one has told already.
        if (!current || current == ourNativeFailure)
            return;
        ourNativeFailure = current;
        ourNativeFailurePlace.clear();
        lua_Debug record;
        // Level 0 is the native function; the script that called it is level 1.
        if (!lua_getstack(L, 1, &record) || !lua_getinfo(L, "Sl", &record))
            return;
        if (record.what && std::strcmp(record.what, "C") == 0)
            return;
        const char* shown = ShownSource(record);
        ourNativeFailurePlace = std::string(" (") + (shown ? shown : record.short_src) + ", line " +
                                std::to_string(record.currentline) + ")";
    }
    catch (...)
    {
        ourNativeFailurePlace.clear();
    }
}

const bool ourNativeFailureNoted = []
{
    luaD_nativefailure = &NoteNativeFailure;
    return true;
}();
} // namespace

std::string TakeNativeFailurePlace()
{
    std::string place;
    if (ourNativeFailure && std::current_exception() == ourNativeFailure)
        place.swap(ourNativeFailurePlace);
    ourNativeFailure = nullptr;
    return place;
}

void VM::FormatErrorReport(std::string& out)
{
    lua_State* L = ourState;
    if (!L)
        return;
    // A frame below the floor belongs to a script that merely waits for this one to end (a syntax
    // error has no frame of its own script yet): it is not where the error is.
    const int levels = LevelsAboveFloor(L);
    lua_Debug record;
    if (levels <= 1 || !lua_getstack(L, 1, &record))
        return;
    int top = lua_gettop(L);
    lua_getinfo(L, "Slunf", &record);
    std::string native;
    if (record.what && std::strcmp(record.what, "C") == 0)
    {
        native = std::string("\nC++ function: ") + (record.name ? record.name : "<unknown>");
        if (levels <= 2 || !lua_getstack(L, 2, &record))
        {
            lua_settop(L, top);
            out += "\nNo details of caller";
            return;
        }
        lua_getinfo(L, "Slunf", &record);
    }
    lua_settop(L, top);
    if (const char* source = ShownSource(record))
        out += std::string("\n") + source + "," + " line " + std::to_string(record.currentline);
    if (record.name)
        out += std::string("\nFunction name: ") + record.name;
    out += native;
    AppendTraceback(L, native.empty() ? 1 : 2, out);
}

void VM::AppendTraceback(lua_State* L, int firstLevel, std::string& out)
{
    // The script frames only, innermost first; native functions between them are passed over.
    std::vector<std::string> frames;
    int more = 0;
    lua_Debug record;
    const int levels = LevelsAboveFloor(L);
    for (int level = firstLevel; level < levels && lua_getstack(L, level, &record); level++)
    {
        lua_getinfo(L, "Sln", &record);
        if (record.what && std::strcmp(record.what, "C") == 0)
        {
            // Timers, messages and events are delivered from inside the main loop: the boot
            // script that started it is no part of their calls.
            if (record.name && std::strcmp(record.name, "MainLoop") == 0)
                break;
            continue;
        }
        if (frames.size() == kTracebackFrames)
        {
            more++;
            continue;
        }
        const char* shown = ShownSource(record);
        std::string where = shown ? shown : record.short_src;
        std::string frame = "  " + where + ", line " + std::to_string(record.currentline);
        if (record.name)
            frame += std::string(", in ") + record.name;
        else if (record.what && std::strcmp(record.what, "main") == 0)
            frame += ", in the main chunk";
        frames.push_back(frame);
    }
    // One frame is the line above already.
    if (frames.size() < 2)
        return;
    out += "\nTraceback, innermost call first:";
    for (const std::string& frame : frames)
        out += "\n" + frame;
    if (more > 0)
        out += "\n  ... and " + std::to_string(more) + " more";
}
