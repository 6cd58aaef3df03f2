/*
 * Works out what drawing one atomic takes: its vertices and indices in GPU buffers, its matrices,
 * its lights and a list of its materials. Prepare fills the buffers first, because the material
 * list is built from the index ranges that filling them leaves in the geometry's GeometryGpu.
 * Geometry that does not morph lives in the shared pool and morphing geometry in buffers of its
 * own, and preparing leaves the matching vertex array bound. DrawAtomic prepares and sends a
 * single atomic at once; a caller with many can share the lights and material list between calls
 * of Prepare.
 */
#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/RenderKit/AtomicPreparation.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace RenderKit
{
GeometryGpu::~GeometryGpu()
{
    // Names made under an earlier context died with it.
    if (!Backend::HasContext() || generation != Backend::GetContextGeneration())
        return;
    // A pooled geometry has just stretches of shared buffers, so it hands those back and leaves
    // before the deletions.
    if (!ownBuffers)
    {
        Internal::FreePoolSpans(spans);
        return;
    }
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
}

namespace Internal
{
namespace
{
using GpuVertex = PoolVertex;

// Column-major 4 x 4 of a kit matrix (rows right, up, at, position; points are row vectors).
void ToGL(const Matrix& m, float (&out)[16])
{
    // The kit's rows become GL's columns, which turns a row vector times the matrix into the
    // matrix times a column vector. A placement moved to (5, 0, 2) has 5, 0, 2, 1 in out[12] to
    // out[15].
    const V3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int column = 0; column < 4; column++)
    {
        out[column * 4 + 0] = rows[column]->x;
        out[column * 4 + 1] = rows[column]->y;
        out[column * 4 + 2] = rows[column]->z;
        out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

// Normals or texture coordinates whose number differs from the positions' are left out whole, and
// their fields stay zero.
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
    // Each material's triangles are packed together, so one range draws them: triangles of
    // materials 0, 1, 0 give material 0 first 0, count 6 and material 1 first 6, count 3.
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        ranges[m].first = static_cast<GLsizei>(indices.size());
        for (const KitTriangle& triangle : geometry.myTriangles)
        {
            // In the pool, a corner past the geometry's last vertex could read another geometry's
            // vertices.
            if (triangle.material != m || triangle.vertices[0] >= count || triangle.vertices[1] >= count ||
                triangle.vertices[2] >= count)
                continue;
            indices.insert(indices.end(), triangle.vertices.begin(), triangle.vertices.end());
        }
        ranges[m].count = static_cast<GLsizei>(indices.size()) - ranges[m].first;
    }
    return indices;
}

// Leaves the new vertex array bound and its buffers without storage, which PrepareBuffers gives
// them. Each attribute pointer remembers the vertex buffer bound at that moment, so the binds come
// before the pointers.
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

// Binds the vertex array the geometry is drawn from, uploading what changed since its last
// drawing.
DrawSource PrepareBuffers(const Atomic& atomic, Geometry& geometry)
{
    const unsigned int generation = Backend::GetContextGeneration();
    const bool morphs = !geometry.myInterpolators.empty();
    // A geometry that gains or loses its morphing needs a new record too, since that moves it
    // between the pool and buffers of its own.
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
    // Morphed vertices belong to the atomic being drawn, and another atomic may share the
    // geometry, so they are gathered at each drawing; the indices do not depend on the morph.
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
        // Indices stay relative to the geometry: with its vertices starting at 1000 in the pool,
        // index 5 reads vertex 1005.
        return {true, static_cast<GLint>(gpu.spans.vertices.first), gpu.spans.indices.first};
    }
    // Bound before the index buffer below, because that binding is stored in whichever vertex
    // array is current.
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

void PrepareUniforms(const Camera& camera, const Matrix& model, AtomicUniforms& out)
{
    ToGL(model, out.model);
    Internal::MultiplyGL(camera.viewProjection, out.model, out.modelViewProjection);
    // Normals go through the inverse transpose, so that scaled axes keep them upright. A
    // placement that only moves (most atomics of a world of like objects) has the identity
    // there, which is what inverting it gives, bit for bit.
    static const Matrix ourIdentity;
    static_assert(offsetof(Matrix, pos) == 9 * sizeof(float), "the turning and scaling come first");
    // Starts as the identity and stays so when only the position differs. The comparison is by
    // bits, so a -0 in the model merely costs an inversion.
    Matrix inverse;
    if (std::memcmp(&model, &ourIdentity, offsetof(Matrix, pos)) != 0)
        Invert(model, inverse);
    const V3d* rows[3] = {&inverse.right, &inverse.up, &inverse.at};
    // Column-major, as the driver takes it without transposing (its transposing path costs
    // more per draw than doing it here).
    for (int r = 0; r < 3; r++)
    {
        // Row r of the inverse, dotted with a normal, gives component r of the result. With right
        // scaled to (2, 0, 0) the inverse's right is (0.5, 0, 0), so x is halved.
        out.normalMatrix[0 * 3 + r] = rows[r]->x;
        out.normalMatrix[1 * 3 + r] = rows[r]->y;
        out.normalMatrix[2 * 3 + r] = rows[r]->z;
    }
    const V3d& eye = camera.eye;
    out.eye[0] = eye.x;
    out.eye[1] = eye.y;
    out.eye[2] = eye.z;
}

// Appends to a list that may already hold other atomics' materials. PrepareBuffers must have run,
// since the ranges come from it.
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
        // Without the modulate flag the material counts as opaque white, so its alpha does not ask
        // for blending either.
        prepared.colour = modulate ? material.myColour : RGBA{255, 255, 255, 255};
        prepared.texture = hasUVs ? material.GetTexture() : nullptr;
        prepared.surface[0] = material.mySurface.ambient;
        prepared.surface[1] = material.mySurface.diffuse;
    }
}

} // namespace

// The atomic must have a geometry. False means that it has no vertices, and then nothing was bound
// or appended; true can still come with no materials, when no triangle was usable.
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
        // One set of lights serves atomic after atomic of the same world. The gathering count lets
        // a run tell a new set from the one it listed.
        if (!lights.valid || lights.world != world)
        {
            GatherLights(world, lights.lighting);
            lights.valid = true;
            lights.world = world;
            lights.gathering++;
        }
    }
    const Lighting& lighting = lights.lighting;
    // The lights are read just for lightable atomics, because otherwise they may be unfilled or
    // belong to an earlier atomic's world.
    out.uniforms.lit = lightable && lighting.any;
    out.shared = 0;
    if (out.uniforms.lit)
        out.shared |= kLit | (lighting.pointCount > 0 ? kPointLights : 0u) |
                      (lighting.spotCount > 0 ? kSpotLights : 0u);
    if (out.uniforms.fog.enabled)
        out.shared |= kFogged;
    // An index and not a pointer, as the list may move when later atomics append to it.
    out.firstMaterial = materials.size();
    PrepareMaterials(geometry, materials);
    out.materialCount = materials.size() - out.firstMaterial;
    return true;
}

bool TakeSurroundings(Surroundings& out)
{
    out.camera = CameraGetCurrent();
    if (!out.camera || !AtomicProgramsReady())
        return false;
    out.fog = GetFogSettings();
    return true;
}

Matrix PlacementOf(const Atomic& atomic)
{
    return atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix{};
}

} // namespace Internal

bool DrawAtomic(Atomic& atomic)
{
    using namespace Internal;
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
    // The list was emptied above, so this atomic's materials begin at its start, where Send
    // expects them.
    return Send(prepared, ourMaterials.data(), LightingSource{lights.lighting});
}

} // namespace RenderKit
