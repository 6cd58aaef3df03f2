// Memory figures from the system's table, saturated at 32 bits, and the machine's names.
#include "Platform/Host/Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
// Checks the parsing of memory tables against fixed texts with exact answers, then asks the
// running machine for figures and names, where mostly bounds can be checked. The last test takes
// the system's own look-up tool as its reference for host addresses and is skipped when that tool
// is absent.
TEST(Machine, MemoryFiguresComeFromTheTableAndSaturate)
{
    const char* table = "MemTotal:        8000000 kB\n"
                        "MemFree:          100000 kB\n"
                        "MemAvailable:    2000000 kB\n"
                        "SwapTotal:       1000000 kB\n"
                        "SwapFree:         500000 kB\n";
    Host::MemoryStatus status = Host::ParseMemoryInfo(table, 1u << 30);
    // Load is the share of memory not available: (8000000 - 2000000) / 8000000 is 75 percent.
    // MemFree plays no part when MemAvailable is given.
    EXPECT_EQ(status.myLoad, 75u);
    EXPECT_EQ(status.myTotalPhysical, 4294967295u) << "8 GB is beyond 32 bits";
    EXPECT_EQ(status.myAvailablePhysical, 2048000000u);
    EXPECT_EQ(status.myTotalPageFile, 4294967295u);
    // The page file figures add memory and swap: (2000000 + 500000) kB times 1024 is 2560000000,
    // still under the 32-bit limit, while the total of 9000000 kB is over it.
    EXPECT_EQ(status.myAvailablePageFile, 2560000000u);
    EXPECT_EQ(status.myTotalVirtual, 4294967295u);
    EXPECT_EQ(status.myAvailableVirtual, 4294967295u);

    Host::MemoryStatus old = Host::ParseMemoryInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\n"
                                                   "Cached: 100 kB\n",
                                                   0);
    // Free, buffers and cached stand in for the absent line: 100 + 50 + 100 kB.
    EXPECT_EQ(old.myAvailablePhysical, 250u * 1024) << "without MemAvailable";
    EXPECT_EQ(old.myLoad, 75u);
    // An empty table leaves the total at 0, and the load must come out as 0 with no division by
    // it.
    EXPECT_EQ(Host::ParseMemoryInfo("", 0).myLoad, 0u);
}

TEST(Machine, TheRunningMachineReportsItself)
{
    Host::MemoryStatus status = Host::GetMemoryStatus();
    EXPECT_LE(status.myLoad, 100u);
    EXPECT_GT(status.myTotalPhysical, 0u);
    EXPECT_GT(status.myAvailablePhysical, 0u);
    EXPECT_LE(status.myAvailablePhysical, status.myTotalPhysical);
    EXPECT_FALSE(Host::GetHostName().empty());
    EXPECT_EQ(Host::GetHostAddress(""), "");
    std::string address = Host::GetHostAddress("localhost");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(address.rfind("127.", 0), 0u) << address;
    EXPECT_FALSE(Host::GetAdapterAddresses().empty()) << "loopback at least";
}

// The address is the last that the system's own look-up lists for the name (getent shows each
// address once for every kind of socket; the stream ones are those a client connects to).
TEST(Machine, TheHostAddressIsTheLookupsLast)
{
    if (std::system("command -v getent >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "getent is not installed";
    for (const std::string& name : {std::string("localhost"), Host::GetHostName()})
    {
        // Stays empty when the look-up prints nothing, and GetHostAddress must then return an
        // empty string too.
        std::string last;
        if (FILE* pipe = popen(("getent ahostsv4 '" + name + "' 2>/dev/null").c_str(), "r"))
        {
            char line[256];
            while (std::fgets(line, sizeof line, pipe))
            {
                std::istringstream words(line);
                std::string address;
                std::string kind;
                words >> address >> kind;
                // Each match overwrites the one before, which leaves the last stream address.
                if (kind == "STREAM")
                    last = address;
            }
            pclose(pipe);
        }
        EXPECT_EQ(Host::GetHostAddress(name), last) << name;
    }
}
} // namespace
