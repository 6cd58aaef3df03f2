// What the engine reports about the machine it runs on: memory figures, the host's name and
// address, and the hardware addresses of its network adapters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Host
{
// Memory figures in the shape of the 32-bit system's memory status: each a count that a
// figure beyond 32 bits saturates at 4294967295.
struct MemoryStatus
{
    std::uint32_t myLoad = 0; // percent of physical memory in use
    std::uint32_t myTotalPhysical = 0;
    std::uint32_t myAvailablePhysical = 0;
    std::uint32_t myTotalPageFile = 0; // physical memory and swap together
    std::uint32_t myAvailablePageFile = 0;
    std::uint32_t myTotalVirtual = 0; // address space of the process
    std::uint32_t myAvailableVirtual = 0;
};

MemoryStatus GetMemoryStatus();
// The figures from the text of /proc/meminfo and the process's address-space use in bytes.
MemoryStatus ParseMemoryInfo(const std::string& memoryInfo, std::uint64_t addressSpaceInUse);

// "" when the name cannot be read.
std::string GetHostName();
// The last IPv4 address that the name's look-up lists, as dotted text; "" when it has none.
std::string GetHostAddress(const std::string& hostName);

// The hardware address of every network adapter, in the order the system lists them;
// adapters without one give an empty entry.
std::vector<std::vector<std::uint8_t>> GetAdapterAddresses();
} // namespace Host
