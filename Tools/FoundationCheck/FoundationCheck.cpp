// A small self-check of the engine foundation, run by the README's run command until the
// engine program exists: it exercises tracing, tags, configuration, counted pointers and
// pools, and reports each result on the release channel.
#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Intersection.h"
#include "Core/Geometry/MathsConstants.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Crust/Governor/Governor.h"

#include <cmath>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A named check that passes by returning true; returning false or throwing a standard exception
// counts as a failure.
struct Check
{
    const char* name;
    std::function<bool()> run;
};

// Adds nothing to the counted base, since the pointer check needs only an object that can be
// deleted.
struct Shared : GCObject
{
};

bool CheckTags()
{
    AttributeCollection channels;
    channels += "error";
    channels += "engine";
    AttributeCollection filter;
    filter += "error";
    // The match has a direction: the channels, which hold both names, match the filter's one, but
    // the filter does not match the channels.
    return channels.ToString() == "[ engine error ]" && channels.Match(filter, 3) &&
           !filter.Match(channels, 3);
}

bool CheckConfiguration()
{
    Governor::Instance().MakeCurrent();
    SetConfigDouble("use_dx9", 1.0);
    // The value is stored as a number: it reads as true when asked for as a bool, but asking for
    // text gives the default, so numbers are not turned into text.
    return GetConfigBool("use_dx9", false) && GetConfigString("use_dx9", "none") == "none";
}

bool CheckCountedPointers()
{
    GCPtr<Shared> first(new Shared);
    GCPtr<Shared> second(first);
    // The object is deleted while the second pointer still refers to it; using that pointer must
    // throw and not reach freed memory.
    first.DeleteObject();
    try
    {
        (void)*second;
    }
    catch (const Exception& caught)
    {
        return std::string(caught.what()) == "Bad GCPtr dereference";
    }
    // Reached only when the dereference did not throw, which is the failure.
    return false;
}

bool CheckPools()
{
    MemoryManager pool(64, 4, "FoundationCheck");
    std::vector<void*> blocks;
    // Six blocks are two more than the 4 the pool is made with, so it has to serve requests beyond
    // that number and still count none in use once all are back.
    for (int i = 0; i < 6; ++i)
        blocks.push_back(pool.Alloc(64));
    for (void* block : blocks)
        pool.Free(block);
    return pool.GetInUse() == 0 && pool.GetFreeRoom() == 0 && pool.GetReserveCount() == 4;
}
bool CheckMaths()
{
    Quatn turn;
    turn.SetEuler(0.3f, -0.7f, 1.1f);
    float x, y, z;
    turn.GetEuler(x, y, z);
    Vector axis(1, 0, 0);
    Quatn quarter;
    quarter.SetEuler(0, 0, kHalfPi);
    axis.Rotate(quarter);
    // The angles must survive the trip through the quaternion within float rounding, and a quarter
    // turn must take the x axis onto y.
    return std::fabs(x - 0.3f) < 1e-5f && std::fabs(y + 0.7f) < 1e-5f && std::fabs(z - 1.1f) < 1e-5f &&
           std::fabs(axis.y - 1.0f) < 1e-6f;
}

bool CheckGeometry()
{
    double t, u, v;
    int front = IntersectRayTriangle(Vector(0.25f, 0.25f, 1), Vector(0, 0, -1), Vector(0, 0, 0),
                                     Vector(1, 0, 0), Vector(0, 1, 0), t, u, v);
    // The ray starts at height 1 and points straight down, so it meets the triangle at t = 1.
    // These values are exact in binary, which is why they are compared without a tolerance.
    return front == 1 && t == 1.0 && u == 0.25 && v == 0.25;
}
} // namespace

int main()
{
    double start = GetHighResolutionTime();
    std::vector<Check> checks = {
        {"tags", CheckTags},
        {"configuration", CheckConfiguration},
        {"counted pointers", CheckCountedPointers},
        {"pools", CheckPools},
        {"maths", CheckMaths},
        {"geometry", CheckGeometry},
    };

    int failures = 0;
    for (const Check& check : checks)
    {
        // Stays false if the check throws, so the failure is counted and the remaining checks
        // still run.
        bool passed = false;
        try
        {
            passed = check.run();
        }
        catch (const std::exception& caught)
        {
            TraceRelease("%s threw: %s\n", check.name, caught.what());
        }
        TraceRelease("%-18s %s\n", check.name, passed ? "ok" : "FAILED");
        failures += passed ? 0 : 1;
    }
    TraceRelease("Foundation self-check: %zu checks, %d failed, %.3f ms\n", checks.size(), failures,
                 (GetHighResolutionTime() - start) * 1000.0);
    return failures == 0 ? 0 : 1;
}
