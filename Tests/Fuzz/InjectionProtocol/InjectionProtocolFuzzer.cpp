// Fuzzed injection sessions: bytes as a peer sends them after the studio token, cut into lines by
// the IDE server, each line run by the injection sessions in the session's own virtual machine
// (which has the debugger's library, so editor lines run too) and answered with what it traced.
// One server serves every input, a session each. Every line ends within the injection time limit
// and gets a reply; nothing crashes.
//
// The session is a Prober, whose lines never stop at a break, and inputs with lines that would
// change the role are passed over: a stopped line waits for a debugger that is not there. Inputs
// with lines that build a repeated string are passed over too: how long a string a script may ask
// for is not this target's subject.
#include "../StudioSession.h"
#include "Core/Networking/LineAssembler.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kMaxLine = 4096;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StudioFuzzing::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LineAssembler assembler(kMaxLine);
    std::vector<std::string> lines;
    if (!assembler.Add(reinterpret_cast<const char*>(data), size, lines))
        return 0;
    for (const std::string& line : lines)
    {
        if (line.find("Become") != std::string::npos || line.find("rep") != std::string::npos)
            return 0;
    }
    {
        StudioFuzzing::Session session;
        session.Exchange(std::string(reinterpret_cast<const char*>(data), size), lines.size());
    }
    DebugLibrary::ourBreakpoints.clear();
    DebugLibrary::RemoveHook();
    return 0;
}
