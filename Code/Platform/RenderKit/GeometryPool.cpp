#include "Platform/RenderKit/GeometryPool.h"

#include "Platform/RenderKit/GLBackend.h"

#include <algorithm>
#include <cstddef>

namespace RenderKit::Internal
{
namespace
{
// The units a buffer holds at first; it doubles as it fills.
constexpr std::size_t kFirstCapacity = 4096;

struct PoolBuffer
{
    GLenum target;
    std::size_t unitBytes;
    GLuint name = 0;
    std::size_t capacity = 0;
    SpanAllocator spans;
};

struct Pool
{
    unsigned int generation = 0;
    GLuint vertexArray = 0;
    PoolBuffer vertices{GL_ARRAY_BUFFER, sizeof(PoolVertex), 0, 0, {}};
    PoolBuffer indices{GL_ELEMENT_ARRAY_BUFFER, sizeof(std::uint16_t), 0, 0, {}};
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
            buffer->spans.Clear();
            buffer->capacity = 0;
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

void Write(PoolBuffer& buffer, Span& span, const void* data, std::size_t count)
{
    const auto units = static_cast<std::uint32_t>(count);
    if (span.count != units)
    {
        buffer.spans.Free(span);
        const std::uint32_t kept = buffer.spans.GetEnd();
        span = buffer.spans.Allocate(units);
        Reserve(buffer, buffer.spans.GetEnd(), kept);
    }
    if (units > 0)
    {
        glBindBuffer(buffer.target, buffer.name);
        glBufferSubData(buffer.target, static_cast<GLintptr>(span.first * buffer.unitBytes),
                        static_cast<GLsizeiptr>(units * buffer.unitBytes), data);
    }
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

void FreePoolSpans(PoolSpans& spans)
{
    Pool& pool = ThePool();
    if (spans.generation == pool.generation)
    {
        pool.vertices.spans.Free(spans.vertices);
        pool.indices.spans.Free(spans.indices);
    }
    spans = PoolSpans{};
}
} // namespace RenderKit::Internal
