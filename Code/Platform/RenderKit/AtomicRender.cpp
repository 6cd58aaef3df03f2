#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/RenderKit/AtomicLighting.h"
#include "Platform/RenderKit/AtomicPrograms.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/GeometryPool.h"
#include "Platform/RenderKit/Internal.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace RenderKit
{
struct GeometryGpu
{
    unsigned int generation = 0;
    std::uint32_t revision = 0;
    bool filled = false;
    // A morphing geometry is uploaded again at every drawing, into buffers of its own; the
    // others hold spans of the pool.
    bool ownBuffers = false;
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    Internal::PoolSpans spans;
    // The index range of each material's triangles, from the geometry's first index.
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
        if (!ownBuffers)
        {
            Internal::FreePoolSpans(spans);
            return;
        }
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }
};

namespace
{
// The kit's inner parts of drawing: the lights, the programs and the geometry pool.
using namespace Internal;
using GpuVertex = PoolVertex;

template <class T>
bool Changed(const SentUniforms& uniforms, T& sent, const T& value)
{
    if (uniforms.valid && std::memcmp(&sent, &value, sizeof(T)) == 0)
        return false;
    std::memcpy(&sent, &value, sizeof(T));
    return true;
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

std::vector<GpuVertex> GatherVertices(const Atomic& atomic, const Geometry& geometry)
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
    return vertices;
}

// The indices of the triangles material by material, noting each material's range.
std::vector<std::uint16_t> GatherIndices(const Geometry& geometry, std::vector<GeometryGpu::Range>& ranges)
{
    const std::size_t count = geometry.myPositions.size();
    std::vector<std::uint16_t> indices;
    indices.reserve(geometry.myTriangles.size() * 3);
    ranges.assign(geometry.myMaterials.size(), GeometryGpu::Range{});
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        ranges[m].first = static_cast<GLsizei>(indices.size());
        for (const KitTriangle& triangle : geometry.myTriangles)
        {
            if (triangle.material != m || triangle.vertices[0] >= count || triangle.vertices[1] >= count ||
                triangle.vertices[2] >= count)
                continue;
            indices.insert(indices.end(), triangle.vertices.begin(), triangle.vertices.end());
        }
        ranges[m].count = static_cast<GLsizei>(indices.size()) - ranges[m].first;
    }
    return indices;
}

void MakeOwnBuffers(GeometryGpu& gpu)
{
    glGenVertexArrays(1, &gpu.vertexArray);
    glGenBuffers(1, &gpu.vertices);
    glGenBuffers(1, &gpu.indices);
    glBindVertexArray(gpu.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
}

// Where a geometry's vertices and indices start in the vertex array it is drawn from.
struct DrawSource
{
    GLint baseVertex = 0;
    std::uintptr_t firstIndex = 0;
};

// Binds the vertex array the geometry is drawn from, uploading what changed since its last
// drawing.
DrawSource PrepareBuffers(const Atomic& atomic, Geometry& geometry)
{
    const unsigned int generation = Backend::GetContextGeneration();
    const bool morphs = !geometry.myInterpolators.empty();
    if (!geometry.myGpu || geometry.myGpu->generation != generation || geometry.myGpu->ownBuffers != morphs)
    {
        auto gpu = std::make_shared<GeometryGpu>();
        gpu->generation = generation;
        gpu->ownBuffers = morphs;
        if (morphs)
            MakeOwnBuffers(*gpu);
        geometry.myGpu = std::move(gpu);
    }
    GeometryGpu& gpu = *geometry.myGpu;
    const bool stale = !gpu.filled || gpu.revision != geometry.GetRevision();
    const bool refillVertices = stale || morphs;
    const bool refillIndices = stale || gpu.ranges.size() != geometry.myMaterials.size();
    gpu.filled = true;
    gpu.revision = geometry.GetRevision();
    if (!gpu.ownBuffers)
    {
        if (refillVertices)
            Internal::WritePoolVertices(gpu.spans, GatherVertices(atomic, geometry));
        if (refillIndices)
            Internal::WritePoolIndices(gpu.spans, GatherIndices(geometry, gpu.ranges));
        // Binding the array already bound is a no-op for the driver.
        Internal::BindGeometryPool();
        return {static_cast<GLint>(gpu.spans.vertices.first), gpu.spans.indices.first};
    }
    glBindVertexArray(gpu.vertexArray);
    if (refillVertices)
    {
        const std::vector<GpuVertex> vertices = GatherVertices(atomic, geometry);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GpuVertex)),
                     vertices.data(), GL_STREAM_DRAW);
    }
    if (refillIndices)
    {
        const std::vector<std::uint16_t> indices = GatherIndices(geometry, gpu.ranges);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    return {};
}

// What a drawing of one atomic hands to the program of each of its materials.
struct AtomicUniforms
{
    float modelViewProjection[16];
    float model[16];
    float normalMatrix[9];
    float eye[3];
    FogSettings fog;
    bool lit = false;
};

void PrepareUniforms(const Camera& camera, const Matrix& model, const Geometry& geometry,
                     const Atomic& atomic, AtomicUniforms& out, Lighting& lighting)
{
    ToGL(model, out.model);
    Internal::MultiplyGL(camera.viewProjection, out.model, out.modelViewProjection);
    // Normals go through the inverse transpose, so that scaled axes keep them upright.
    Matrix inverse;
    Invert(model, inverse);
    const V3d* rows[3] = {&inverse.right, &inverse.up, &inverse.at};
    // Column-major, as the driver takes it without transposing (its transposing path costs
    // more per draw than doing it here).
    for (int r = 0; r < 3; r++)
    {
        out.normalMatrix[0 * 3 + r] = rows[r]->x;
        out.normalMatrix[1 * 3 + r] = rows[r]->y;
        out.normalMatrix[2 * 3 + r] = rows[r]->z;
    }
    const V3d& eye = camera.eye;
    out.eye[0] = eye.x;
    out.eye[1] = eye.y;
    out.eye[2] = eye.z;
    out.fog = GetFogSettings();
    const bool lightable =
        (geometry.myFlags & kGeometryLight) && geometry.myNormals.size() == geometry.myPositions.size();
    if (lightable)
        GatherLights(atomic, lighting);
    out.lit = lightable && lighting.any;
}

// The lights an atomic is drawn with, and where they come from: the lights numbered index of a
// run's sending, or (sending 0) gathered for this atomic alone.
struct LightingSource
{
    const Lighting& lighting;
    std::uint64_t sending = 0;
    std::size_t index = 0;
};

bool SameLightingAsSent(const SentUniforms& sent, const LightingSource& source)
{
    if (source.sending != 0 && sent.lightingSending == source.sending && sent.lightingIndex == source.index)
        return true;
    return SameLighting(sent.lighting, source.lighting);
}

void SendUniforms(Variant& variant, unsigned int features, const AtomicUniforms& atomic,
                  const LightingSource& source, const RGBA& rgba, const SurfaceProperties& surfaceProperties)
{
    const Lighting& lighting = source.lighting;
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    glUniformMatrix4fv(p.modelViewProjection, 1, GL_FALSE, atomic.modelViewProjection);
    if (features & (kFogged | kPointLights | kSpotLights))
        glUniformMatrix4fv(p.model, 1, GL_FALSE, atomic.model);
    if (features & kLit)
    {
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, atomic.normalMatrix);
        if (!sent.valid || !SameLightingAsSent(sent, source))
        {
            sent.lighting = Cleared(lighting);
            const Lighting& l = sent.lighting;
            glUniform3fv(p.ambient, 1, l.ambient);
            if (p.directionalLights > 0)
            {
                glUniform3fv(p.towards, p.directionalLights, l.towards);
                glUniform3fv(p.directionalColour, p.directionalLights, l.directionalColour);
            }
            glUniform1i(p.pointCount, l.pointCount);
            glUniform3fv(p.pointPosition, kMaxLights, l.pointPosition);
            glUniform3fv(p.pointColour, kMaxLights, l.pointColour);
            glUniform1fv(p.pointRadius, kMaxLights, l.pointRadius);
            if (features & kSpotLights)
            {
                glUniform1i(p.spotCount, l.spotCount);
                glUniform3fv(p.spotPosition, kMaxLights, l.spotPosition);
                glUniform3fv(p.spotAxis, kMaxLights, l.spotAxis);
                glUniform3fv(p.spotColour, kMaxLights, l.spotColour);
                glUniform1fv(p.spotRadius, kMaxLights, l.spotRadius);
                glUniform2fv(p.spotCone, kMaxLights, l.spotCone);
            }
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
    if (features & kLit)
    {
        sent.lightingSending = source.sending;
        sent.lightingIndex = source.index;
    }
    sent.valid = true;
}

// An atomic worked out for drawing: where its geometry lies in the buffers, its matrices and
// the lights that shine on it.
struct PreparedAtomic
{
    Atomic* atomic = nullptr;
    DrawSource source;
    AtomicUniforms uniforms;
    unsigned int shared = 0;
};

bool Prepare(Atomic& atomic, PreparedAtomic& out, Lighting& lighting)
{
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    Camera* camera = CameraGetCurrent();
    if (!geometry || !camera || geometry->myPositions.empty() || !Internal::AtomicProgramsReady())
        return false;
    out.atomic = &atomic;
    out.source = PrepareBuffers(atomic, *geometry);
    PrepareUniforms(*camera, atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix(), *geometry, atomic,
                    out.uniforms, lighting);
    out.shared = 0;
    if (out.uniforms.lit)
        out.shared |= kLit | (lighting.pointCount > 0 ? kPointLights : 0u) |
                      (lighting.spotCount > 0 ? kSpotLights : 0u);
    if (out.uniforms.fog.enabled)
        out.shared |= kFogged;
    return true;
}

bool Send(const PreparedAtomic& prepared, const LightingSource& lights)
{
    const Lighting& lighting = lights.lighting;
    const Geometry& geometry = *prepared.atomic->GetGeometry();
    const DrawSource& source = prepared.source;
    const AtomicUniforms& uniforms = prepared.uniforms;
    const bool hasUVs = geometry.myTexCoords.size() == geometry.myPositions.size();
    bool drawn = false;
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        const GeometryGpu::Range& range = geometry.myGpu->ranges[m];
        if (range.count == 0)
            continue;
        const Material& material = *geometry.myMaterials[m];
        const RGBA colour =
            (geometry.myFlags & kGeometryModulateColour) ? material.myColour : RGBA{255, 255, 255, 255};
        Texture* texture = hasUVs ? material.GetTexture() : nullptr;
        // See-through materials and textures blend whatever the vertex alpha state says.
        const bool blend = Internal::VertexAlphaEnabled() || colour.alpha < 255 || TextureHasAlpha(texture);
        const bool textured = Internal::ApplyRenderStates(texture ? TextureGetRaster(texture) : nullptr,
                                                          TextureGetFilterMode(texture), blend);
        const unsigned int features = prepared.shared | (textured ? kTextured : 0u);
        Variant* variant = UseVariant(VariantKey(features, uniforms.lit ? lighting.directionalCount : 0));
        if (!variant)
            continue;
        SendUniforms(*variant, features, uniforms, lights, colour, material.mySurface);
        // The range of vertices spares the driver a search of the indices for it (triangles
        // that name a vertex past the geometry's were left out of the indices).
        const std::uintptr_t first = source.firstIndex + static_cast<std::uintptr_t>(range.first);
        glDrawRangeElementsBaseVertex(
            GL_TRIANGLES, 0, static_cast<GLuint>(geometry.myPositions.size() - 1), range.count,
            GL_UNSIGNED_SHORT, reinterpret_cast<void*>(first * sizeof(std::uint16_t)), source.baseVertex);
        drawn = true;
    }
    return drawn;
}

// What a run has gathered: its atomics, and the lights of each (mostly one set for all). Runs
// do not nest (an atomic drawn at once is drawn after the run so far has been sent), so one
// set of buffers serves them all, kept from run to run.
struct Gathered
{
    std::vector<PreparedAtomic> atomics;
    std::vector<std::size_t> lightingOf;
    std::vector<Lighting> lightings;
    Lighting lighting;
    // Numbers what was sent, so that what a program got from one sending is not taken for
    // another's.
    std::uint64_t sending = 1;
};

Gathered& TheGathered()
{
    static Gathered ourGathered;
    return ourGathered;
}

// Atomics are sent in groups of this many: the drawing then finds what it reads of each
// atomic still in the first-level cache, and the kit's code and the driver's still take turns
// only once a group.
constexpr std::size_t kGroupSize = 32;
} // namespace

bool DrawAtomic(Atomic& atomic)
{
    PreparedAtomic prepared;
    Lighting lighting;
    if (!Prepare(atomic, prepared, lighting))
        return false;
    return Send(prepared, LightingSource{lighting});
}

AtomicRun::~AtomicRun()
{
    SendGathered();
}

void AtomicRun::Draw(Atomic& atomic)
{
    Gathered& gathered = TheGathered();
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    // A morphing geometry's buffers hold the morph of the atomic drawn last, and other
    // callbacks draw as they please: those are drawn at once, after what came before.
    if (!atomic.IsDrawnByTheKit() || !geometry || !geometry->myInterpolators.empty())
    {
        SendGathered();
        atomic.Render();
        return;
    }
    PreparedAtomic prepared;
    if (!Prepare(atomic, prepared, gathered.lighting))
        return;
    if (gathered.lightings.empty() || !SameLighting(gathered.lighting, gathered.lightings.back()))
        gathered.lightings.push_back(gathered.lighting);
    gathered.lightingOf.push_back(gathered.lightings.size() - 1);
    gathered.atomics.push_back(prepared);
    if (gathered.atomics.size() >= kGroupSize)
        SendGathered();
}

void AtomicRun::SendGathered()
{
    Gathered& gathered = TheGathered();
    for (std::size_t i = 0; i < gathered.atomics.size(); i++)
    {
        const std::size_t index = gathered.lightingOf[i];
        Send(gathered.atomics[i], LightingSource{gathered.lightings[index], gathered.sending, index});
    }
    gathered.sending++;
    gathered.atomics.clear();
    gathered.lightingOf.clear();
    gathered.lightings.clear();
}

} // namespace RenderKit
