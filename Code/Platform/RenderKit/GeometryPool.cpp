#include "Platform/RenderKit/GeometryPool.h"

#include "Platform/RenderKit/AtomicPrograms.h"
#include "Platform/RenderKit/GLBackend.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

namespace RenderKit::Internal
{
namespace
{
// The units a buffer holds at first; it doubles as it fills.
constexpr std::size_t kFirstCapacity = 4096;
// The instance buffer's store, enough for the instances of a few thousand atomics.
constexpr std::size_t kFirstInstanceBytes = 512 * 1024;

// A span in use and the number of geometries that hold it.
struct SharedSpan
{
    Span span;
    std::uint32_t holders = 0;
};

struct PoolBuffer
{
    GLenum target;
    std::size_t unitBytes;
    GLuint name = 0;
    std::size_t capacity = 0;
    SpanAllocator spans;
    // The spans in use by their contents, and the contents of each by its first unit. The
    // contents are kept whole rather than hashed, so that no two shapes can ever be taken for
    // one.
    std::unordered_map<std::string, SharedSpan> byContents;
    std::unordered_map<std::uint32_t, const std::string*> contentsAt;

    void Clear()
    {
        spans.Clear();
        byContents.clear();
        contentsAt.clear();
        capacity = 0;
    }
};

struct Pool
{
    unsigned int generation = 0;
    GLuint vertexArray = 0;
    // Instances are written one draw after another; a full buffer is given a fresh store.
    GLuint instances = 0;
    std::size_t instanceCapacity = 0; // bytes
    std::size_t instanceEnd = 0;
    // What the store holds (the values written, as written) and where each draw's values were
    // written: a draw whose values are those of an earlier draw in the store is pointed at them
    // instead of writing them again. A world that stands still draws frame after frame the
    // instances of the frame before, and writing them afresh costs the driver a copy, and at
    // each fresh store a cleared allocation.
    std::vector<unsigned char> instanceCopy;
    struct Written
    {
        std::size_t offset = 0;
        std::size_t bytes = 0;
    };
    std::vector<Written> written;
    // The written values the next draw is most likely to repeat: those after the ones the last
    // draw repeated or replaced, as frames draw their instances in the same order.
    std::size_t expected = 0;
    PoolBuffer vertices{GL_ARRAY_BUFFER, sizeof(PoolVertex), 0, 0, {}, {}, {}};
    PoolBuffer indices{GL_ELEMENT_ARRAY_BUFFER, sizeof(std::uint16_t), 0, 0, {}, {}, {}};
};

// Never destroyed: geometries may let go of their spans while the program ends.
Pool& ThePool()
{
    static Pool* ourPool = new Pool;
    return *ourPool;
}

// Makes the buffer hold at least units, keeping its name (the vertex array refers to it) and
// the contents of its spans. The pool's vertex array must be bound: the index buffer is bound
// into it.
void Reserve(PoolBuffer& buffer, std::uint32_t units, std::uint32_t keptUnits)
{
    if (units <= buffer.capacity)
        return;
    std::size_t capacity = std::max(buffer.capacity, kFirstCapacity);
    while (capacity < units)
        capacity *= 2;
    const auto keptBytes = static_cast<GLsizeiptr>(keptUnits * buffer.unitBytes);
    GLuint copy = 0;
    if (keptBytes > 0)
    {
        glGenBuffers(1, &copy);
        glBindBuffer(GL_COPY_WRITE_BUFFER, copy);
        glBufferData(GL_COPY_WRITE_BUFFER, keptBytes, nullptr, GL_STREAM_COPY);
        glBindBuffer(GL_COPY_READ_BUFFER, buffer.name);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, keptBytes);
    }
    glBindBuffer(buffer.target, buffer.name);
    glBufferData(buffer.target, static_cast<GLsizeiptr>(capacity * buffer.unitBytes), nullptr,
                 GL_STATIC_DRAW);
    if (copy)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, copy);
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.name);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, keptBytes);
        glDeleteBuffers(1, &copy);
    }
    buffer.capacity = capacity;
}

// The pool of the current context, its vertex array bound.
Pool& BoundPool()
{
    Pool& pool = ThePool();
    const unsigned int generation = Backend::GetContextGeneration();
    if (pool.generation != generation || !pool.vertexArray)
    {
        // The names of an earlier context died with it.
        pool.generation = generation;
        for (PoolBuffer* buffer : {&pool.vertices, &pool.indices})
        {
            buffer->Clear();
            glGenBuffers(1, &buffer->name);
        }
        glGenVertexArrays(1, &pool.vertexArray);
        glBindVertexArray(pool.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, pool.vertices.name);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pool.indices.name);
        const GLsizei stride = sizeof(PoolVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(PoolVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(PoolVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(PoolVertex, uv)));
        // Programs that draw one atomic read none of these.
        glGenBuffers(1, &pool.instances);
        pool.instanceCapacity = 0;
        pool.instanceEnd = 0;
        pool.written.clear();
        pool.expected = 0;
        glBindBuffer(GL_ARRAY_BUFFER, pool.instances);
        for (GLuint location = kInstanceModelViewProjection; location < kInstanceAttributeEnd; location++)
        {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            glVertexAttribDivisor(location, 1);
        }
    }
    glBindVertexArray(pool.vertexArray);
    return pool;
}

// Spans taken in an earlier context died with it.
void Adopt(const Pool& pool, PoolSpans& spans)
{
    if (spans.generation != pool.generation)
        spans = PoolSpans{{}, {}, pool.generation};
}

// One holder fewer for the span; the last gives it back.
void Release(PoolBuffer& buffer, Span& span)
{
    if (span.count == 0)
        return;
    const auto at = buffer.contentsAt.find(span.first);
    if (at != buffer.contentsAt.end())
    {
        const auto shared = buffer.byContents.find(*at->second);
        if (--shared->second.holders == 0)
        {
            buffer.spans.Free(shared->second.span);
            buffer.contentsAt.erase(at);
            buffer.byContents.erase(shared);
        }
    }
    span = Span{};
}

void Write(PoolBuffer& buffer, Span& span, const void* data, std::size_t count)
{
    Span taken;
    if (count > 0)
    {
        std::string contents(static_cast<const char*>(data), count * buffer.unitBytes);
        auto [found, added] = buffer.byContents.try_emplace(std::move(contents));
        SharedSpan& shared = found->second;
        if (added)
        {
            const auto units = static_cast<std::uint32_t>(count);
            const std::uint32_t kept = buffer.spans.GetEnd();
            shared.span = buffer.spans.Allocate(units);
            Reserve(buffer, buffer.spans.GetEnd(), kept);
            glBindBuffer(buffer.target, buffer.name);
            glBufferSubData(buffer.target, static_cast<GLintptr>(shared.span.first * buffer.unitBytes),
                            static_cast<GLsizeiptr>(units * buffer.unitBytes), data);
            buffer.contentsAt[shared.span.first] = &found->first;
        }
        shared.holders++;
        taken = shared.span;
    }
    // Given back after the new one is taken: a geometry written again unchanged keeps its span.
    Release(buffer, span);
    span = taken;
}

// Where in the instance buffer the values lie: the place of an earlier draw's same values, or
// a place they are written to.
std::size_t PlaceInstances(Pool& pool, const std::vector<float>& values)
{
    const std::size_t bytes = values.size() * sizeof(float);
    const auto holds = [&](std::size_t index)
    {
        const Pool::Written& w = pool.written[index];
        return w.bytes == bytes &&
               std::memcmp(pool.instanceCopy.data() + w.offset, values.data(), bytes) == 0;
    };
    // Another round of the same draws starts again from the store's first.
    for (const std::size_t index : {pool.expected, std::size_t{0}})
    {
        if (index < pool.written.size() && holds(index))
        {
            pool.expected = index + 1;
            return pool.written[index].offset;
        }
    }
    if (pool.instanceEnd + bytes > pool.instanceCapacity)
    {
        pool.instanceCapacity = std::max({pool.instanceCapacity, bytes, kFirstInstanceBytes});
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pool.instanceCapacity), nullptr,
                     GL_STREAM_DRAW);
        pool.instanceCopy.resize(pool.instanceCapacity);
        pool.instanceEnd = 0;
        pool.written.clear();
        pool.expected = 0;
    }
    const std::size_t offset = pool.instanceEnd;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                    values.data());
    if (bytes > 0)
        std::memcpy(pool.instanceCopy.data() + offset, values.data(), bytes);
    pool.written.push_back({offset, bytes});
    // These values take the place of those expected, so the draw after them is expected to
    // repeat the ones after those.
    pool.expected++;
    pool.instanceEnd += bytes;
    return offset;
}
} // namespace

void BindGeometryPool()
{
    BoundPool();
}

void WritePoolVertices(PoolSpans& spans, const std::vector<PoolVertex>& vertices)
{
    Pool& pool = BoundPool();
    Adopt(pool, spans);
    Write(pool.vertices, spans.vertices, vertices.data(), vertices.size());
}

void WritePoolIndices(PoolSpans& spans, const std::vector<std::uint16_t>& indices)
{
    Pool& pool = BoundPool();
    Adopt(pool, spans);
    Write(pool.indices, spans.indices, indices.data(), indices.size());
}

void WritePoolInstances(const std::vector<float>& values, const InstanceLayout& layout)
{
    Pool& pool = BoundPool();
    glBindBuffer(GL_ARRAY_BUFFER, pool.instances);
    const std::size_t first = PlaceInstances(pool, values);
    std::size_t offset = first;
    const auto stride = static_cast<GLsizei>(InstanceFloats(layout) * sizeof(float));
    // A matrix takes a location a column. What the layout leaves out the draw's program does
    // not read: its locations are pointed at the instances' first values, within the buffer.
    const auto point = [&](GLuint location, int columns, int rows, bool sent)
    {
        for (int column = 0; column < columns; column++)
        {
            glVertexAttribPointer(location + static_cast<GLuint>(column), rows, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(sent ? offset : first));
            if (sent)
                offset += static_cast<std::size_t>(rows) * sizeof(float);
        }
    };
    point(kInstanceModelViewProjection, 4, 4, true);
    if (layout.withModel)
        point(kInstanceModel, 4, 4, true);
    point(kInstanceNormalMatrix, 3, 3, layout.withNormalMatrix);
    point(kInstanceColour, 1, 4, layout.withLooks);
    point(kInstanceSurface, 1, 2, layout.withLooks);
}

void FreePoolSpans(PoolSpans& spans)
{
    Pool& pool = ThePool();
    if (spans.generation == pool.generation)
    {
        Release(pool.vertices, spans.vertices);
        Release(pool.indices, spans.indices);
    }
    spans = PoolSpans{};
}
} // namespace RenderKit::Internal
