/*
 * Draws lists of vertices at once with OpenGL, given either as pixels or as world points. The
 * public calls check their input, copy the vertices into one common layout and hand them to Draw,
 * which refills a shared vertex buffer, applies the render states and issues the draw. A mode
 * number tells the one shader program which mapping to use. The program, buffers and uniform
 * locations live in one file-wide record that CreateGLObjects must fill before a draw can succeed.
 */
#include "Platform/RenderKit/Immediate.h"

#include "Platform/OpenGL/GLShaders.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"
#include "Platform/RenderKit/Raster.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace RenderKit
{
namespace
{
// One program serves both kinds: mode 0 maps pixels, mode 1 world points.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUV;
uniform int uMode;
uniform vec2 uViewport;
uniform mat4 uViewProjection;
out vec4 vColour;
out vec2 vUV;
void main()
{
    vColour = aColour.zyxw;
    vUV = aUV;
    if (uMode == 0)
    {
        vec2 p = (aPosition.xy + 0.5) / uViewport * 2.0 - 1.0;
        float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
        gl_Position = vec4(p * w, (aPosition.z * 2.0 - 1.0) * w, w);
    }
    else
        gl_Position = uViewProjection * vec4(aPosition.xyz, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
uniform int uTextured;
uniform sampler2D uTexture;
out vec4 fragColour;
void main()
{
    fragColour = uTextured != 0 ? texture(uTexture, vUV) * vColour : vColour;
}
)";

struct Objects
{
    // Zero names and locations of -1 are the state before creation: Draw takes a zero program as
    // not ready, and OpenGL ignores a uniform set at location -1.
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    GLuint indexBuffer = 0;
    GLint mode = -1;
    GLint viewport = -1;
    GLint viewProjection = -1;
    GLint textured = -1;
    GLint texture = -1;
};

Objects ourObjects;
} // namespace

GLuint Internal::BuildProgram(const char* vertexSource, const char* fragmentSource)
{
    GLShaders::Failure failure;
    const GLuint program = GLShaders::BuildProgram(vertexSource, fragmentSource, failure);
    if (failure.step == GLShaders::Failure::Step::Link)
        SetLastError("The kit's shader program does not link");
    else if (failure.step != GLShaders::Failure::Step::None)
        SetLastError("The kit's shader does not compile: " + failure.log);
    return program;
}

namespace
{
bool GLPrimitive(int primitive, GLenum& out)
{
    switch (primitive)
    {
    case kPrimitiveLineList:
        out = GL_LINES;
        return true;
    case kPrimitivePolyLine:
        out = GL_LINE_STRIP;
        return true;
    case kPrimitiveTriList:
        out = GL_TRIANGLES;
        return true;
    case kPrimitiveTriStrip:
        out = GL_TRIANGLE_STRIP;
        return true;
    case kPrimitiveTriFan:
        out = GL_TRIANGLE_FAN;
        return true;
    case kPrimitivePointList:
        out = GL_POINTS;
        return true;
    default:
        return false;
    }
}

// Vertex layout shared by both kinds after conversion.
struct GpuVertex
{
    // The attribute pointers set in CreateGLObjects follow this layout: 16 bytes of position, the
    // colour at offset 16 and the texture coordinates at 20, 28 bytes in all. For pixels the
    // fourth position value is rhw.
    float position[4];
    std::uint32_t colour;
    float uv[2];
};

bool Draw(int primitive, const GpuVertex* vertices, int count, int mode,
          const std::uint16_t* indices = nullptr, int indexCount = 0)
{
    GLenum glPrimitive = 0;
    Camera* camera = CameraGetCurrent();
    if (!camera || !ourObjects.program || count <= 0 || !vertices || !GLPrimitive(primitive, glPrimitive))
        return false;
    Internal::UseProgram(ourObjects.program);
    // The vertex array must be bound before the index buffer, because the element buffer binding
    // is stored in it; unbinding it at the end keeps later index buffer bindings out of it.
    glBindVertexArray(ourObjects.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, ourObjects.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GpuVertex) * count), vertices,
                 GL_STREAM_DRAW);
    if (indices)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ourObjects.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(std::uint16_t) * indexCount),
                     indices, GL_STREAM_DRAW);
    }
    const bool textured = Internal::ApplyRenderStates();
    glUniform1i(ourObjects.mode, mode);
    glUniform1i(ourObjects.textured, textured ? 1 : 0);
    glUniform1i(ourObjects.texture, 0);
    glUniform2f(ourObjects.viewport, static_cast<float>(RasterGetWidth(camera->raster)),
                static_cast<float>(RasterGetHeight(camera->raster)));
    if (mode == 1)
        glUniformMatrix4fv(ourObjects.viewProjection, 1, GL_FALSE, camera->viewProjection);
    if (indices)
        glDrawElements(glPrimitive, indexCount, GL_UNSIGNED_SHORT, nullptr);
    else
        glDrawArrays(glPrimitive, 0, count);
    glBindVertexArray(0);
    return true;
}

// The transform is applied here on the processor, so the shader receives world points and needs
// the camera's matrix alone. The count must not be negative, as it would turn into a huge size.
std::vector<GpuVertex> Convert3D(const Im3DVertex* vertices, int count, const Matrix* transform)
{
    std::vector<GpuVertex> converted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++)
    {
        const V3d p = transform ? TransformPoint(vertices[i].position, *transform) : vertices[i].position;
        converted[i] = {{p.x, p.y, p.z, 1.0f}, vertices[i].colour, {vertices[i].u, vertices[i].v}};
    }
    return converted;
}
} // namespace

std::uint32_t PackColour(float red, float green, float blue, float alpha)
{
    // Clamped first, so that values outside 0..1 cannot spill into a neighbouring channel.
    // PackColour(1, 0.5, 0, 1) has 0.5 * 255 = 127.5 cut to 127 and gives 0xFFFF7F00.
    auto channel = [](float value)
    { return static_cast<std::uint32_t>(static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return (channel(alpha) << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

// The shader adds half a pixel before scaling: on a raster 640 wide, x = 0 lands at 0.5 / 640 * 2
// - 1, about -0.998, the centre of the first pixel. It also multiplies the position by w = 1 /
// rhw, which the perspective divide takes out again, so the point stays put while texture
// coordinates are interpolated in perspective. An rhw of 0 or less counts as w = 1.
bool Im2DRenderPrimitive(int primitive, const Im2DVertex* vertices, int count)
{
    if (count <= 0 || !vertices)
        return false;
    std::vector<GpuVertex> converted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++)
        converted[i] = {{vertices[i].x, vertices[i].y, vertices[i].z, vertices[i].rhw},
                        vertices[i].colour,
                        {vertices[i].u, vertices[i].v}};
    return Draw(primitive, converted.data(), count, 0);
}

bool Im3DRenderPrimitive(int primitive, const Im3DVertex* vertices, int count)
{
    if (count <= 0 || !vertices)
        return false;
    const std::vector<GpuVertex> converted = Convert3D(vertices, count, nullptr);
    return Draw(primitive, converted.data(), count, 1);
}

bool Im3DRenderIndexedPrimitive(int primitive, const Im3DVertex* vertices, int count,
                                const std::uint16_t* indices, int indexCount, const Matrix* transform)
{
    if (count <= 0 || !vertices || indexCount <= 0 || !indices)
        return false;
    // Indices are checked before anything is drawn, as OpenGL would read past the vertex buffer
    // for one out of range: with 4 vertices, an index of 4 refuses the whole call.
    for (int i = 0; i < indexCount; i++)
    {
        if (indices[i] >= count)
            return false;
    }
    const std::vector<GpuVertex> converted = Convert3D(vertices, count, transform);
    return Draw(primitive, converted.data(), count, 1, indices, indexCount);
}

bool Internal::CreateGLObjects()
{
    if (ourObjects.program)
        return true;
    const GLuint program = BuildProgram(kVertexShader, kFragmentShader);
    if (!program)
        return false;
    ourObjects.program = program;
    ourObjects.mode = glGetUniformLocation(program, "uMode");
    ourObjects.viewport = glGetUniformLocation(program, "uViewport");
    ourObjects.viewProjection = glGetUniformLocation(program, "uViewProjection");
    ourObjects.textured = glGetUniformLocation(program, "uTextured");
    ourObjects.texture = glGetUniformLocation(program, "uTexture");
    glGenVertexArrays(1, &ourObjects.vertexArray);
    glGenBuffers(1, &ourObjects.buffer);
    glGenBuffers(1, &ourObjects.indexBuffer);
    glBindVertexArray(ourObjects.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, ourObjects.buffer);
    glEnableVertexAttribArray(0);
    // Each pointer call records in the vertex array the buffer bound at that moment, so the buffer
    // is bound first and Draw has just to refill that same buffer.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    // Normalised, so a byte of 255 reaches the shader as 1.0. On a little-endian machine the
    // packed colour lies in memory as blue, green, red, alpha, which the shader's zyxw swizzle
    // puts back in order.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                          reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
    glBindVertexArray(0);
    return CreateAtomicProgram();
}

void Internal::ReleaseGLObjects()
{
    if (!Backend::HasContext())
        return;
    if (ourObjects.program)
    {
        glDeleteProgram(ourObjects.program);
        glDeleteVertexArrays(1, &ourObjects.vertexArray);
        glDeleteBuffers(1, &ourObjects.buffer);
        glDeleteBuffers(1, &ourObjects.indexBuffer);
    }
    // The zero program makes Draw refuse and lets CreateGLObjects build the objects again.
    ourObjects = Objects{};
    ReleaseAtomicProgram();
    ForgetAppliedStates();
    ReleaseTargetFramebuffer();
}
} // namespace RenderKit
