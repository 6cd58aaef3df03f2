/*
 * Stops running scripts for an attached debugger and provides the commands that steer it. While
 * installed, LineHook decides at each script line whether to stop, from the step flags, the stack
 * depth and the breakpoints. During a stop it keeps servicing the IDE server, so the debugger's
 * commands run nested inside the hook and change the same static state: Continue ends the wait,
 * and the step functions choose the next stop. The library also reports agent errors to the trace
 * and the error dialog.
 */
#include "Vozeru/Libraries/DebugLibrary.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/Lua/lualib.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"
#include "Platform/Threads/Threads.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Agents/AgentManager.h"

#include <cmath>
#include <vector>

// Pairs of file and line, ordered by file and then line, which GetBreakList relies on. LineHook
// looks files up as SourceFileOf spells them, so an entry stops a script only if it has forward
// slashes and no leading @.
std::set<std::pair<std::string, int>> DebugLibrary::ourBreakpoints;
bool DebugLibrary::ourStepInto = false;
bool DebugLibrary::ourStepOver = false;
bool DebugLibrary::ourStepOut = false;
// The stack depth that step over and step out are measured against; it has meaning only while one
// of those flags is set.
int DebugLibrary::ourStepDepth = 0;
bool DebugLibrary::ourContinue = false;
int DebugLibrary::ourLineCount = 0;
DebugLibrary::ErrorHandler DebugLibrary::ourErrorHandler;

namespace
{
// Lets a script that is not stopped still receive debugger commands. A larger number makes it
// answer later, a smaller one slows every script.
constexpr int kServiceEveryLines = 100;
// With a stack size of 1000, the hook stops once more than 900 slots are in use, while there is
// still room to inspect a runaway recursion.
constexpr double kStackAlarm = 0.9;

std::string Text(lua_State* L, int index)
{
    if (lua_type(L, index + 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, index + 1);
    return std::string(lua_tostring(L, index + 1), lua_strlen(L, index + 1));
}

int WholeNumber(lua_State* L, int index)
{
    if (lua_type(L, index + 1) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, index + 1);
    // The fraction is dropped toward zero, so 12.9 gives 12. The range test is negated so that a
    // NaN, which fails every comparison, also gives -1.
    double value = std::trunc(lua_tonumber(L, index + 1));
    // A line number outside what an int holds names no line.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return -1;
    return static_cast<int>(value);
}

// Services the IDE server once, when there is one.
void ServiceServer()
{
    if (SockServerIDE* server = SockServerIDE::Instance())
        server->Update();
}

// Only records the request. A second one made before the first is taken up replaces it.
void RequestRole(int role)
{
    SprockInjection::ourPendingRole = role;
    SprockInjection::ourRoleChanged = true;
}

// Goes through every manager without stopping early, because the caller also gets the full count.
// An invalid manager handle in the list raises an exception.
bool AnyManagerHasClass(const std::string& className, int& managers)
{
    managers = 0;
    for (const GCPtr<AgentManager>& manager : AgentManager::ourManagers)
    {
        if (!manager.IsValid())
            ThrowException("Bad GCPtr dereference");
        if (manager->GetClass(className).IsValid())
            managers++;
    }
    return managers > 0;
}

std::string ForwardSlashes(std::string text)
{
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    return text;
}
} // namespace

const std::string& DebugLibrary::GetName()
{
    static const std::string name = "Debug";
    return name;
}

void DebugLibrary::Register()
{
    RegisterFunction("ReloadAgentClass", ReloadAgentClass);
    RegisterFunction("BecomeDebugger", BecomeDebugger);
    RegisterFunction("BecomeIdler", BecomeIdler);
    RegisterFunction("BecomeBoth", BecomeBoth);
    RegisterFunction("BecomeProber", BecomeProber);
    RegisterFunction("Continue", Continue);
    RegisterFunction("CurrentDirectory", CurrentDirectory);
    RegisterFunction("SetBreakStepInto", SetBreakStepInto);
    RegisterFunction("SetBreakStepOver", SetBreakStepOver);
    RegisterFunction("SetBreakStepOut", SetBreakStepOut);
    RegisterFunction("SetBreak", SetBreak);
    RegisterFunction("ClearBreak", ClearBreak);
    RegisterFunction("GetBreakList", GetBreakList);
    RegisterFunction("GetGlobals", GetGlobals);
    RegisterFunction("TestBoolean", TestBoolean);
    VM::CallInNamespace(
        [](lua_State* L) -> int
        {
            lua_dblibopen(L);
            return 0;
        },
        GetName());
    // The handler is a static object, so the pointer given here does not dangle when this library
    // object goes away.
    Agent::SetErrorInterface(&ourErrorHandler);
}

// Does nothing when there is no VM state, so a call made that early leaves no hook behind.
void DebugLibrary::InstallHook()
{
    if (VM::ourState)
        lua_setlinehook(VM::ourState, LineHook);
}

void DebugLibrary::RemoveHook()
{
    if (VM::ourState)
        lua_setlinehook(VM::ourState, nullptr);
}

// Turns "@Scripts\Foo.lua" into "Scripts/Foo.lua". A source without the leading @, or without any
// folder, gives an empty string.
std::string DebugLibrary::SourceFileOf(const std::string& source)
{
    if (source.empty() || source[0] != '@')
        return "";
    std::string path = ForwardSlashes(source);
    if (path.find('/') == std::string::npos)
        return "";
    return path.substr(1);
}

void DebugLibrary::LineHook(lua_State* L, lua_Debug*)
{
    // Without a debugger attached, nobody could end a stop.
    if (SprockInjection::ourNoBreaks || !SprockInjection::ourDebuggerAttached)
        return;
    lua_Debug record;
    if (!lua_getstack(L, 0, &record))
        return;
    lua_getinfo(L, "Sl", &record);
    int line = record.currentline;
    std::string source = record.source ? record.source : "";

    int depth = VM::GetStackDepth(L);
    bool stop = ourStepInto;
    // Step over stops at the recorded depth or above it in the call chain, so deeper calls run
    // through. Step out needs a strictly smaller depth. With 5 recorded, step over stops at depth
    // 5 or 4, step out only from 4 down.
    if (ourStepOver && depth <= ourStepDepth)
        stop = true;
    if (ourStepOut && depth < ourStepDepth)
        stop = true;
    if (static_cast<double>(L->top - L->stack) > kStackAlarm * VM::ourStackSize)
        stop = true;
    if (!stop && !ourBreakpoints.empty() && ourBreakpoints.count({SourceFileOf(source), line}))
        stop = true;

    if (!stop)
    {
        ourLineCount++;
        if (ourLineCount % kServiceEveryLines == 0)
        {
            double started = GetHighResolutionTime();
            ServiceServer();
            // Time spent on the server is booked as stoppage, just like the time of a full stop
            // below.
            AddStoppageTime(GetHighResolutionTime() - started);
        }
        return;
    }

    // Step requests last for one stop. They and ourContinue must be cleared before the wait,
    // because commands handled during it set them anew; clearing them afterwards would lose those
    // commands.
    ourStepInto = ourStepOver = ourStepOut = false;
    SprockInjection::ourAtBreak = true;
    ourContinue = false;
    if (Config::ourCurrentInterface)
        Config::SetValue<int>("sprock_trace", 1);
    double started = GetHighResolutionTime();
    // The debugger's lines run here, nested in the stopped script; a failure of one of them
    // must not leave the engine marked as stopped.
    try
    {
        // Detaching the debugger ends the wait too, so the script runs on.
        while (!ourContinue && SprockInjection::ourDebuggerAttached)
        {
            Threads::Sleep(1);
            ServiceServer();
        }
    }
    catch (...)
    {
        AddStoppageTime(GetHighResolutionTime() - started);
        SprockInjection::ourAtBreak = false;
        throw;
    }
    AddStoppageTime(GetHighResolutionTime() - started);
    SprockInjection::ourAtBreak = false;
}

// Blocks with no time limit until a debugger attaches. Without a server that could never happen,
// hence the exception first.
void DebugLibrary::WaitForDebugger()
{
    TraceRelease("WAITING FOR DEBUGGER TO ATTACH!\n");
    if (!SockServerIDE::Instance())
        ThrowException("Waiting for the script debugger needs the IDE server of studio mode.");
    while (!SprockInjection::ourDebuggerAttached)
    {
        Threads::Sleep(1);
        ServiceServer();
    }
    // Makes the next script line stop, so the debugger gets control before the script goes
    // further.
    ourStepInto = true;
    InstallHook();
}

void DebugLibrary::ErrorHandler::ReportAgentError(const std::string& report, GCPtr<Agent> agent,
                                                  const std::string&)
{
    // With dialogs off, repeated errors are not filtered and each one is traced.
    bool toDialog = BuiltinTrace::ErrorDialogsEnabled();
    // The same error again (a timer's handler fails at every firing) is only counted.
    if (toDialog && !ErrorRepeats::IsFirst(report))
        return;
    // A dialog that nobody can answer writes the report to standard error itself; otherwise the
    // trace writes it there, and a box that then cannot be shown does not write it again.
    bool canAsk = ErrorDialogCanAsk();
    {
        BuiltinTrace::QuietOnStandardError quiet(toDialog && !canAsk);
        TraceRelease("%s", report.c_str());
    }
    if (toDialog)
        ShowErrorReport(report, ErrorLogged::No, canAsk ? ErrorTraced::ToStandardError : ErrorTraced::No);
    agent.Reset();
}

// Takes the breakpoints in the files of the class and its ancestors out of the set, reloads the
// class, and puts them back if some manager has the class afterwards. The script gets back the
// name exactly as it passed it.
int DebugLibrary::ReloadAgentClass(lua_State* L)
{
    CheckArgCount(1);
    std::string name = Text(L, 0);
    std::string className = name;
    StripPathAndExtension(className);
    GCPtr<AgentManager> manager = AgentManager::ourCurrentManager;
    if (!manager.IsValid())
        ThrowException("Bad GCPtr dereference");
    std::vector<std::string> files;
    // An unknown class collects no files, so no breakpoints are taken out.
    for (GCPtr<AgentClass> agentClass = manager->GetClass(className); agentClass.IsValid();
         agentClass = agentClass->GetParent())
        files.push_back(agentClass->GetDefinition().myFilePath);

    std::vector<std::pair<std::string, int>> kept;
    for (auto entry = ourBreakpoints.begin(); entry != ourBreakpoints.end();)
    {
        std::string file = ForwardSlashes(entry->first);
        bool taken = false;
        for (const std::string& collected : files)
        {
            if (file == collected)
            {
                // Keeps the class's own spelling of the path: an entry set as "Scripts\Foo.lua"
                // comes back as "Scripts/Foo.lua", the form LineHook looks up.
                kept.emplace_back(collected, entry->second);
                taken = true;
                break;
            }
        }
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        entry = taken ? ourBreakpoints.erase(entry) : std::next(entry);
    }

    {
        CoreFreshArgumentBase freshBase(L);
        manager->LoadClassFile(className);
    }

    int managers = 0;
    if (AnyManagerHasClass(className, managers))
    {
        for (const auto& breakpoint : kept)
            ourBreakpoints.insert(breakpoint);
    }
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int DebugLibrary::BecomeDebugger(lua_State*)
{
    CheckArgCount(0);
    RequestRole(kRoleDebugger);
    // Unlike the other roles, this one also marks the running VM as debugged.
    GCPtr<VM> running = VM::GetCurrentVM();
    if (running.IsValid())
        VM::SetDebugged(true, running);
    return 0;
}

int DebugLibrary::BecomeIdler(lua_State*)
{
    CheckArgCount(0);
    RequestRole(kRoleIdler);
    return 0;
}

int DebugLibrary::BecomeBoth(lua_State*)
{
    CheckArgCount(0);
    RequestRole(kRoleBoth);
    return 0;
}

int DebugLibrary::BecomeProber(lua_State*)
{
    CheckArgCount(0);
    RequestRole(kRoleProber);
    return 0;
}

// Ends the wait in LineHook. A step request has to come after this call, not before it: with no
// breakpoints set, the hook that the step installed would be removed here.
int DebugLibrary::Continue(lua_State*)
{
    CheckArgCount(0);
    ourContinue = true;
    if (ourBreakpoints.empty())
        RemoveHook();
    return 0;
}

int DebugLibrary::CurrentDirectory(lua_State* L)
{
    CheckArgCount(0);
    std::string folder;
    FileSystem::GetCurrentDirectory(folder);
    lua_pushlstring(L, folder.data(), folder.size());
    return 1;
}

int DebugLibrary::SetBreakStepInto(lua_State*)
{
    CheckArgCount(0);
    ourStepInto = true;
    InstallHook();
    return 0;
}

int DebugLibrary::SetBreakStepOver(lua_State* L)
{
    CheckArgCount(0);
    ourStepOver = true;
    // A depth of 7 seen here records 5, the value LineHook compares with; the next line at depth 5
    // or less then stops.
    ourStepDepth = VM::GetStackDepth(L) - 2;
    InstallHook();
    return 0;
}

int DebugLibrary::SetBreakStepOut(lua_State* L)
{
    CheckArgCount(0);
    ourStepOut = true;
    ourStepDepth = VM::GetStackDepth(L) - 2;
    InstallHook();
    return 0;
}

int DebugLibrary::SetBreak(lua_State* L)
{
    CheckArgCount(3);
    std::string className = Text(L, 0);
    std::string file = Text(L, 1);
    int line = WholeNumber(L, 2);
    int managers = 0;
    // A class name that no manager knows makes the call do nothing, without an error. An empty
    // class name skips this test. Setting the same breakpoint twice keeps one entry.
    if (!className.empty() && !AnyManagerHasClass(className, managers))
        return 0;
    InstallHook();
    ourBreakpoints.insert({file, line});
    return 0;
}

int DebugLibrary::ClearBreak(lua_State* L)
{
    CheckArgCount(3);
    std::string className = Text(L, 0);
    std::string file = Text(L, 1);
    int line = WholeNumber(L, 2);
    int managers = 0;
    if (!className.empty() && !AnyManagerHasClass(className, managers))
        return 0;
    // The hook goes only when this call removed the last breakpoint. A call that finds nothing to
    // erase leaves it in place, along with any step that is waiting for it.
    if (ourBreakpoints.erase({file, line}) && ourBreakpoints.empty())
        RemoveHook();
    return 0;
}

int DebugLibrary::GetBreakList(lua_State* L)
{
    CheckArgCount(1);
    std::string file = Text(L, 0);
    std::string list;
    for (auto entry = ourBreakpoints.lower_bound({file, -2147483647 - 1});
         entry != ourBreakpoints.end() && entry->first == file; ++entry)
        list += std::to_string(entry->second) + " ";
    lua_pushlstring(L, list.data(), list.size());
    return 1;
}

int DebugLibrary::GetGlobals(lua_State* L)
{
    CheckArgCount(1);
    int level = WholeNumber(L, 0);
    TObject globals;
    // The level counts back from the current depth: at depth 7, level 2 asks for record 5. When
    // there is no such record the script gets no result.
    if (!VM::FindStackRecord(VM::GetStackDepth(L) - level, globals))
        return 0;
    CorePushValue(L, globals);
    return 1;
}

int DebugLibrary::TestBoolean(lua_State* L)
{
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 1);
    // The bound itself is excluded: 7 gives false and 8 gives 1.
    if (lua_tonumber(L, 1) > 7)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}
