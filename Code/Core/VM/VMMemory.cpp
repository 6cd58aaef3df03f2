// The program's controls over the language core's memory and collector.
#include "Core/Foundation/Clock.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"

namespace
{
// String pool sizes a script may ask for.
constexpr int kLargestStringPool = 1 << 24;
} // namespace

double VM::ourGCTime = 0.0;
int VM::ourGCUserDataSlices = 20;
int VM::ourGCSweepPeriod = 20;
int VM::ourGCStringSlices = 20;

void VM::SetGC(int userDataSlices, int sweepPeriod, int stringSlices)
{
    ourGCUserDataSlices = userDataSlices;
    ourGCSweepPeriod = sweepPeriod;
    ourGCStringSlices = stringSlices;
    CoreSetGCParameters(userDataSlices, sweepPeriod, stringSlices);
}

void VM::CollectGarbage(bool fromClass)
{
    if (!ourState)
        return;
    double start = GetHighResolutionTime();
    CoreCollectStep(ourState, fromClass);
    ourGCTime += GetHighResolutionTime() - start;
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
    int old = ourStringPoolSize;
    ourStringPoolSize = n;
    if (CoreReserveStringPool(ourUserDataPoolSize + n) != ourUserDataPoolSize + n)
    {
        ourStringPoolSize = old;
        return old;
    }
    if (ourState && n > 0)
    {
        CoreResizeStringTable(ourState, n);
        CoreSetHashTableFloors(n, ourUserDataPoolSize);
    }
    return n;
}

int VM::UpdatePools()
{
    return CoreReserveStringPool(ourUserDataPoolSize + ourStringPoolSize);
}

void VM::AddUserDataPoolBlocks(int delta)
{
    ourUserDataPoolSize += delta;
    UpdatePools();
    if (ourState && ourUserDataPoolSize > 0)
    {
        CoreResizeUserDataTable(ourState, ourUserDataPoolSize);
        CoreSetHashTableFloors(ourStringPoolSize, ourUserDataPoolSize);
    }
}

void VM::CheckMemoryLeaks()
{
    CoreCheckLeaks();
}
