// Inside the kit: the programs atomics are drawn with, one variant per combination of the
// features a draw needs, each with the uniforms last sent to it.
#pragma once

#include "Platform/RenderKit/AtomicLighting.h"
#include "Platform/RenderKit/RenderState.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>

namespace RenderKit::Internal
{
// One program per combination of the features a draw needs, so that no shader pays for what
// it does not use: the software rasteriser runs every instruction of it.
inline constexpr unsigned int kLit = 1;
inline constexpr unsigned int kTextured = 2;
inline constexpr unsigned int kFogged = 4;
inline constexpr unsigned int kPointLights = 8;
inline constexpr unsigned int kSpotLights = 16;
// Many atomics drawn by one instanced draw, each with its matrices, colour and surface as
// attributes of its instance (InstanceAttribute) where the others take uniforms. Not with spot
// lights, whose pixels take the colour and surface.
inline constexpr unsigned int kInstanced = 32;
// Instanced programs that leave out what every instance of a draw has alike, so that the
// driver fetches less for each vertex: normals that need no turning (every instance's normal
// matrix is the identity: atomics only moved), and one colour and surface for all, taken as
// uniforms.
inline constexpr unsigned int kUnturnedNormals = 64;
inline constexpr unsigned int kSharedLooks = 128;
inline constexpr unsigned int kFeatureBits = 8;

// Where an instanced program reads each value of an instance: consecutive attribute
// locations after the vertices' own, a matrix taking one location a column.
enum InstanceAttribute : GLuint
{
    kInstanceModelViewProjection = 3,
    kInstanceModel = 7,
    kInstanceNormalMatrix = 11,
    kInstanceColour = 14,
    kInstanceSurface = 15,
    kInstanceAttributeEnd = 16,
};

struct Program
{
    GLuint program = 0;
    // The directional lights the program has room for: its arrays are no longer, as the
    // driver copies a program's uniforms whole at every draw that changes one.
    int directionalLights = 0;
    bool failed = false; // compiling it failed once: it is not tried again
    GLint modelViewProjection = -1;
    GLint model = -1;
    GLint normalMatrix = -1;
    GLint colour = -1;
    GLint ambient = -1;
    GLint surface = -1;
    GLint towards = -1;
    GLint directionalColour = -1;
    GLint pointCount = -1;
    GLint pointPosition = -1;
    GLint pointColour = -1;
    GLint pointRadius = -1;
    GLint spotCount = -1;
    GLint spotPosition = -1;
    GLint spotAxis = -1;
    GLint spotColour = -1;
    GLint spotRadius = -1;
    GLint spotCone = -1;
    GLint eye = -1;
    GLint fogRange = -1;
    GLint fogColour = -1;
};

// The uniforms last given to a program: a draw sends only what changed.
struct SentUniforms
{
    bool valid = false;
    float normalMatrix[9] = {};
    float eye[3] = {};
    FogSettings fog;
    Lighting lighting{};
    // Which lights of which sending of a run of atomics these are (sending 0: none), so that
    // atomic after atomic of one sending lit alike is not compared light by light again.
    std::uint64_t lightingSending = 0;
    std::size_t lightingIndex = 0;
    float colour[4] = {};
    float surface[2] = {};
};

struct Variant
{
    Program program;
    SentUniforms sent;
};

// The variant of the features for a number of directional lights.
unsigned int VariantKey(unsigned int features, int directionalLights);
// Makes the variant's program current (compiled on first need); null when it cannot be.
Variant* UseVariant(unsigned int key);
} // namespace RenderKit::Internal
