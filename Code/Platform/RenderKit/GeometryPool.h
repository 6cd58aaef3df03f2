// Inside the kit: the vertex array that every geometry which does not morph is drawn from.
// Their vertices share one vertex buffer and their indices one index buffer, each geometry
// holding a span of both, so that drawing atomic after atomic binds nothing new: on the
// software rasteriser, binding another vertex array or buffer before a draw costs more than
// drawing a small geometry. Geometries of one shape (a world of like boxes) hold one span
// between them, so that drawing them reads the same vertices again instead of a copy for
// each. The pool lives in one context; in the next one it starts empty.
#pragma once

#include "Platform/RenderKit/SpanAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RenderKit::Internal
{
struct PoolVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A geometry's place in the pool.
struct PoolSpans
{
    Span vertices;
    Span indices;
    unsigned int generation = 0; // the context the spans were taken in
};

// Binds the pool's vertex array (made on first need in the current context).
void BindGeometryPool();
// Points the geometry's span at the vertices (or indices): at the span that holds the same
// ones already when there is one, else at a new span they are written to, giving the old one
// back. Leaves the pool's vertex array bound.
void WritePoolVertices(PoolSpans& spans, const std::vector<PoolVertex>& vertices);
void WritePoolIndices(PoolSpans& spans, const std::vector<std::uint16_t>& indices);
// Gives the spans back (a span goes back to the pool with its last holder); those of an
// earlier context are gone already.
void FreePoolSpans(PoolSpans& spans);

// What an instance of an instanced draw holds, in this order, the matrices column-major: its
// model-view-projection matrix; its model matrix (only withModel); its normal matrix (only
// withNormalMatrix); its colour and its surface, ambient and diffuse (only withLooks).
struct InstanceLayout
{
    bool withModel = false;
    bool withNormalMatrix = true;
    bool withLooks = true;
};

constexpr std::size_t InstanceFloats(const InstanceLayout& layout)
{
    return 16 + (layout.withModel ? 16 : 0) + (layout.withNormalMatrix ? 9 : 0) + (layout.withLooks ? 6 : 0);
}
// Writes the instances' values (one instance after another) to the pool's instance buffer and
// points the pool's vertex array's instanced attributes at them, leaving it bound. Each draw's
// instances take buffer space of their own, so that no draw's values are written over before
// the driver is done with them; values the buffer holds already from an earlier draw (the
// same instances drawn again in the next frame) are drawn from there, not written again.
void WritePoolInstances(const std::vector<float>& values, const InstanceLayout& layout);
} // namespace RenderKit::Internal
