// The active-VM stack, its sizing with the core's record pools, and the depth records of the
// script debugger.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/VM.h"

#include <algorithm>
#include <exception>

namespace
{
// Counting call levels stops here: a stack this deep is a runaway.
constexpr int kMaxCountedLevels = 10000;
// No script may ask for more levels than this; deeper activations grow the stack on demand.
constexpr int kMaxRequestedLevels = 65536;

void MakeCurrent(const TObject& globals)
{
    if (ttype(&globals) == LUA_TTABLE)
        CoreSetGlobals(VM::ourState, globals);
    else if (ttype(&VM::ourMasterGlobals) == LUA_TTABLE)
        CoreSetGlobals(VM::ourState, VM::ourMasterGlobals);
}

int Levels()
{
    return static_cast<int>(VM::ourActiveStack.size());
}

TObject NilValue()
{
    TObject value;
    setnilvalue(&value);
    return value;
}

bool SameTable(const TObject& a, const TObject& b)
{
    return ttype(&a) == LUA_TTABLE && ttype(&b) == LUA_TTABLE && hvalue(&a) == hvalue(&b);
}
} // namespace

std::vector<TObject> VM::ourActiveGlobals;
std::vector<TObject> VM::ourKeptGlobals;

void VM::ResizeActiveStack(std::size_t levels)
{
    ourActiveStack.resize(levels);
    ourActiveGlobals.resize(levels, NilValue());
}

int VM::LevelsRunningIn(const TObject& globals)
{
    int levels = 0;
    for (int level = 1; level <= ourActiveLevel; level++)
    {
        if (SameTable(ourActiveGlobals[static_cast<std::size_t>(level)], globals))
            levels++;
    }
    return levels;
}

bool VM::KeepGlobalsForRunningLevels(TObject& globals)
{
    if (!ourState || ttype(&globals) != LUA_TTABLE || LevelsRunningIn(globals) == 0)
        return false;
    // The table keeps its count in the total of globals tables, so the state stays open under
    // the script that runs in it.
    ourKeptGlobals.push_back(globals);
    setnilvalue(&globals);
    return true;
}

void VM::ReleaseKeptGlobalsIfUnused(const TObject& globals)
{
    auto kept = std::find_if(ourKeptGlobals.begin(), ourKeptGlobals.end(),
                             [&globals](const TObject& each) { return SameTable(each, globals); });
    if (kept == ourKeptGlobals.end() || LevelsRunningIn(globals) > 0)
        return;
    TObject released = *kept;
    ourKeptGlobals.erase(kept);
    ReleaseGlobalsTable(released);
}

void VM::PushActive(const GCPtr<VM>& vm)
{
    lua_State* L = GetState();
    VM* target = vm.operator->(); // a destroyed VM throws "Bad GCPtr dereference" here
    if (ttype(&target->myGlobals) != LUA_TTABLE)
        ThrowException("VM: %p has no globals table to run in", static_cast<void*>(target));
    if (ourActiveLevel + 1 >= Levels())
    {
        // The record pools keep their room for script functions beside the new levels.
        int room = ourPoolTotal - Levels();
        ResizeActiveStack(static_cast<std::size_t>(std::max(2, Levels() * 2)));
        if (CoreReserveRecordPools(Levels() + room))
            ourPoolTotal = Levels() + room;
    }
    ourActiveLevel++;
    ourActiveStack[static_cast<std::size_t>(ourActiveLevel)] = vm;
    ourActiveGlobals[static_cast<std::size_t>(ourActiveLevel)] = target->myGlobals;
    CoreSetGlobals(L, target->myGlobals);
    if (ourRecordDepths)
        ourDepthRecords.push_back({GetStackDepth(L), target->myGlobals});
}

void VM::PopActive()
{
    if (ourActiveLevel <= 0)
        return;
    // The leaving VM is still the running one while its hooks run (they ask who is calling);
    // it is released only once the stack is consistent again, since the release may destroy
    // it (and with the last globals table, close the state).
    GCPtr<VM> leaving = ourActiveStack[static_cast<std::size_t>(ourActiveLevel)];
    std::exception_ptr failure;
    try
    {
        if (VM* vm = leaving.Get())
            vm->OnLeave(false);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    ourActiveStack[static_cast<std::size_t>(ourActiveLevel)].Reset();
    const TObject left = ourActiveGlobals[static_cast<std::size_t>(ourActiveLevel)];
    setnilvalue(&ourActiveGlobals[static_cast<std::size_t>(ourActiveLevel)]);
    ourActiveLevel--;
    // The level below runs in the globals it came in with, even when its VM has been destroyed
    // meanwhile: its script goes on in its own names.
    if (ourState)
        MakeCurrent(ourActiveLevel == 0 ? ourMasterGlobals
                                        : ourActiveGlobals[static_cast<std::size_t>(ourActiveLevel)]);
    if (ourRecordDepths && !ourDepthRecords.empty())
        ourDepthRecords.pop_back();
    // Last, since releasing the last globals table closes the state.
    ReleaseKeptGlobalsIfUnused(left);
    if (failure)
        std::rethrow_exception(failure);
}

GCPtr<VM> VM::GetCurrentVM()
{
    return GetActiveVM(ourActiveLevel);
}

GCPtr<VM> VM::GetActiveVM(int level)
{
    if (level <= 0 || level > ourActiveLevel)
        return GCPtr<VM>();
    return ourActiveStack[static_cast<std::size_t>(level)];
}

int VM::GetStackDepth(lua_State* L)
{
    lua_Debug record;
    int depth = 0;
    while (lua_getstack(L, depth, &record))
    {
        depth++;
        if (depth >= kMaxCountedLevels)
            ThrowException("VM::GetStackDepth inifinite loop, or way too deep a stack");
    }
    return depth;
}

bool VM::SetStackSize(int n)
{
    if (ourState || n < DEFAULT_STACK_SIZE)
        return false;
    ourStackSize = n;
    return true;
}

int VM::SetFunctionPoolSize(int n)
{
    if (n < 0)
        return ourPoolTotal - Levels();
    int total = n + Levels();
    if (CoreReserveRecordPools(total))
        ourPoolTotal = total;
    return ourPoolTotal - Levels();
}

int VM::SetMessageStackSize(int n)
{
    if (ourActiveLevel < n - 1 && n <= kMaxRequestedLevels)
    {
        int room = ourPoolTotal - Levels();
        int former = Levels();
        ResizeActiveStack(static_cast<std::size_t>(n));
        int total = n + room;
        if (CoreReserveRecordPools(total))
            ourPoolTotal = total;
        if (ourPoolTotal - Levels() != room)
            ResizeActiveStack(static_cast<std::size_t>(former));
    }
    return Levels();
}

void VM::SetDebugged(bool on, const GCPtr<VM>& vm)
{
    VM* target = vm.operator->();
    auto found = std::find_if(ourDebuggedVMs.begin(), ourDebuggedVMs.end(),
                              [target](const GCPtr<VM>& each) { return each.Get() == target; });
    if (on)
    {
        if (found == ourDebuggedVMs.end())
            ourDebuggedVMs.push_back(vm);
        target->myDebugged = true;
        ourRecordDepths = true;
        return;
    }
    if (found != ourDebuggedVMs.end())
        ourDebuggedVMs.erase(found);
    target->myDebugged = false;
    ourRecordDepths = !ourDebuggedVMs.empty();
    if (!ourRecordDepths)
        ourDepthRecords.clear();
}

bool VM::FindStackRecord(int depth, TObject& globals)
{
    if (!ourRecordDepths || ourDepthRecords.empty() || ourDepthRecords.front().myDepth >= depth)
        return false;
    const DepthRecord* passed = nullptr;
    for (const DepthRecord& record : ourDepthRecords)
    {
        if (record.myDepth >= depth)
            break;
        passed = &record;
    }
    globals = passed->myGlobals;
    return true;
}
