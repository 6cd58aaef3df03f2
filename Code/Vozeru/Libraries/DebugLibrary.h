// The script library "Debug" and the source-level debugger behind it. An external editor
// connects to the IDE server as an injection session and drives the debugger with lines that
// call this library: breakpoints, steps, continue and inspection. The line hook stops a script
// at a breakpoint or step and keeps the IDE server serviced until the debugger continues, so
// that the debugger's own lines run nested inside the stopped script.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"
#include "Vozeru/Agents/Agent.h"

#include <set>
#include <string>
#include <utility>

struct lua_Debug;

class DebugLibrary : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    // Blocks until a debugger is attached (servicing the IDE server), then stops at the next
    // script line. Without an IDE server there is nobody to wait for: it throws.
    static void WaitForDebugger();
    // Called before every script line while installed.
    static void LineHook(lua_State* L, lua_Debug* record);
    // The breakpoint file of a chunk name: "@a/b.lua" gives "a/b.lua"; empty for a name without
    // "@" or without a folder.
    static std::string SourceFileOf(const std::string& source);
    static void InstallHook();
    static void RemoveHook();

    // The external script editor: the setting "script_editor" is its program and arguments,
    // words split at blanks (double quotes keep a word with blanks), started without a shell.
    // Running: the editor that was launched, or any process of its program file, runs.
    static bool IsEditorRunning();
    // Starts the editor and watches it for watchMilliseconds; its process id. Throws
    // "Error launching SciTE debugger:\n%s" when it cannot start, "Error waiting for launch of
    // SciTE debugger" as soon as it ends within that time.
    static int LaunchEditor(int watchMilliseconds = kEditorStartMilliseconds);
    // True once a debugger session is attached, serving the IDE server meanwhile (the editor's
    // arguments tell it where to connect). Throws "Timeout while waiting for SciTE debugger to
    // connect to engine" after the time, and at once when the launched editor has ended or
    // there is no IDE server to connect to.
    static bool ConnectEditor(double timeoutSeconds = 10000.0);
    static constexpr const char* kDefaultEditor = "Tools/SciTE/SciTE.exe";
    static constexpr int kEditorStartMilliseconds = 1500;
    static int ourEditorProcess;

    static std::set<std::pair<std::string, int>> ourBreakpoints;
    static bool ourStepInto;
    static bool ourStepOver;
    static bool ourStepOut;
    static int ourStepDepth;
    static bool ourContinue;
    static int ourLineCount;

    // The process's receiver of agent script-error reports.
    class ErrorHandler : public Agent::ErrorInterface
    {
    public:
        void ReportAgentError(const std::string& report, GCPtr<Agent> agent,
                              const std::string& className) override;
    };
    static ErrorHandler ourErrorHandler;

    static int ReloadAgentClass(lua_State* L);
    static int BecomeDebugger(lua_State* L);
    static int BecomeIdler(lua_State* L);
    static int BecomeBoth(lua_State* L);
    static int BecomeProber(lua_State* L);
    static int Continue(lua_State* L);
    static int CurrentDirectory(lua_State* L);
    static int SetBreakStepInto(lua_State* L);
    static int SetBreakStepOver(lua_State* L);
    static int SetBreakStepOut(lua_State* L);
    static int SetBreak(lua_State* L);
    static int ClearBreak(lua_State* L);
    static int GetBreakList(lua_State* L);
    static int GetGlobals(lua_State* L);
    static int TestBoolean(lua_State* L);
};
