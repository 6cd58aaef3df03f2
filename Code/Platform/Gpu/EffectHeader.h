// The header of an effect file (Effect.h): the lines before "---", naming techniques and their
// passes, each pass with the render states it sets. Read apart from the program, which needs a
// device, so that a damaged header is refused before anything is compiled.
#pragma once

#include "Platform/Gpu/Gpu.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Gpu
{
struct EffectPassHeader
{
    std::string name;
    std::vector<std::pair<State, std::uint32_t>> states;
};

struct EffectTechniqueHeader
{
    std::string name;
    std::vector<EffectPassHeader> passes;
};

// Appends the header's techniques; false with "NAME, line N: what was expected" in error at the
// first line that is neither a technique, a pass of one, blank nor a comment.
bool ParseEffectHeader(const std::string& header, const std::string& name,
                       std::vector<EffectTechniqueHeader>& techniques, std::string& error);
} // namespace Gpu
