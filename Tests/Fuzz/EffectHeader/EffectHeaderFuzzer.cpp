// Reads a fuzzed effect file header. A header is read whole or refused: refused, the error names
// the effect and the line at fault; read, every technique and pass has a name that is one word
// (it becomes a preprocessor name of the pass's program), and reading the same header again
// gives the same techniques.
#include "Platform/Gpu/EffectHeader.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void Fault(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool IsOneWord(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (std::isspace(c))
            return false;
    return true;
}

bool Same(const std::vector<Gpu::EffectTechniqueHeader>& a, const std::vector<Gpu::EffectTechniqueHeader>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t t = 0; t < a.size(); t++)
    {
        if (a[t].name != b[t].name || a[t].passes.size() != b[t].passes.size())
            return false;
        for (std::size_t p = 0; p < a[t].passes.size(); p++)
            if (a[t].passes[p].name != b[t].passes[p].name || a[t].passes[p].states != b[t].passes[p].states)
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string header(reinterpret_cast<const char*>(data), size);
    std::vector<Gpu::EffectTechniqueHeader> techniques;
    std::string error;
    if (!Gpu::ParseEffectHeader(header, "fuzz.fx", techniques, error))
    {
        if (error.rfind("fuzz.fx, line ", 0) != 0)
            Fault("a refusal that names no line", error);
        return 0;
    }
    if (!error.empty())
        Fault("a header read with an error", error);
    for (const Gpu::EffectTechniqueHeader& technique : techniques)
    {
        if (!IsOneWord(technique.name))
            Fault("a technique named by no single word", technique.name);
        for (const Gpu::EffectPassHeader& pass : technique.passes)
            if (!IsOneWord(pass.name))
                Fault("a pass named by no single word", pass.name);
    }
    std::vector<Gpu::EffectTechniqueHeader> again;
    if (!Gpu::ParseEffectHeader(header, "fuzz.fx", again, error) || !Same(techniques, again))
        Fault("a header read twice reads differently", header);
    return 0;
}
