// A script environment: its own globals table in the one shared language state, its script
// libraries and the folders its script files are looked up in. The state is opened by the first
// VM and closed when the last globals table goes. VMs are made with new and held by GCPtr<VM>.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/Lua/lobject.h"

#include <map>
#include <string>
#include <vector>

struct lua_State;
class ScriptHandlerBase;
class ScriptValue;

class VM : public virtual GCObject
{
public:
    // A world or the governor: the context whose managers and configuration are current.
    class SystemManagerInterface
    {
    public:
        virtual ~SystemManagerInterface() = default;
        // Makes this context current; returns the one current before (null when none, or
        // when this one already was).
        virtual SystemManagerInterface* Activate() = 0;
    };

    // The per-tag functions of user-data types.
    using GcFunction = void (*)(void* block);
    using CloneFunction = void* (*)(lua_State* L, const void* value);
    using CompareFunction = bool (*)(const void* a, const void* b);
    using ToStringFunction = std::string (*)(const void* block);
    using ExportFunction = bool (*)(const void* block, const std::string& name,
                                    std::map<std::string, double>& out);

    explicit VM(bool withGlobals);
    ~VM() override;
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;

    virtual bool ExecuteFile(const std::string& name);
    // Runs the text in this VM; an engine exception that ends it is reported on the release
    // channel ("VM: Error executing script: ...").
    virtual bool ExecuteString(const std::string& text);
    // Runs the text as ExecuteString does, as a chunk of its own name: its errors name it ("at line
    // 1 in NAME", "NAME, line 1") and tell of no script frame below it, such as the boot script
    // that waits in System.MainLoop while a studio session's line runs.
    bool ExecuteStringAs(const std::string& text, const std::string& name);
    // Reports a script error raised while this VM ran; sets the error flag.
    virtual void ReportError(const std::string& message);
    // The report of an error raised while no VM runs, and of a plain VM.
    static void ReportBasicError(const std::string& message);
    virtual SystemManagerInterface* GetSystemManager() { return nullptr; }
    // Called whenever this VM leaves the top of the active-VM stack.
    virtual void OnLeave(bool) {}

    // False, with nothing changed, when a handler of the same name is there already.
    bool AddHandler(const GCPtr<ScriptHandlerBase>& handler);
    void InheritFrom(const GCPtr<VM>& parent, const std::string& name);
    void AddSearchPath(const std::string& folder);
    const std::vector<std::string>& GetSearchPaths() const { return mySearchPaths; }
    // The file that ExecuteFile runs for the name: the first search path that holds it, the
    // script extension added when the name lacks it; "" when none holds it.
    std::string FindScriptFile(const std::string& name) const;
    const std::vector<GCPtr<ScriptHandlerBase>>& GetHandlers() const { return myHandlers; }

    // This VM's globals table, or nil for a VM built without one.
    const TObject& GetGlobals() const { return myGlobals; }
    // Out becomes the globals (empty name) or the table under name; false when that is no
    // table, out then unchanged.
    bool GetNamespaceTable(const std::string& name, TObject& out) const;
    // Numbers of a variable by dotted path, for the agent monitor.
    bool LookupVariable(const std::string& table, const std::string& name,
                        std::map<std::string, double>& out);
    bool IsDebugged() const { return myDebugged; }

    // The text of a script file through the script loader, carriage returns removed.
    static bool ReadScriptFile(const std::string& path, std::string& text);
    // Run in whatever globals are current, without activation.
    static bool DoFile(const std::string& path);
    // False on a script error (already reported) or an engine exception, which is not reported
    // here: its text goes to exception, when given, for the caller to report.
    static bool DoString(const std::string& text, std::string* exception = nullptr,
                         const std::string* name = nullptr);

    // The active-VM stack: every entry into a VM's scripts is bracketed by these.
    static void PushActive(const GCPtr<VM>& vm);
    static void PopActive();
    static GCPtr<VM> GetCurrentVM();
    template <class T>
    static GCPtr<T> GetCurrentAs();
    static GCPtr<VM> GetActiveVM(int level);
    static int GetActiveLevel() { return ourActiveLevel; }
    static int GetStackDepth(lua_State* L);

    static bool SetStackSize(int n);
    static int SetFunctionPoolSize(int n);
    static int SetMessageStackSize(int n);
    static int GetMessageStackSize() { return static_cast<int>(ourActiveStack.size()); }

    static void SetDebugged(bool on, const GCPtr<VM>& vm);
    static bool FindStackRecord(int depth, TObject& globals);

    // Memory and collection controls.
    static void SetGC(int userDataSlices, int sweepPeriod, int stringSlices);
    static void CollectGarbage(bool fromClass);
    static double GetGCTime();
    static void ResetGCTime();
    static int SetStringPoolSize(int n);
    static int GetStringPoolSize() { return ourStringPoolSize; }
    static int GetUserDataPoolSize() { return ourUserDataPoolSize; }
    static int UpdatePools();
    // A user-data pool changed by delta blocks: the total, the core pool and the hash table follow.
    static void AddUserDataPoolBlocks(int delta);
    static void CheckMemoryLeaks();

    // Globals tables: a deep copy of the master, counted; released by ReleaseGlobalsTable, the
    // last of which closes the state.
    static void NewGlobalsTable(TObject& out);
    static void ReleaseGlobalsTable(TObject& globals);
    static void HoldValue(TObject* value, bool add);
    static void HoldField(const TObject& table, const std::string& key, bool add);
    // Clears an entry and takes the removed value's whole ownership count.
    static void RemoveField(const TObject& table, const std::string& name);

    // Namespaces: dotted paths of tables from the current globals.
    static void PushNamespace(const std::string& path);
    static void PopNamespace();
    static void RegisterFunction(const std::string& name, lua_CFunction function, const std::string& path);
    static void DeclareNamespace(const std::string& path);
    static void CallInNamespace(lua_CFunction function, const std::string& path);
    static void RegisterTagMethod(const std::string& event, int tag, lua_CFunction function);
    static bool RenameGlobal(const std::string& oldName, const std::string& newName);
    static void AddNamespaceName(const std::string& name);
    static const std::vector<std::string>& GetNamespaceNames() { return ourNamespaceNames; }
    static int TagOf(const TObject& value);

    // Copies a value for another VM: tables deep, user data through their type's clone.
    static void Clone(const ScriptValue& source, ScriptValue& destination, bool lock);
    static bool DeepEqual(const TObject& a, const TObject& b);
    // Pushes a deep copy of a value: new tables, keys shared, user data through their clone.
    static void PushDeepCopy(lua_State* L, const TObject& value, int depth = 0);

    // Formats the message (cut to 1023 characters) and raises it as a script error.
    [[noreturn]] static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Appends the call-stack details of the error being handled: where it was raised and, when
    // more than one script function was running, a short traceback of them.
    static void FormatErrorReport(std::string& out);
    static constexpr std::size_t kTracebackFrames = 8;

    // The replacements of the base library's tostring and type, and their registry lookup.
    static void OpenBaseLibrary(lua_State* L);
    static int ScriptToString(lua_State* L);
    static int ScriptType(lua_State* L);
    static std::string UserDataTypeName(int tag);
    // The registered text of a user datum; false when its tag has no text function.
    static bool UserDataText(const TObject& value, std::string& out);

    // Script tracing (the basic globals Trace and Error).
    static void TraceArguments(const AttributeCollection& channels, int formatPosition);
    static std::string FormatArguments(int formatPosition);

    // The shared state, or null while no VM with globals exists.
    static lua_State* ourState;
    // Bumped each time a state is opened, so that held values can tell their state is gone.
    static unsigned int ourStateSerial;
    static TObject ourMasterGlobals;
    static int ourGlobalsCount;
    static std::vector<GCPtr<VM>> ourActiveStack;
    // The globals each level runs in, beside ourActiveStack: a level whose VM is destroyed while
    // it runs still has them.
    static std::vector<TObject> ourActiveGlobals;
    // Globals of VMs destroyed while some level still ran in them, held until none does.
    static std::vector<TObject> ourKeptGlobals;
    static int ourActiveLevel;
    static bool ourErrorFlag;
    // Script frames below this many are no part of the running script's error reports.
    static int ourReportFloor;
    static std::string ourScriptExtension;
    static int ourStackSize;
    static int ourPoolTotal;
    // Kept by the language core's collector, which uses them as the floors of its hash tables.
    static int& ourUserDataPoolSize;
    static int& ourStringPoolSize;
    static double& ourGCTime;
    static bool ourRecordDepths;

    struct DepthRecord
    {
        int myDepth;
        TObject myGlobals;
    };
    static std::vector<DepthRecord> ourDepthRecords;
    static std::vector<GCPtr<VM>> ourDebuggedVMs;
    static std::vector<std::string> ourNamespaceNames;

    // The user-data registry, indexed by tag.
    static std::vector<std::string> ourTypeNames;
    static std::vector<GcFunction> ourGcFunctions;
    static std::vector<CloneFunction> ourCloneFunctions;
    static std::vector<CompareFunction> ourCompareFunctions;
    static std::vector<ToStringFunction> ourToStringFunctions;
    static std::vector<ExportFunction> ourExportFunctions;

    static AttributeCollection ourTraceFilter;
    // The context in force; set by the governor and by a world's activation.
    static SystemManagerInterface* ourSystemManager;

    // Opens the shared state with its master globals and built-in libraries, when there is
    // none; every constructor runs it, and so do agent classes built before any agent.
    static void InitialiseMasterState();

protected:
    // For a VM built without globals: takes over a table already counted by its maker.
    void AdoptGlobals(const TObject& globals) { myGlobals = globals; }
    // A counted pointer to this VM, which some pointer must hold already.
    GCPtr<VM> Self();
    // The shared state; throws when it has been closed.
    static lua_State* GetState();

private:
    // Both halves of the active-VM stack grow together.
    static void ResizeActiveStack(std::size_t levels);
    // How many levels of the active-VM stack run in the globals.
    static int LevelsRunningIn(const TObject& globals);
    // For a VM being destroyed while a script of its own still runs: the script goes on to the end
    // of its function, in its own names, so the stack keeps the globals, held, until the last
    // level that runs in them leaves; globals is nil afterwards. False, with nothing changed, when
    // no level runs in them.
    static bool KeepGlobalsForRunningLevels(TObject& globals);
    // Releases kept globals that no level runs in any more.
    static void ReleaseKeptGlobalsIfUnused(const TObject& globals);

    static void AppendTraceback(lua_State* L, int firstLevel, std::string& out);
    static void RegisterBuiltinLibraries();
    static void CloseMasterState();
    // Runs Register of a handler; a script error becomes the error of the running script, or
    // an Exception when no script runs.
    static void RegisterProtected(ScriptHandlerBase& handler);

    bool myDebugged = false;
    std::vector<GCPtr<ScriptHandlerBase>> myHandlers;
    std::vector<std::string> mySearchPaths;
    TObject myGlobals;
};

template <class T>
GCPtr<T> VM::GetCurrentAs()
{
    GCPtr<T> result;
    result.DynamicCast(GetCurrentVM());
    return result;
}
