// Inside the device only: program building and the vertex inputs' fixed locations.
#pragma once

#include "Platform/Gpu/Gpu.h"

#include <string>

namespace Gpu::Internal
{
inline constexpr unsigned int kAttributeCount = 6;
unsigned int AttributeLocation(DeclUsage usage);
// Compiles both stages of the source with the defines (lines of "#define ..."), binds the
// vertex inputs to their locations and links; 0 with the compiler's log in error.
unsigned int BuildProgram(const std::string& source, const std::string& defines, const std::string& name,
                          std::string& error);
} // namespace Gpu::Internal
