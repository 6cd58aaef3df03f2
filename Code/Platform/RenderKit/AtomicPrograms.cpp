/*
 * Builds and keeps the OpenGL programs that atomics are drawn with, one for each combination of
 * features and directional light count in use. A caller makes a key with VariantKey and hands it
 * to UseVariant, which compiles the program if needed, makes it current and returns its uniform
 * locations along with the record of what was last sent to it. Both shaders are single sources cut
 * to shape by the defines CompileVariant puts before them. CreateAtomicProgram comes first and
 * ReleaseAtomicProgram last, and all of them share the table of variants.
 */
#include "Platform/RenderKit/AtomicPrograms.h"

#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace RenderKit::Internal
{
namespace
{
// Directional lights are counted into the program, which then loops a fixed number of times:
// 0, 1, 2, 4 or 8 (the unused ones shine black).
constexpr int kDirectionalCounts[] = {0, 1, 2, 4, 8};
// A slot for each set of feature bits times the five light counts, so a key indexes the table
// directly.
constexpr unsigned int kVariantCount = (1u << kFeatureBits) * std::size(kDirectionalCounts);

// Lights are summed per vertex here, spot lights excepted. When instanced, the uniform names are
// redefined to per-instance attributes, which lets main stay the same for both ways of drawing.
// uSurface.x scales ambient light and uSurface.y the rest. A point light fades linearly: with
// radius 10 and distance 4 its reach is 0.6. SPOT_LIGHTS has to come with LIT, as vWorld, vNormal
// and vShade are written inside that block; vShade goes on unclamped so that the spot lights are
// added before the one clamp.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
#ifdef INSTANCED
layout(location = INSTANCE_MODEL_VIEW_PROJECTION) in mat4 iModelViewProjection;
layout(location = INSTANCE_MODEL) in mat4 iModel;
#define uModelViewProjection iModelViewProjection
#define uModel iModel
#ifndef UNTURNED_NORMALS
layout(location = INSTANCE_NORMAL_MATRIX) in mat3 iNormalMatrix;
#define uNormalMatrix iNormalMatrix
#endif
#ifndef SHARED_LOOKS
layout(location = INSTANCE_COLOUR) in vec4 iColour;
layout(location = INSTANCE_SURFACE) in vec2 iSurface;
#define uColour iColour
#define uSurface iSurface
#endif
#else
uniform mat4 uModelViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
#endif
#if !defined(INSTANCED) || defined(SHARED_LOOKS)
uniform vec4 uColour;
uniform vec2 uSurface;
#endif
uniform vec3 uAmbient;
#if DIRECTIONAL_LIGHTS > 0
uniform vec3 uTowards[DIRECTIONAL_LIGHTS];
uniform vec3 uDirectionalColour[DIRECTIONAL_LIGHTS];
#endif
uniform int uPointCount;
uniform vec3 uPointPosition[8];
uniform vec3 uPointColour[8];
uniform float uPointRadius[8];
uniform vec3 uEye;
out vec4 vColour;
out vec2 vUV;
#ifdef FOGGED
// From the eye to the vertex: its length is taken per pixel, as the distance itself does not
// run linearly across a face (a face far larger than the fog's range would be fogged whole by
// its far corners).
out vec3 vFromEye;
#endif
#ifdef SPOT_LIGHTS
out vec3 vWorld;
out vec3 vNormal;
out vec3 vShade;
#endif
void main()
{
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
#if defined(FOGGED) || defined(POINT_LIGHTS) || defined(SPOT_LIGHTS)
    vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
#endif
    vec3 shade = vec3(1.0);
#ifdef LIT
#ifdef UNTURNED_NORMALS
    // The identity would give the same normal, but for the sign of a zero, which no sum of
    // the lighting below tells.
    vec3 n = normalize(aNormal);
#else
    vec3 n = normalize(uNormalMatrix * aNormal);
#endif
    shade = uAmbient * uSurface.x;
#if DIRECTIONAL_LIGHTS > 0
    for (int i = 0; i < DIRECTIONAL_LIGHTS; i++)
        shade += max(dot(n, uTowards[i]), 0.0) * uDirectionalColour[i] * uSurface.y;
#endif
#ifdef POINT_LIGHTS
    for (int i = 0; i < uPointCount; i++)
    {
        vec3 d = uPointPosition[i] - world;
        float distance = length(d);
        float reach = uPointRadius[i] > 0.0 ? clamp(1.0 - distance / uPointRadius[i], 0.0, 1.0) : 0.0;
        if (distance > 0.0)
            shade += max(dot(n, d / distance), 0.0) * reach * uPointColour[i] * uSurface.y;
    }
#endif
#ifdef SPOT_LIGHTS
    vWorld = world;
    vNormal = n;
    vShade = shade;
#endif
#endif
    vColour = vec4(clamp(uColour.rgb * shade, 0.0, 1.0), uColour.a);
#ifdef TEXTURED
    vUV = aUV;
#else
    vUV = vec2(0.0);
#endif
#ifdef FOGGED
    vFromEye = world - uEye;
#endif
}
)";

// A soft spot fades by cosine: with an edge of 0.5, a point at 0.8 gets (0.8 - 0.5) / 0.5 = 0.6 of
// the light. Fog runs linearly between the two ends of uFogRange: for 10 to 30, a distance of 25
// leaves 0.25 of the colour. An empty range becomes a hard step at its far end instead of a
// division by zero. Fog leaves alpha alone.
const char* const kFragmentShader = R"(
in vec4 vColour;
in vec2 vUV;
#ifdef FOGGED
in vec3 vFromEye;
#endif
uniform sampler2D uTexture;
uniform vec2 uFogRange;
uniform vec3 uFogColour;
#ifdef SPOT_LIGHTS
// Spot lights are summed per pixel: a cone's edge falls across faces far larger than it.
in vec3 vWorld;
in vec3 vNormal;
in vec3 vShade;
uniform vec4 uColour;
uniform vec2 uSurface;
uniform int uSpotCount;
uniform vec3 uSpotPosition[8];
uniform vec3 uSpotAxis[8];
uniform vec3 uSpotColour[8];
uniform float uSpotRadius[8];
uniform vec2 uSpotCone[8];
#endif
out vec4 fragColour;
void main()
{
#ifdef SPOT_LIGHTS
    vec3 n = normalize(vNormal);
    vec3 shade = vShade;
    for (int i = 0; i < uSpotCount; i++)
    {
        vec3 d = uSpotPosition[i] - vWorld;
        float distance = length(d);
        if (distance <= 0.0 || uSpotRadius[i] <= 0.0)
            continue;
        vec3 towards = d / distance;
        float reach = clamp(1.0 - distance / uSpotRadius[i], 0.0, 1.0);
        // The cosine of the angle between the cone's axis and the way to this point.
        float along = -dot(towards, uSpotAxis[i]);
        float edge = uSpotCone[i].x;
        float inside = along >= edge ? 1.0 : 0.0;
        if (uSpotCone[i].y > 0.0)
            inside = edge < 1.0 ? clamp((along - edge) / (1.0 - edge), 0.0, 1.0) : 0.0;
        shade += max(dot(n, towards), 0.0) * reach * inside * uSpotColour[i] * uSurface.y;
    }
    vec4 lit = vec4(clamp(uColour.rgb * shade, 0.0, 1.0), uColour.a);
#else
    vec4 lit = vColour;
#endif
#ifdef TEXTURED
    vec4 colour = texture(uTexture, vUV) * lit;
#else
    vec4 colour = lit;
#endif
#ifdef FOGGED
    float distance = length(vFromEye);
    float span = uFogRange.y - uFogRange.x;
    float clear = span > 0.0 ? clamp((uFogRange.y - distance) / span, 0.0, 1.0)
                             : (distance < uFogRange.y ? 1.0 : 0.0);
    colour.rgb = mix(uFogColour, colour.rgb, clear);
#endif
    fragColour = colour;
}
)";

// Made on first need: most of the combinations are never drawn with, and each holds the
// lights last sent to it.
std::unique_ptr<Variant> ourVariants[kVariantCount];
// Tells of the plainest program alone. A variant that fails later leaves this true, and UseVariant
// answers null for it.
bool ourProgramsReady = false;

bool CompileVariant(unsigned int key, Program& p)
{
    // The low kFeatureBits bits are the features, and what lies above them is the index into
    // kDirectionalCounts.
    const unsigned int features = key & ((1u << kFeatureBits) - 1);
    // GLSL wants #version ahead of everything but blanks and comments, so it opens the defines and
    // the shader sources carry none.
    std::string defines = "#version 330 core\n#define DIRECTIONAL_LIGHTS " +
                          std::to_string(kDirectionalCounts[key >> kFeatureBits]) + "\n";
    if (features & kLit)
        defines += "#define LIT\n";
    if (features & kTextured)
        defines += "#define TEXTURED\n";
    if (features & kFogged)
        defines += "#define FOGGED\n";
    if (features & kPointLights)
        defines += "#define POINT_LIGHTS\n";
    if (features & kSpotLights)
        defines += "#define SPOT_LIGHTS\n";
    if (features & kUnturnedNormals)
        defines += "#define UNTURNED_NORMALS\n";
    if (features & kSharedLooks)
        defines += "#define SHARED_LOOKS\n";
    if (features & kInstanced)
    {
        // The attribute locations are written into the source from the C++ constants, so the two
        // cannot drift apart. A mat4 attribute takes four locations in a row and a mat3 three,
        // which the spacing of those constants has to allow for.
        defines += "#define INSTANCED\n";
        for (const auto& [name, location] :
             {std::pair{"MODEL_VIEW_PROJECTION", kInstanceModelViewProjection},
              std::pair{"MODEL", kInstanceModel}, std::pair{"NORMAL_MATRIX", kInstanceNormalMatrix},
              std::pair{"COLOUR", kInstanceColour}, std::pair{"SURFACE", kInstanceSurface}})
            defines += std::string("#define INSTANCE_") + name + " " + std::to_string(location) + "\n";
    }
    const GLuint program =
        Internal::BuildProgram((defines + kVertexShader).c_str(), (defines + kFragmentShader).c_str());
    // Leaves p untouched, so its program stays 0 and UseVariant marks it as failed.
    if (!program)
        return false;
    p.program = program;
    // A uniform that this variant's defines cut out, or that the compiler dropped as unused, gives
    // -1, and OpenGL silently ignores values sent there.
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    p.modelViewProjection = at("uModelViewProjection");
    p.model = at("uModel");
    p.normalMatrix = at("uNormalMatrix");
    p.colour = at("uColour");
    p.ambient = at("uAmbient");
    p.surface = at("uSurface");
    // The length of the shader's loop, which can be more than the number of lights shining.
    p.directionalLights = kDirectionalCounts[key >> kFeatureBits];
    p.towards = at("uTowards");
    p.directionalColour = at("uDirectionalColour");
    p.pointCount = at("uPointCount");
    p.pointPosition = at("uPointPosition");
    p.pointColour = at("uPointColour");
    p.pointRadius = at("uPointRadius");
    p.spotCount = at("uSpotCount");
    p.spotPosition = at("uSpotPosition");
    p.spotAxis = at("uSpotAxis");
    p.spotColour = at("uSpotColour");
    p.spotRadius = at("uSpotRadius");
    p.spotCone = at("uSpotCone");
    p.eye = at("uEye");
    p.fogRange = at("uFogRange");
    p.fogColour = at("uFogColour");
    // glUniform1i acts on the current program, so this has to come first. The sampler stays on
    // texture unit 0 from then on.
    Internal::UseProgram(program);
    glUniform1i(at("uTexture"), 0);
    return true;
}
} // namespace

// Picks the smallest loop that holds all the lights: 3 lights give bucket 3, a loop of 4. The
// number must not pass 8, the table's last entry, or the search would run off its end;
// GatherLights stops at kMaxLights, which is 8.
unsigned int VariantKey(unsigned int features, int directionalLights)
{
    unsigned int bucket = 0;
    while (kDirectionalCounts[bucket] < directionalLights)
        bucket++;
    return features | bucket << kFeatureBits;
}

// The variant stays owned by the table, so the pointer holds until ReleaseAtomicProgram. Null
// means that this combination cannot be drawn with.
Variant* UseVariant(unsigned int key)
{
    std::unique_ptr<Variant>& made = ourVariants[key];
    if (!made)
        made = std::make_unique<Variant>();
    Variant& variant = *made;
    if (!variant.program.program)
    {
        // A failure is remembered, so a broken variant is not compiled again at each draw.
        if (variant.program.failed || !CompileVariant(key, variant.program))
        {
            variant.program.failed = true;
            return nullptr;
        }
        // A freshly linked program holds none of the values sent before, so the record of them
        // starts empty too.
        variant.sent = SentUniforms{};
    }
    Internal::UseProgram(variant.program.program);
    return &variant;
}

bool CreateAtomicProgram()
{
    // The plainest program is made at once, so that a driver that cannot compile it fails the
    // engine's start; the others follow when first needed.
    ourProgramsReady = UseVariant(VariantKey(0, 0)) != nullptr;
    return ourProgramsReady;
}

bool AtomicProgramsReady()
{
    return ourProgramsReady;
}

void ReleaseAtomicProgram()
{
    for (std::unique_ptr<Variant>& variant : ourVariants)
    {
        // Without a context there is nothing to call OpenGL on, but the variant is still dropped
        // below. That also forgets failures, so a later start tries each program afresh.
        if (variant && variant->program.program && Backend::HasContext())
            glDeleteProgram(variant->program.program);
        variant.reset();
    }
    ourProgramsReady = false;
}
} // namespace RenderKit::Internal
