#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

namespace RenderKit
{
struct GeometryGpu
{
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    unsigned int generation = 0;
    std::uint32_t revision = 0;
    bool filled = false;
    // The index range of each material's triangles.
    struct Range
    {
        GLsizei first = 0;
        GLsizei count = 0;
    };
    std::vector<Range> ranges;

    ~GeometryGpu()
    {
        // Names made under an earlier context died with it.
        if (!Backend::HasContext() || generation != Backend::GetContextGeneration())
            return;
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }
};

namespace
{
constexpr int kMaxLights = 8;

// One program per combination of the features a draw needs, so that no shader pays for what
// it does not use: the software rasteriser runs every instruction of it.
constexpr unsigned int kLit = 1;
constexpr unsigned int kTextured = 2;
constexpr unsigned int kFogged = 4;
constexpr unsigned int kPointLights = 8;
constexpr unsigned int kFeatureBits = 4;
// Directional lights are counted into the program, which then loops a fixed number of times:
// 0, 1, 2, 4 or 8 (the unused ones shine black).
constexpr int kDirectionalCounts[] = {0, 1, 2, 4, 8};
constexpr unsigned int kVariantCount = (1u << kFeatureBits) * std::size(kDirectionalCounts);

const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModelViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform vec4 uColour;
uniform vec3 uAmbient;
uniform vec2 uSurface;
uniform vec3 uTowards[8];
uniform vec3 uDirectionalColour[8];
uniform int uPointCount;
uniform vec3 uPointPosition[8];
uniform vec3 uPointColour[8];
uniform float uPointRadius[8];
uniform vec3 uEye;
out vec4 vColour;
out vec2 vUV;
out float vDistance;
void main()
{
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
#if defined(FOGGED) || defined(POINT_LIGHTS)
    vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
#endif
    vec3 shade = vec3(1.0);
#ifdef LIT
    vec3 n = normalize(uNormalMatrix * aNormal);
    shade = uAmbient * uSurface.x;
    for (int i = 0; i < DIRECTIONAL_LIGHTS; i++)
        shade += max(dot(n, uTowards[i]), 0.0) * uDirectionalColour[i] * uSurface.y;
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
#endif
    vColour = vec4(clamp(uColour.rgb * shade, 0.0, 1.0), uColour.a);
#ifdef TEXTURED
    vUV = aUV;
#else
    vUV = vec2(0.0);
#endif
#ifdef FOGGED
    vDistance = length(world - uEye);
#else
    vDistance = 0.0;
#endif
}
)";

const char* const kFragmentShader = R"(
in vec4 vColour;
in vec2 vUV;
in float vDistance;
uniform sampler2D uTexture;
uniform vec2 uFogRange;
uniform vec3 uFogColour;
out vec4 fragColour;
void main()
{
#ifdef TEXTURED
    vec4 colour = texture(uTexture, vUV) * vColour;
#else
    vec4 colour = vColour;
#endif
#ifdef FOGGED
    float span = uFogRange.y - uFogRange.x;
    float clear = span > 0.0 ? clamp((uFogRange.y - vDistance) / span, 0.0, 1.0)
                             : (vDistance < uFogRange.y ? 1.0 : 0.0);
    colour.rgb = mix(uFogColour, colour.rgb, clear);
#endif
    fragColour = colour;
}
)";

struct Program
{
    GLuint program = 0;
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
    GLint eye = -1;
    GLint fogRange = -1;
    GLint fogColour = -1;
};

struct GpuVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

struct Lighting
{
    float ambient[3] = {0.0f, 0.0f, 0.0f};

    int directionalCount = 0;
    float towards[kMaxLights * 3] = {};
    float directionalColour[kMaxLights * 3] = {};
    int pointCount = 0;
    float pointPosition[kMaxLights * 3] = {};
    float pointColour[kMaxLights * 3] = {};
    float pointRadius[kMaxLights] = {};
    bool any = false;
};

// The uniforms last given to a program: a draw sends only what changed.
struct SentUniforms
{
    bool valid = false;
    float eye[3] = {};
    FogSettings fog;
    Lighting lighting;
    float colour[4] = {};
    float surface[2] = {};
};

struct Variant
{
    Program program;
    SentUniforms sent;
};

Variant ourVariants[kVariantCount];
bool ourProgramsReady = false;

template <class T>
bool Changed(const SentUniforms& uniforms, T& sent, const T& value)
{
    if (uniforms.valid && std::memcmp(&sent, &value, sizeof(T)) == 0)
        return false;
    std::memcpy(&sent, &value, sizeof(T));
    return true;
}

void Put(float* out, int index, const V3d& v)
{
    out[index * 3 + 0] = v.x;
    out[index * 3 + 1] = v.y;
    out[index * 3 + 2] = v.z;
}

void Put(float* out, int index, const ColourF& c)
{
    out[index * 3 + 0] = c.red;
    out[index * 3 + 1] = c.green;
    out[index * 3 + 2] = c.blue;
}

Lighting GatherLights(const Atomic& atomic)
{
    Lighting lighting;
    const World* world = atomic.GetClump() ? atomic.GetClump()->GetWorld() : nullptr;
    if (!world)
        return lighting;
    for (const Light* light : world->GetLights())
    {
        const ColourF& c = light->GetColour();
        const Matrix placement = light->GetFrame() ? FrameGetLTM(light->GetFrame()) : Matrix();
        switch (light->GetType())
        {
        case LightType::Ambient:
            lighting.ambient[0] += c.red;
            lighting.ambient[1] += c.green;
            lighting.ambient[2] += c.blue;
            lighting.any = true;
            break;
        case LightType::Directional:
            // A directional light shines along its frame's at axis.
            if (lighting.directionalCount < kMaxLights)
            {
                Put(lighting.towards, lighting.directionalCount, Normalised(placement.at * -1.0f));
                Put(lighting.directionalColour, lighting.directionalCount++, c);
            }
            lighting.any = true;
            break;
        case LightType::Point:
        case LightType::Spot:
        case LightType::SoftSpot:
            // Spot lights shine as points: their cone is not drawn.
            if (lighting.pointCount < kMaxLights)
            {
                Put(lighting.pointPosition, lighting.pointCount, placement.pos);
                Put(lighting.pointColour, lighting.pointCount, c);
                lighting.pointRadius[lighting.pointCount++] = light->GetRadius();
            }
            lighting.any = true;
            break;
        default:
            break;
        }
    }
    return lighting;
}

// Column-major 4 x 4 of a kit matrix (rows right, up, at, position; points are row vectors).
void ToGL(const Matrix& m, float (&out)[16])
{
    const V3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int column = 0; column < 4; column++)
    {
        out[column * 4 + 0] = rows[column]->x;
        out[column * 4 + 1] = rows[column]->y;
        out[column * 4 + 2] = rows[column]->z;
        out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

void FillVertices(const Atomic& atomic, const Geometry& geometry)
{
    std::vector<V3d> positions;
    std::vector<V3d> normals;
    atomic.GetMorphedVertices(positions, normals);
    std::vector<GpuVertex> vertices(positions.size());
    const bool hasNormals = normals.size() == positions.size();
    const bool hasUVs = geometry.myTexCoords.size() == positions.size();
    for (std::size_t i = 0; i < positions.size(); i++)
    {
        GpuVertex& v = vertices[i];
        v = GpuVertex{{positions[i].x, positions[i].y, positions[i].z}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}};
        if (hasNormals)
        {
            v.normal[0] = normals[i].x;
            v.normal[1] = normals[i].y;
            v.normal[2] = normals[i].z;
        }
        if (hasUVs)
        {
            v.uv[0] = geometry.myTexCoords[i].u;
            v.uv[1] = geometry.myTexCoords[i].v;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, geometry.myGpu->vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GpuVertex)),
                 vertices.data(), geometry.myInterpolators.empty() ? GL_STATIC_DRAW : GL_STREAM_DRAW);
}

void FillIndices(Geometry& geometry)
{
    GeometryGpu& gpu = *geometry.myGpu;
    const std::size_t count = geometry.myPositions.size();
    std::vector<std::uint16_t> indices;
    indices.reserve(geometry.myTriangles.size() * 3);
    gpu.ranges.assign(geometry.myMaterials.size(), GeometryGpu::Range{});
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        gpu.ranges[m].first = static_cast<GLsizei>(indices.size());
        for (const KitTriangle& triangle : geometry.myTriangles)
        {
            if (triangle.material != m || triangle.vertices[0] >= count || triangle.vertices[1] >= count ||
                triangle.vertices[2] >= count)
                continue;
            indices.insert(indices.end(), triangle.vertices.begin(), triangle.vertices.end());
        }
        gpu.ranges[m].count = static_cast<GLsizei>(indices.size()) - gpu.ranges[m].first;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
}

// Binds the geometry's vertex array, uploading what changed since its last drawing.
void PrepareBuffers(const Atomic& atomic, Geometry& geometry)
{
    const unsigned int generation = Backend::GetContextGeneration();
    if (!geometry.myGpu || geometry.myGpu->generation != generation)
    {
        auto gpu = std::make_shared<GeometryGpu>();
        gpu->generation = generation;
        glGenVertexArrays(1, &gpu->vertexArray);
        glGenBuffers(1, &gpu->vertices);
        glGenBuffers(1, &gpu->indices);
        glBindVertexArray(gpu->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, gpu->vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->indices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
        geometry.myGpu = std::move(gpu);
    }
    GeometryGpu& gpu = *geometry.myGpu;
    glBindVertexArray(gpu.vertexArray);
    const bool stale = !gpu.filled || gpu.revision != geometry.GetRevision();
    if (stale || !geometry.myInterpolators.empty())
        FillVertices(atomic, geometry);
    if (stale || gpu.ranges.size() != geometry.myMaterials.size())
        FillIndices(geometry);
    gpu.filled = true;
    gpu.revision = geometry.GetRevision();
}

// What a drawing of one atomic hands to the program of each of its materials.
struct AtomicUniforms
{
    float modelViewProjection[16];
    float model[16];
    float normalMatrix[9];
    float eye[3];
    FogSettings fog;
    Lighting lighting;
    bool lit = false;
};

void PrepareUniforms(const Camera& camera, const Matrix& model, const Geometry& geometry,
                     const Atomic& atomic, AtomicUniforms& out)
{
    ToGL(model, out.model);
    Internal::MultiplyGL(camera.viewProjection, out.model, out.modelViewProjection);
    // Normals go through the inverse transpose, so that scaled axes keep them upright.
    Matrix inverse;
    Invert(model, inverse);
    const V3d* rows[3] = {&inverse.right, &inverse.up, &inverse.at};
    for (int r = 0; r < 3; r++)
    {
        out.normalMatrix[r * 3 + 0] = rows[r]->x;
        out.normalMatrix[r * 3 + 1] = rows[r]->y;
        out.normalMatrix[r * 3 + 2] = rows[r]->z;
    }
    const V3d& eye = camera.eye;
    out.eye[0] = eye.x;
    out.eye[1] = eye.y;
    out.eye[2] = eye.z;
    out.fog = GetFogSettings();
    const bool lightable =
        (geometry.myFlags & kGeometryLight) && geometry.myNormals.size() == geometry.myPositions.size();
    if (lightable)
        out.lighting = GatherLights(atomic);
    out.lit = lightable && out.lighting.any;
}

// The variant of the features for a number of directional lights.
unsigned int VariantKey(unsigned int features, int directionalLights)
{
    unsigned int bucket = 0;
    while (kDirectionalCounts[bucket] < directionalLights)
        bucket++;
    return features | bucket << kFeatureBits;
}

bool CompileVariant(unsigned int key, Program& p)
{
    const unsigned int features = key & ((1u << kFeatureBits) - 1);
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
    const GLuint program =
        Internal::BuildProgram((defines + kVertexShader).c_str(), (defines + kFragmentShader).c_str());
    if (!program)
        return false;
    p.program = program;
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    p.modelViewProjection = at("uModelViewProjection");
    p.model = at("uModel");
    p.normalMatrix = at("uNormalMatrix");
    p.colour = at("uColour");
    p.ambient = at("uAmbient");
    p.surface = at("uSurface");
    p.towards = at("uTowards");
    p.directionalColour = at("uDirectionalColour");
    p.pointCount = at("uPointCount");
    p.pointPosition = at("uPointPosition");
    p.pointColour = at("uPointColour");
    p.pointRadius = at("uPointRadius");
    p.eye = at("uEye");
    p.fogRange = at("uFogRange");
    p.fogColour = at("uFogColour");
    Internal::UseProgram(program);
    glUniform1i(at("uTexture"), 0);
    return true;
}

// The program of the variant, compiled on first need; null when it cannot be.
Variant* UseVariant(unsigned int key)
{
    Variant& variant = ourVariants[key];
    if (!variant.program.program)
    {
        if (variant.program.failed || !CompileVariant(key, variant.program))
        {
            variant.program.failed = true;
            return nullptr;
        }
        variant.sent = SentUniforms{};
    }
    Internal::UseProgram(variant.program.program);
    return &variant;
}

void SendUniforms(Variant& variant, unsigned int features, const AtomicUniforms& atomic, const RGBA& rgba,
                  const SurfaceProperties& surfaceProperties)
{
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    glUniformMatrix4fv(p.modelViewProjection, 1, GL_FALSE, atomic.modelViewProjection);
    if (features & (kFogged | kPointLights))
        glUniformMatrix4fv(p.model, 1, GL_FALSE, atomic.model);
    if (features & kLit)
    {
        glUniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, atomic.normalMatrix);
        const Lighting& l = atomic.lighting;
        if (Changed(sent, sent.lighting, l))
        {
            glUniform3fv(p.ambient, 1, l.ambient);
            glUniform3fv(p.towards, kMaxLights, l.towards);
            glUniform3fv(p.directionalColour, kMaxLights, l.directionalColour);
            glUniform1i(p.pointCount, l.pointCount);
            glUniform3fv(p.pointPosition, kMaxLights, l.pointPosition);
            glUniform3fv(p.pointColour, kMaxLights, l.pointColour);
            glUniform1fv(p.pointRadius, kMaxLights, l.pointRadius);
        }
    }
    if ((features & kFogged) && Changed(sent, sent.eye, atomic.eye))
        glUniform3fv(p.eye, 1, atomic.eye);
    if ((features & kFogged) && Changed(sent, sent.fog, atomic.fog))
    {
        glUniform2f(p.fogRange, atomic.fog.start, atomic.fog.end);
        glUniform3fv(p.fogColour, 1, atomic.fog.colour);
    }
    const float colour[4] = {rgba.red / 255.0f, rgba.green / 255.0f, rgba.blue / 255.0f, rgba.alpha / 255.0f};
    if (Changed(sent, sent.colour, colour))
        glUniform4fv(p.colour, 1, colour);
    const float surface[2] = {surfaceProperties.ambient, surfaceProperties.diffuse};
    if (Changed(sent, sent.surface, surface))
        glUniform2fv(p.surface, 1, surface);
    sent.valid = true;
}
} // namespace

bool DrawAtomic(Atomic& atomic)
{
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    Camera* camera = CameraGetCurrent();
    if (!geometry || !camera || geometry->myPositions.empty() || !Internal::AtomicProgramsReady())
        return false;
    PrepareBuffers(atomic, *geometry);
    AtomicUniforms uniforms;
    PrepareUniforms(*camera, atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix(), *geometry, atomic,
                    uniforms);
    unsigned int shared = 0;
    if (uniforms.lit)
        shared |= kLit | (uniforms.lighting.pointCount > 0 ? kPointLights : 0u);
    if (uniforms.fog.enabled)
        shared |= kFogged;
    const bool hasUVs = geometry->myTexCoords.size() == geometry->myPositions.size();
    bool drawn = false;
    for (std::size_t m = 0; m < geometry->myMaterials.size(); m++)
    {
        const GeometryGpu::Range& range = geometry->myGpu->ranges[m];
        if (range.count == 0)
            continue;
        const Material& material = *geometry->myMaterials[m];
        const RGBA colour =
            (geometry->myFlags & kGeometryModulateColour) ? material.myColour : RGBA{255, 255, 255, 255};
        Texture* texture = hasUVs ? material.GetTexture() : nullptr;
        // See-through materials and textures blend whatever the vertex alpha state says.
        const bool blend = Internal::VertexAlphaEnabled() || colour.alpha < 255 || TextureHasAlpha(texture);
        const bool textured = Internal::ApplyRenderStates(texture ? TextureGetRaster(texture) : nullptr,
                                                          TextureGetFilterMode(texture), blend);
        const unsigned int features = shared | (textured ? kTextured : 0u);
        Variant* variant =
            UseVariant(VariantKey(features, uniforms.lit ? uniforms.lighting.directionalCount : 0));
        if (!variant)
            continue;
        SendUniforms(*variant, features, uniforms, colour, material.mySurface);
        glDrawElements(
            GL_TRIANGLES, range.count, GL_UNSIGNED_SHORT,
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(range.first) * sizeof(std::uint16_t)));
        drawn = true;
    }
    return drawn;
}

bool Internal::CreateAtomicProgram()
{
    // The plainest program is made at once, so that a driver that cannot compile it fails the
    // engine's start; the others follow when first needed.
    ourProgramsReady = UseVariant(VariantKey(0, 0)) != nullptr;
    return ourProgramsReady;
}

bool Internal::AtomicProgramsReady()
{
    return ourProgramsReady;
}

void Internal::ReleaseAtomicProgram()
{
    for (Variant& variant : ourVariants)
    {
        if (variant.program.program && Backend::HasContext())
            glDeleteProgram(variant.program.program);
        variant = Variant{};
    }
    ourProgramsReady = false;
}
} // namespace RenderKit
