#include "Core/VM/VM.h"

#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/BasicVMHandler.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/NativeFailure.h"
#include "Core/VM/NumberHandler.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/ScriptLoader.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/StringHandler.h"
#include "Core/VM/TableHandler.h"

#include <algorithm>
#include <cstring>

namespace
{
TObject NilValue()
{
    TObject value;
    setnilvalue(&value);
    return value;
}

// Both hash tables start at this size while the program has set none.
constexpr int kDefaultHashTableSize = 256;
// The string and user-data pool reserves this many blocks when the state is first made.
constexpr int kInitialStringPoolBlocks = 1024;
// Record pools hold this room for script functions until a script sets another.
constexpr int kDefaultFunctionPoolRoom = 256;
// Levels of the active-VM stack after start-up; deeper activations grow it.
constexpr int kInitialActiveLevels = 10;

ScriptHandlerBase* ourRegistering = nullptr;

int RegisterTrampoline(lua_State*)
{
    ourRegistering->Register();
    return 0;
}

// Makes the VM the top of the active-VM stack for the life of the guard.
class Activation
{
public:
    explicit Activation(const GCPtr<VM>& vm) { VM::PushActive(vm); }
    ~Activation() { VM::PopActive(); }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
};
} // namespace

lua_State* VM::ourState = nullptr;
unsigned int VM::ourStateSerial = 0;
TObject VM::ourMasterGlobals = NilValue();
int VM::ourGlobalsCount = 0;
std::vector<GCPtr<VM>> VM::ourActiveStack;
int VM::ourActiveLevel = 0;
bool VM::ourErrorFlag = false;
int VM::ourReportFloor = 0;
std::string VM::ourScriptExtension = ".ssx";
int VM::ourStackSize = DEFAULT_STACK_SIZE;
int VM::ourPoolTotal = 0;
bool VM::ourRecordDepths = false;
std::vector<VM::DepthRecord> VM::ourDepthRecords;
std::vector<GCPtr<VM>> VM::ourDebuggedVMs;
std::vector<std::string> VM::ourNamespaceNames;
AttributeCollection VM::ourTraceFilter;
VM::SystemManagerInterface* VM::ourSystemManager = nullptr;

VM::VM(bool withGlobals) : myGlobals(NilValue())
{
    InitialiseMasterState();
    if (withGlobals)
        NewGlobalsTable(myGlobals);
}

VM::~VM()
{
    if (myDebugged)
    {
        auto self = std::find_if(ourDebuggedVMs.begin(), ourDebuggedVMs.end(),
                                 [this](const GCPtr<VM>& vm) { return vm.Get() == this; });
        if (self != ourDebuggedVMs.end())
            ourDebuggedVMs.erase(self);
    }
    if (!KeepGlobalsForRunningLevels(myGlobals))
        ReleaseGlobalsTable(myGlobals);
}

lua_State* VM::GetState()
{
    if (!ourState)
        ThrowException("VM: the language state is closed");
    return ourState;
}

GCPtr<VM> VM::Self()
{
    // A pointer made from an object that no pointer holds yet would delete it when it goes.
    RELEASE_ASSERT(GetRefBlock()->myCount > 0);
    return GCPtr<VM>(this);
}

void VM::InitialiseMasterState()
{
    if (ourState)
        return;
    InitScriptLoader();
    int total = (ourPoolTotal == 0 ? kDefaultFunctionPoolRoom : ourPoolTotal) + GetMessageStackSize();
    if (CoreReserveRecordPools(total))
        ourPoolTotal = total;
    if (!CoreStringPoolReserved())
        CoreReserveStringPool(kInitialStringPoolBlocks);

    lua_State* L = lua_open(ourStackSize);
    if (!L)
        ThrowException("VM: the language state cannot be created");
    ourState = L;
    ourStateSerial++;
    // User-data types keep their tags for the whole run; a new state makes the same tags
    // again, in the same order, before anything else asks for one.
    int lastTag = static_cast<int>(ourTypeNames.size()) - 1;
    while (lastTag >= NUM_TAGS && lua_newtag(L) < lastTag)
    {
    }

    ourMasterGlobals = CoreGetGlobals(L);
    HoldValue(&ourMasterGlobals, true);
    int userDataSize = ourUserDataPoolSize == 0 ? kDefaultHashTableSize : ourUserDataPoolSize;
    int stringSize = ourStringPoolSize == 0 ? kDefaultHashTableSize : ourStringPoolSize;
    CoreResizeUserDataTable(L, userDataSize);
    CoreResizeStringTable(L, stringSize);
    long long allocated = CoreBytesInUse(L);
    lua_setgcthreshold(L, static_cast<int>(allocated / 1024));

    // Sizes every start repeats: shown when debug lines are asked for.
    TraceDebug("VM user data type pool: %d types\n", ourUserDataPoolSize);
    TraceDebug("VM string type pool: %d types\n", ourStringPoolSize);
    TraceDebug("VM GC threshold and block size: %d bytes\n", static_cast<int>(allocated));

    OpenBaseLibrary(L);
    RegisterBuiltinLibraries();

    if (GetMessageStackSize() < 2)
        SetMessageStackSize(kInitialActiveLevels);
    ourActiveStack[0].Reset();
    ourActiveLevel = 0;
}

void VM::RegisterBuiltinLibraries()
{
    GCPtr<ScriptHandlerBase> handlers[] = {
        GCPtr<ScriptHandlerBase>(new BasicVMHandler),
        GCPtr<ScriptHandlerBase>(new NumberHandler),
        GCPtr<ScriptHandlerBase>(new StringHandler),
        GCPtr<ScriptHandlerBase>(new TableHandler),
    };
    for (GCPtr<ScriptHandlerBase>& handler : handlers)
    {
        RegisterProtected(*handler);
        if (!handler->GetName().empty())
            AddNamespaceName(handler->GetName());
    }
}

void VM::RegisterProtected(ScriptHandlerBase& handler)
{
    lua_State* L = ourState;
    bool inScript = CoreInProtectedCall(L);
    int top = lua_gettop(L);
    ScriptHandlerBase* previous = ourRegistering;
    ourRegistering = &handler;
    int status = 0;
    try
    {
        lua_pushcfunction(L, RegisterTrampoline);
        status = lua_call(L, 0, 0);
    }
    catch (...)
    {
        ourRegistering = previous;
        lua_settop(L, top);
        throw;
    }
    ourRegistering = previous;
    lua_settop(L, top);
    if (status == 0)
        return;
    // The error has been reported already: inside a script it ends that script's call, and
    // outside any script it becomes an engine exception rather than the end of the program.
    if (inScript)
        lua_error(L, nullptr);
    ourErrorFlag = false;
    ThrowException("VM: registering the library \"%s\" failed", handler.GetName().c_str());
}

void VM::CloseMasterState()
{
    lua_State* L = ourState;
    HoldValue(&ourMasterGlobals, false);
    CoreCollectFully(L);
    ourDepthRecords.clear();
    lua_close(L);
    setnilvalue(&ourMasterGlobals);
    ourState = nullptr;
    CheckMemoryLeaks();
}

void VM::NewGlobalsTable(TObject& out)
{
    setnilvalue(&out);
    if (!ourState)
        return;
    ScriptValue master;
    master.Assign(ourMasterGlobals, false);
    ScriptValue copy;
    Clone(master, copy, false);
    if (ttype(&copy.GetValue()) != LUA_TTABLE)
        ThrowException("VM: the master globals could not be copied");
    out = copy.GetValue();
    HoldValue(&out, true);
    ourGlobalsCount++;
}

void VM::ReleaseGlobalsTable(TObject& globals)
{
    if (ttype(&globals) != LUA_TTABLE)
        return;
    HoldValue(&globals, false);
    setnilvalue(&globals);
    ourGlobalsCount--;
    if (ourGlobalsCount == 0 && ourState)
        CloseMasterState();
}

void VM::HoldValue(TObject* value, bool add)
{
    if (ourState)
        CoreHoldValue(ourState, value, add);
}

void VM::HoldField(const TObject& table, const std::string& key, bool add)
{
    if (ourState)
        CoreHoldField(ourState, table, key, add);
}

void VM::RemoveField(const TObject& table, const std::string& name)
{
    if (ourState)
        CoreRemoveOwnedField(ourState, table, name);
}

bool VM::AddHandler(const GCPtr<ScriptHandlerBase>& handler)
{
    const std::string& name = handler->GetName();
    for (const GCPtr<ScriptHandlerBase>& existing : myHandlers)
    {
        if (existing->GetName() == name)
            return false;
    }
    myHandlers.push_back(handler);
    if (!name.empty())
        AddNamespaceName(name);
    try
    {
        Activation active(Self());
        RegisterProtected(*handler);
    }
    catch (...)
    {
        myHandlers.pop_back();
        throw;
    }
    return true;
}

void VM::InheritFrom(const GCPtr<VM>& parent, const std::string& name)
{
    if (!name.empty())
    {
        Activation active(Self());
        CorePushValue(ourState, parent->myGlobals);
        lua_setglobal(ourState, name.c_str());
    }
    std::vector<GCPtr<ScriptHandlerBase>> handlers = parent->myHandlers;
    for (const GCPtr<ScriptHandlerBase>& handler : handlers)
        AddHandler(handler);
    mySearchPaths = parent->mySearchPaths;
}

void VM::AddSearchPath(const std::string& folder)
{
    if (std::find(mySearchPaths.begin(), mySearchPaths.end(), folder) == mySearchPaths.end())
        mySearchPaths.push_back(folder);
}

bool VM::ReadScriptFile(const std::string& path, std::string& text)
{
    text = ReadScriptText(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return true;
}

namespace
{
// A run succeeded when no error was reported; a run that could not start (a file that cannot
// be opened, memory exhausted) fails too, though it reports nothing. A bail ends a run
// quietly and counts as success.
bool RunSucceeded(int status)
{
    bool reported = VM::ourErrorFlag;
    VM::ourErrorFlag = false;
    return !reported && (status == 0 || status == LUA_ERRRUN);
}

std::string CandidatePath(const std::string& folder, const std::string& name)
{
    std::string candidate = folder + name;
    std::size_t extension = candidate.find(VM::ourScriptExtension);
    if (extension == std::string::npos || extension + VM::ourScriptExtension.size() != candidate.size())
        candidate += VM::ourScriptExtension;
    return candidate;
}

// For a name that no search path holds: a line for each path that was tried, with its folder.
std::string DescribeLookup(const std::vector<std::string>& searchPaths, const std::string& name)
{
    // A short name ("Boot/nosuch") does not tell a user which file to make: each whole path that
    // was tried, and the folder it should be in, named as the user's own folder names them.
    std::string described;
    for (const std::string& folder : searchPaths)
    {
        std::string candidate = UserPathOf(CandidatePath(folder, name));
        std::size_t slash = candidate.rfind('/');
        std::string within = slash == std::string::npos ? std::string(".") : candidate.substr(0, slash);
        described += "\nLooked for " + candidate + " in the folder " + within;
    }
    return described;
}
} // namespace

std::string VM::FindScriptFile(const std::string& name) const
{
    for (const std::string& folder : mySearchPaths)
    {
        std::string candidate = CandidatePath(folder, name);
        if (FileSystem::IsFile(candidate))
            return candidate;
    }
    return std::string();
}

bool VM::ExecuteFile(const std::string& name)
{
    lua_State* L = GetState();
    int top = lua_gettop(L);
    std::string path = FindScriptFile(name);
    if (path.empty())
    {
        TraceError("VM::Error executing file %s, file does not exist.%s", name.c_str(),
                   DescribeLookup(mySearchPaths, name).c_str());
        lua_settop(L, top);
        return false;
    }
    bool result = false;
    GCPtr<VM> self = Self();
    PushActive(self);
    try
    {
        result = RunSucceeded(RunScriptFile(L, path));
    }
    catch (const Exception& error)
    {
        ourErrorFlag = false;
        const std::string place = TakeNativeFailurePlace();
        TraceError("VM: %x. Error executing script: %s%s", LowAddress(this), error.what(), place.c_str());
    }
    catch (...)
    {
        ourErrorFlag = false;
        TraceError("VM::Unknown error from VM in file %s. Bailing message handler.", name.c_str());
    }
    lua_settop(L, top);
    PopActive();
    return result;
}

bool VM::ExecuteString(const std::string& text)
{
    GCPtr<VM> self = Self();
    PushActive(self);
    bool result = false;
    std::string exception;
    try
    {
        result = DoString(text, &exception);
    }
    catch (...)
    {
        PopActive();
        throw;
    }
    PopActive();
    // The machine that started the script reports what ended it.
    if (!exception.empty())
        TraceRelease("VM: Error executing script: %s", exception.c_str());
    return result;
}

bool VM::ExecuteStringAs(const std::string& text, const std::string& name)
{
    GCPtr<VM> self = Self();
    PushActive(self);
    const int floor = ourReportFloor;
    ourReportFloor = GetStackDepth(GetState());
    const std::string chunk = "=" + name;
    bool result = false;
    std::string exception;
    try
    {
        result = DoString(text, &exception, &chunk);
    }
    catch (...)
    {
        ourReportFloor = floor;
        PopActive();
        throw;
    }
    ourReportFloor = floor;
    PopActive();
    if (!exception.empty())
        TraceRelease("VM: Error executing script: %s", exception.c_str());
    return result;
}

bool VM::DoString(const std::string& text, std::string* exception, const std::string* name)
{
    lua_State* L = GetState();
    int top = lua_gettop(L);
    bool result = false;
    try
    {
        result = RunSucceeded(name ? lua_dobuffer(L, text.c_str(), std::strlen(text.c_str()), name->c_str())
                                   : lua_dostring(L, text.c_str()));
    }
    catch (const Exception& error)
    {
        ourErrorFlag = false;
        if (exception)
            *exception = error.what();
    }
    catch (...)
    {
        ourErrorFlag = false;
        TraceError("VM::Unknown error from VM. Bailing message handler.");
    }
    lua_settop(L, top);
    return result;
}

bool VM::DoFile(const std::string& path)
{
    if (!FileSystem::IsFile(path))
        return false;
    lua_State* L = GetState();
    int top = lua_gettop(L);
    bool result = false;
    try
    {
        result = RunSucceeded(RunScriptFile(L, path));
    }
    catch (const Exception& error)
    {
        ourErrorFlag = false;
        TraceRelease("VM: Error executing script: %s", error.what());
    }
    catch (...)
    {
        ourErrorFlag = false;
        TraceError("VM::Unknown error from VM in file %s. Bailing message handler.", path.c_str());
    }
    lua_settop(L, top);
    return result;
}
