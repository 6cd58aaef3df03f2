/*
 * Gathers memory, name and network figures from Linux's proc files and socket calls.
 * GetMemoryStatus reads the texts and leaves the arithmetic to ParseMemoryInfo, which works on its
 * arguments alone and can be run on a prepared text. Failed look-ups give empty strings, empty
 * lists or zeros instead of errors.
 */
#include "Platform/Host/Machine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

namespace Host
{
namespace
{
// The user address space of a 64-bit Linux process.
constexpr std::uint64_t kAddressSpace = std::uint64_t(1) << 47;

std::uint32_t Saturate(std::uint64_t value)
{
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Reads until the end instead of asking for a size, since proc files report a size of 0. A file
// that cannot be opened gives an empty string.
std::string ReadWholeFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// "VmSize:" of /proc/self/status, in bytes.
std::uint64_t AddressSpaceInUse()
{
    std::istringstream lines(ReadWholeFile("/proc/self/status"));
    std::string line;
    while (std::getline(lines, line))
    {
        // Searching backwards from position 0 can only match at the start of the line.
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    return 0;
}
} // namespace

MemoryStatus ParseMemoryInfo(const std::string& memoryInfo, std::uint64_t addressSpaceInUse)
{
    std::map<std::string, std::uint64_t> fields;
    std::istringstream lines(memoryInfo);
    std::string line;
    while (std::getline(lines, line))
    {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Figures are in kB.
        fields[line.substr(0, colon)] = std::strtoull(line.c_str() + colon + 1, nullptr, 10) * 1024;
    }
    // A missing field reads as 0 through the map's operator[]. MemAvailable is tested with count
    // because older kernels lack it, and the sum of the other three then stands in.
    std::uint64_t total = fields["MemTotal"];
    std::uint64_t available = fields.count("MemAvailable")
                                  ? fields["MemAvailable"]
                                  : fields["MemFree"] + fields["Buffers"] + fields["Cached"];
    // Keeps the unsigned subtraction below from wrapping round.
    available = std::min(available, total);
    MemoryStatus status;
    // Worked out from the full 64-bit figures before they saturate: 8000 kB in total with 2000 kB
    // available gives 75.
    status.myLoad = total ? static_cast<std::uint32_t>((total - available) * 100 / total) : 0;
    status.myTotalPhysical = Saturate(total);
    status.myAvailablePhysical = Saturate(available);
    status.myTotalPageFile = Saturate(total + fields["SwapTotal"]);
    status.myAvailablePageFile = Saturate(available + fields["SwapFree"]);
    status.myTotalVirtual = Saturate(kAddressSpace);
    status.myAvailableVirtual = Saturate(kAddressSpace - std::min(addressSpaceInUse, kAddressSpace));
    return status;
}

MemoryStatus GetMemoryStatus()
{
    return ParseMemoryInfo(ReadWholeFile("/proc/meminfo"), AddressSpaceInUse());
}

std::string GetHostName()
{
    char name[256] = {};
    // The last byte stays zero, because a name cut to fit may come back without a terminator.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

std::string GetHostAddress(const std::string& hostName)
{
    if (hostName.empty())
        return std::string();
    addrinfo hints{};
    // IPv4 alone makes the cast to sockaddr_in below valid, and one socket type keeps an address
    // from being listed once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::string();
    // The look-up's last address, as the engine has always taken it.
    const addrinfo* last = found;
    while (last->ai_next)
        last = last->ai_next;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(last->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
    // The list owns the address, so it is freed only after the text has been made.
    freeaddrinfo(found);
    return text;
}

std::vector<std::vector<std::uint8_t>> GetAdapterAddresses()
{
    std::vector<std::vector<std::uint8_t>> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        // An interface can appear once per address family, and some entries have no address; the
        // packet entry is the one that carries the hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The reported length is capped at the size of the array it describes.
        std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof(link->sll_addr));
        adapters.emplace_back(link->sll_addr, link->sll_addr + length);
    }
    freeifaddrs(list);
    return adapters;
}
} // namespace Host
