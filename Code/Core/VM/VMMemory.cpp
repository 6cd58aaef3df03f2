// The program's controls over the language core's memory and collector.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"

namespace
{
// String pool sizes a script may ask for.
constexpr int kLargestStringPool = 1 << 24;
} // namespace

void VM::SetGC(int userDataSlices, int sweepPeriod, int stringSlices)
{
    CoreSetGCParameters(userDataSlices, sweepPeriod, stringSlices);
}

void VM::CollectGarbage(bool fromClass)
{
    if (ourState)
        CoreCollectStep(ourState, fromClass);
}

double VM::GetGCTime()
{
    return ourGCTime;
}

void VM::ResetGCTime()
{
    ourGCTime = 0.0;
}

int VM::SetStringPoolSize(int n)
{
    if (n < 0 || n > kLargestStringPool)
        return ourStringPoolSize;
    return CoreSetStringPoolSize(ourState, n);
}

int VM::UpdatePools()
{
    return CoreUpdatePools();
}

void VM::AddUserDataPoolBlocks(int delta)
{
    ourUserDataPoolSize += delta;
    UpdatePools();
    if (ourState)
        CoreResizeUserDataTableToPools(ourState);
}

void VM::CheckMemoryLeaks()
{
    CoreCheckLeaks();
}
