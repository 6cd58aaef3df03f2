// Inside the kit: an atomic worked out for drawing, and the sending of what was worked out to
// OpenGL, one material at a time or many atomics' alike materials by one instanced draw. The
// kit's single drawing (DrawAtomic) and its runs (AtomicRun) share them.
#pragma once

#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/AtomicLighting.h"
#include "Platform/RenderKit/AtomicPrograms.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/GeometryPool.h"
#include "Platform/RenderKit/RenderState.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RenderKit
{
struct Texture;

// The buffers a geometry is drawn from, made by its first drawing.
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

    ~GeometryGpu();
};

namespace Internal
{
// Where a geometry's vertices and indices start in the vertex array it is drawn from.
struct DrawSource
{
    // Drawn from the geometry pool's vertex array (else from the geometry's own).
    bool pooled = false;
    GLint baseVertex = 0;
    std::uintptr_t firstIndex = 0;
};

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
    // The features every material's program takes (lit, fogged, point and spot lights).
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
bool TakeSurroundings(Surroundings& out);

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

// The world matrix of the atomic's frame (the identity without one).
Matrix PlacementOf(const Atomic& atomic);
// Works out the atomic (its geometry uploaded as needed) placed by the model matrix, its
// materials going to the end of the list; false when it has nothing to draw.
bool Prepare(Atomic& atomic, const Matrix& model, const Surroundings& surroundings, WorldLights& lights,
             PreparedAtomic& out, std::vector<PreparedMaterial>& materials);

// The lights an atomic is drawn with, and where they come from: the lights numbered index of a
// run's sending, or (sending 0) gathered for this atomic alone.
struct LightingSource
{
    const Lighting& lighting;
    std::uint64_t sending = 0;
    std::size_t index = 0;
};

// Sends one material of a prepared atomic; false when it was not drawn.
bool SendMaterial(const PreparedAtomic& prepared, const PreparedMaterial& material,
                  const LightingSource& lights);
// Sends every material of the atomic (its materials from materials on); false when none was
// drawn.
bool Send(const PreparedAtomic& prepared, const PreparedMaterial* materials, const LightingSource& lights);

// One draw of a run: a material of a prepared atomic.
struct MaterialDraw
{
    const PreparedAtomic* atomic = nullptr;
    const PreparedMaterial* material = nullptr;
};
// True when one instanced draw can send both: the same triangles of the pool, drawn with the
// same program, states and fog (the lights are the caller's to compare), only the matrices,
// the colour and the surface differing.
bool DrawnAlike(const MaterialDraw& a, const MaterialDraw& b);
// Sends draws that are all drawn alike and lit by the lights, in their order: by one
// instanced draw, or one by one where no instanced program serves (spot lights). The values
// are room for the instances'.
void SendAlike(const MaterialDraw* draws, std::size_t count, const LightingSource& lights,
               std::vector<float>& values);
} // namespace Internal
} // namespace RenderKit
