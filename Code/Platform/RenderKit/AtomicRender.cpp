#include "Platform/RenderKit/AtomicRender.h"

#include "Core/Foundation/Prefetch.h"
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

// What the drawing of one material of an atomic takes, read as the atomic is worked out, so
// that sending it reads neither the geometry nor the material again.
struct PreparedMaterial
{
    GeometryGpu::Range range;
    RGBA colour;
    Texture* texture = nullptr; // none without texture coordinates
    float surface[2] = {};      // ambient and diffuse
};

// An atomic worked out for drawing: where its geometry lies in the buffers, its matrices, the
// lights that shine on it and its materials (a span of a list of them).
struct PreparedAtomic
{
    DrawSource source;
    GLuint lastVertex = 0;
    AtomicUniforms uniforms;
    unsigned int shared = 0;
    std::size_t firstMaterial = 0;
    std::size_t materialCount = 0;
};

// What every atomic worked out together shares: the camera drawn into and the fog.
struct Surroundings
{
    const Camera* camera = nullptr;
    FogSettings fog;
};

// False when nothing can be drawn: no open camera update, or no programs.
bool TakeSurroundings(Surroundings& out)
{
    out.camera = CameraGetCurrent();
    if (!out.camera || !Internal::AtomicProgramsReady())
        return false;
    out.fog = GetFogSettings();
    return true;
}

// The lights gathered last and the world they came from: the atomics of one world are lit
// alike, so atomic after atomic of a world takes them without gathering them again. Kept
// only while no code that could move a light runs.
struct WorldLights
{
    bool valid = false;
    const World* world = nullptr;
    // Moves on with every gathering.
    std::uint64_t gathering = 0;
    Lighting lighting;
};

void PrepareUniforms(const Camera& camera, const Matrix& model, AtomicUniforms& out)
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
}

void PrepareMaterials(const Geometry& geometry, std::vector<PreparedMaterial>& out)
{
    const bool hasUVs = geometry.myTexCoords.size() == geometry.myPositions.size();
    const bool modulate = (geometry.myFlags & kGeometryModulateColour) != 0;
    const std::vector<GeometryGpu::Range>& ranges = geometry.myGpu->ranges;
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        if (ranges[m].count == 0)
            continue;
        const Material& material = *geometry.myMaterials[m];
        PreparedMaterial& prepared = out.emplace_back();
        prepared.range = ranges[m];
        prepared.colour = modulate ? material.myColour : RGBA{255, 255, 255, 255};
        prepared.texture = hasUVs ? material.GetTexture() : nullptr;
        prepared.surface[0] = material.mySurface.ambient;
        prepared.surface[1] = material.mySurface.diffuse;
    }
}

// Works out the atomic placed by the model matrix, its materials going to the end of the
// list; false when it has nothing to draw.
bool Prepare(Atomic& atomic, const Matrix& model, const Surroundings& surroundings, WorldLights& lights,
             PreparedAtomic& out, std::vector<PreparedMaterial>& materials)
{
    Geometry& geometry = *atomic.GetGeometry();
    if (geometry.myPositions.empty())
        return false;
    out.source = PrepareBuffers(atomic, geometry);
    out.lastVertex = static_cast<GLuint>(geometry.myPositions.size() - 1);
    PrepareUniforms(*surroundings.camera, model, out.uniforms);
    out.uniforms.fog = surroundings.fog;
    const bool lightable =
        (geometry.myFlags & kGeometryLight) && geometry.myNormals.size() == geometry.myPositions.size();
    if (lightable)
    {
        const World* world = WorldOf(atomic);
        if (!lights.valid || lights.world != world)
        {
            GatherLights(world, lights.lighting);
            lights.valid = true;
            lights.world = world;
            lights.gathering++;
        }
    }
    const Lighting& lighting = lights.lighting;
    out.uniforms.lit = lightable && lighting.any;
    out.shared = 0;
    if (out.uniforms.lit)
        out.shared |= kLit | (lighting.pointCount > 0 ? kPointLights : 0u) |
                      (lighting.spotCount > 0 ? kSpotLights : 0u);
    if (out.uniforms.fog.enabled)
        out.shared |= kFogged;
    out.firstMaterial = materials.size();
    PrepareMaterials(geometry, materials);
    out.materialCount = materials.size() - out.firstMaterial;
    return true;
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
                  const LightingSource& source, const PreparedMaterial& material)
{
    const Lighting& lighting = source.lighting;
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    glUniformMatrix4fv(p.modelViewProjection, 1, GL_FALSE, atomic.modelViewProjection);
    if (features & (kFogged | kPointLights | kSpotLights))
        glUniformMatrix4fv(p.model, 1, GL_FALSE, atomic.model);
    if (features & kLit)
    {
        // Atomics that are only moved all have the identity here.
        if (Changed(sent, sent.normalMatrix, atomic.normalMatrix))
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
    const RGBA& rgba = material.colour;
    const float colour[4] = {rgba.red / 255.0f, rgba.green / 255.0f, rgba.blue / 255.0f, rgba.alpha / 255.0f};
    if (Changed(sent, sent.colour, colour))
        glUniform4fv(p.colour, 1, colour);
    if (Changed(sent, sent.surface, material.surface))
        glUniform2fv(p.surface, 1, material.surface);
    if (features & kLit)
    {
        sent.lightingSending = source.sending;
        sent.lightingIndex = source.index;
    }
    sent.valid = true;
}

bool Send(const PreparedAtomic& prepared, const PreparedMaterial* materials, const LightingSource& lights)
{
    const DrawSource& source = prepared.source;
    const AtomicUniforms& uniforms = prepared.uniforms;
    bool drawn = false;
    for (std::size_t m = 0; m < prepared.materialCount; m++)
    {
        const PreparedMaterial& material = materials[m];
        Texture* texture = material.texture;
        // See-through materials and textures blend whatever the vertex alpha state says.
        const bool blend =
            Internal::VertexAlphaEnabled() || material.colour.alpha < 255 || TextureHasAlpha(texture);
        const bool textured = Internal::ApplyRenderStates(texture ? TextureGetRaster(texture) : nullptr,
                                                          TextureGetFilterMode(texture), blend);
        const unsigned int features = prepared.shared | (textured ? kTextured : 0u);
        Variant* variant =
            UseVariant(VariantKey(features, uniforms.lit ? lights.lighting.directionalCount : 0));
        if (!variant)
            continue;
        SendUniforms(*variant, features, uniforms, lights, material);
        // The range of vertices spares the driver a search of the indices for it (triangles
        // that name a vertex past the geometry's were left out of the indices).
        const std::uintptr_t first = source.firstIndex + static_cast<std::uintptr_t>(material.range.first);
        glDrawRangeElementsBaseVertex(
            GL_TRIANGLES, 0, prepared.lastVertex, material.range.count, GL_UNSIGNED_SHORT,
            reinterpret_cast<void*>(first * sizeof(std::uint16_t)), source.baseVertex);
        drawn = true;
    }
    return drawn;
}

// The world matrix of the atomic's frame (the identity without one).
Matrix PlacementOf(const Atomic& atomic)
{
    return atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix{};
}

// What a run has gathered: the atomics waiting to be worked out, those worked out with their
// materials, and the lights of each (mostly one set for all). Runs do not nest (an atomic
// drawn at once is drawn after the run so far has been sent), so one set of buffers serves
// them all, kept from run to run.
struct Gathered
{
    std::vector<Atomic*> waiting;
    std::vector<PreparedAtomic> atomics;
    std::vector<PreparedMaterial> materials;
    std::vector<std::size_t> lightingOf;
    std::vector<Lighting> lightings;
    WorldLights lights;
    // The gathering of the lights last added to lightings.
    std::uint64_t listedGathering = 0;
    // Numbers what was sent, so that what a program got from one sending is not taken for
    // another's.
    std::uint64_t sending = 1;
};

Gathered& TheGathered()
{
    static Gathered ourGathered;
    return ourGathered;
}

// Atomics are worked out and sent in groups of this many: the drawing then finds what it
// reads of each atomic still in the first-level cache, and the kit's code and the driver's
// still take turns only once a group.
constexpr std::size_t kGroupSize = 32;

// Lights that are not lit by any stand for the unlit atomics' lights.
const Lighting& NoLights()
{
    static const Lighting ourNone{};
    return ourNone;
}

void SendPrepared(Gathered& gathered)
{
    for (std::size_t i = 0; i < gathered.atomics.size(); i++)
    {
        const PreparedAtomic& atomic = gathered.atomics[i];
        const std::size_t index = gathered.lightingOf[i];
        const Lighting& lighting = index < gathered.lightings.size() ? gathered.lightings[index] : NoLights();
        Send(atomic, gathered.materials.data() + atomic.firstMaterial,
             LightingSource{lighting, gathered.sending, index});
    }
    gathered.sending++;
    gathered.atomics.clear();
    gathered.materials.clear();
    gathered.lightingOf.clear();
    gathered.lightings.clear();
}

// The lines of its frames, geometry, materials and clump that an atomic's drawing reads, asked
// for in steps, each step following pointers that the step before brought in.
void AskForFirst(const Atomic& atomic)
{
    const Frame* frame = atomic.GetFrame();
    PrefetchBytes(frame, offsetof(Frame, children));
    PrefetchBytes(atomic.GetGeometry().get(), sizeof(Geometry));
    PrefetchBytes(atomic.GetClump(), sizeof(Clump));
}

void AskForSecond(const Atomic& atomic)
{
    if (const Frame* frame = atomic.GetFrame())
        PrefetchBytes(frame->parent, offsetof(Frame, children));
    const Geometry& geometry = *atomic.GetGeometry();
    PrefetchBytes(geometry.myGpu.get(), sizeof(GeometryGpu));
    PrefetchBytes(geometry.myMaterials.data(), geometry.myMaterials.size() * sizeof(geometry.myMaterials[0]));
}

void AskForThird(const Atomic& atomic)
{
    const Frame* frame = atomic.GetFrame();
    if (frame && frame->parent)
        PrefetchBytes(frame->parent->parent, offsetof(Frame, children));
    const Geometry& geometry = *atomic.GetGeometry();
    if (geometry.myGpu)
        PrefetchBytes(geometry.myGpu->ranges.data(),
                      geometry.myGpu->ranges.size() * sizeof(GeometryGpu::Range));
    // Past the first few, a geometry's materials are read as they come.
    constexpr std::size_t kMaterialsAskedFor = 4;
    for (std::size_t m = 0; m < geometry.myMaterials.size() && m < kMaterialsAskedFor; m++)
        PrefetchBytes(geometry.myMaterials[m].get(), sizeof(Material));
}
} // namespace

bool DrawAtomic(Atomic& atomic)
{
    Surroundings surroundings;
    if (!atomic.GetGeometry() || !TakeSurroundings(surroundings))
        return false;
    // Drawing one atomic runs no other drawing, so one list serves every call.
    static std::vector<PreparedMaterial> ourMaterials;
    ourMaterials.clear();
    PreparedAtomic prepared;
    WorldLights lights;
    if (!Prepare(atomic, PlacementOf(atomic), surroundings, lights, prepared, ourMaterials))
        return false;
    return Send(prepared, ourMaterials.data(), LightingSource{lights.lighting});
}

AtomicRun::~AtomicRun()
{
    SendWaiting();
}

bool AtomicRun::InView(const Sphere& sphere) const
{
    return !myView || SphereInFrustum(*myView, sphere);
}

void AtomicRun::Draw(Atomic& atomic)
{
    // Other callbacks draw as they please: they draw at once, after what came before.
    if (!atomic.IsDrawnByTheKit() || !atomic.GetGeometry())
    {
        if (!InView(atomic.GetWorldBoundingSphere()))
            return;
        SendWaiting();
        atomic.Render();
        return;
    }
    AskForFirst(atomic);
    Gathered& gathered = TheGathered();
    gathered.waiting.push_back(&atomic);
    if (gathered.waiting.size() >= kGroupSize)
        SendWaiting();
}

void AtomicRun::SendWaiting()
{
    Gathered& gathered = TheGathered();
    if (gathered.waiting.empty())
        return;
    // Whatever leaves the drawing, nothing of this group is left for the next run to send.
    struct Forget
    {
        Gathered& gathered;
        ~Forget()
        {
            gathered.waiting.clear();
            gathered.atomics.clear();
            gathered.materials.clear();
            gathered.lightingOf.clear();
            gathered.lightings.clear();
        }
    } forget{gathered};
    // Nothing below runs a callback that could draw another run into the list.
    const std::vector<Atomic*>& waiting = gathered.waiting;
    for (const Atomic* atomic : waiting)
        AskForSecond(*atomic);
    for (const Atomic* atomic : waiting)
        AskForThird(*atomic);
    Surroundings surroundings;
    if (TakeSurroundings(surroundings))
    {
        // Only the kit's own drawing runs from here on, so the lights stay as gathered.
        gathered.lights.valid = false;
        for (Atomic* atomic : waiting)
        {
            const Matrix placement = PlacementOf(*atomic);
            if (!InView(atomic->GetWorldBoundingSphere(placement)))
                continue;
            // A morphing geometry's buffers hold the morph of the atomic drawn last: drawn
            // at once, after what came before.
            if (!atomic->GetGeometry()->myInterpolators.empty())
            {
                SendPrepared(gathered);
                atomic->Render();
                continue;
            }
            PreparedAtomic& prepared = gathered.atomics.emplace_back();
            if (!Prepare(*atomic, placement, surroundings, gathered.lights, prepared, gathered.materials))
            {
                gathered.atomics.pop_back();
                continue;
            }
            if (prepared.uniforms.lit &&
                (gathered.lightings.empty() || gathered.listedGathering != gathered.lights.gathering))
            {
                if (gathered.lightings.empty() ||
                    !SameLighting(gathered.lights.lighting, gathered.lightings.back()))
                    gathered.lightings.push_back(gathered.lights.lighting);
                gathered.listedGathering = gathered.lights.gathering;
            }
            gathered.lightingOf.push_back(prepared.uniforms.lit ? gathered.lightings.size() - 1 : SIZE_MAX);
        }
        SendPrepared(gathered);
    }
}

} // namespace RenderKit
