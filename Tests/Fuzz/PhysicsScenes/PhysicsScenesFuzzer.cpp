// Random scenes through the simulator for as long as the fuzzer runs: the input's first eight
// bytes are the seed of a scene (RandomScenes.h), which must keep every invariant. A seed found
// to break one goes into the fixed seeds of the scene tests.
#include "Core/Foundation/Trace.h"
#include "RandomScenes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t seed = 0;
    std::memcpy(&seed, data, std::min(size, sizeof(seed)));
    std::string faults = RandomScenes::Check(seed);
    if (!faults.empty())
    {
        std::fprintf(stderr, "%s", faults.c_str());
        std::abort();
    }
    return 0;
}
