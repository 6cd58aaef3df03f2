/*
 * Turns one shader source into a linked program and fixes which input slot a vertex element feeds.
 * BuildProgram puts the same prelude and defines before both stages and tells them apart by one
 * macro, so a single source holds both. The names in kInputNames and the numbers from
 * AttributeLocation describe the same slots and must change together.
 */
#include "Platform/Gpu/GpuInternal.h"

#include "Platform/OpenGL/GLShaders.h"

#include <iterator>
#include <vector>

namespace Gpu::Internal
{
namespace
{
// The position in this list is the slot number: in_TexCoord stands third, matching the 2 that
// AttributeLocation gives for TexCoord.
const char* const kInputNames[kAttributeCount] = {"in_Position", "in_Normal",       "in_TexCoord",
                                                  "in_Tangent",  "in_BlendIndices", "in_Colour"};

// The version directive must come before other code, so this text leads both stages. Depth 0
// becomes -w and depth w stays w. For fog from 10 to 30, a distance of 25 gives 5 / 20 = 0.25.
const char* const kPrelude = R"(#version 330 core
// Clip positions of a projection whose depth runs 0..1, as OpenGL's -1..1.
vec4 gpu_ClipPosition(vec4 p)
{
    return vec4(p.x, p.y, 2.0 * p.z - p.w, p.w);
}
// Linear fog by the distance from the eye. range: start, end, and 0 in z for no fog. The
// factor is 1 or more where the fog leaves the colour as it is and 0 or less where only the
// fog's colour shows; it is linear in the distance, so a vertex stage may give it and the
// pixels clamp it between. With an end not past the start, points nearer than the end are
// clear and the others wholly fogged.
float gpu_FogFactor(float distance, vec4 range)
{
    if (range.z == 0.0)
        return 1.0;
    float span = range.y - range.x;
    return span > 0.0 ? (range.y - distance) / span : (distance < range.y ? 1.0 : 0.0);
}
float gpu_FogClear(float distance, vec4 range)
{
    return clamp(gpu_FogFactor(distance, range), 0.0, 1.0);
}
)";
} // namespace

// Position and PositionT share slot 0, so a layout should carry just one of them.
unsigned int AttributeLocation(DeclUsage usage)
{
    switch (usage)
    {
    case DeclUsage::Position:
    case DeclUsage::PositionT:
        return 0;
    case DeclUsage::Normal:
        return 1;
    case DeclUsage::TexCoord:
        return 2;
    case DeclUsage::Tangent:
        return 3;
    case DeclUsage::BlendIndices:
        return 4;
    case DeclUsage::Colour:
        return 5;
    }
    return 0;
}

unsigned int BuildProgram(const std::string& source, const std::string& defines, const std::string& name,
                          std::string& error)
{
    // The line directive restarts the count, so that line numbers in a compile log do not depend
    // on the length of the prelude and the defines.
    const std::string common = std::string(kPrelude) + defines + "\n#line 1\n";
    const std::string vertex = common + "#define VERTEX_SHADER 1\n" + source;
    const std::string fragment = common + "#define FRAGMENT_SHADER 1\n" + source;
    GLShaders::Failure failure;
    const unsigned int program =
        GLShaders::BuildProgram(vertex.c_str(), fragment.c_str(), failure,
                                std::vector<const char*>(std::begin(kInputNames), std::end(kInputNames)));
    // error is written only on a failure; after success it keeps what the caller had in it.
    if (failure.step == GLShaders::Failure::Step::Link)
        error = name + ": the program does not link: " + failure.log;
    else if (failure.step != GLShaders::Failure::Step::None)
        error = name + ": the " +
                (failure.step == GLShaders::Failure::Step::VertexStage ? "vertex" : "fragment") +
                " stage does not compile: " + failure.log;
    return program;
}
} // namespace Gpu::Internal
