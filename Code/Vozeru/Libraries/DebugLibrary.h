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

    // The editor is started by the user; the engine starts no other program.
    static bool IsEditorRunning();
    static void LaunchEditor();
    // True once a debugger session is attached; "Timeout while waiting for SciTE debugger to
    // connect to engine" after the time.
    static bool ConnectEditor(double timeoutSeconds = 10000.0);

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
