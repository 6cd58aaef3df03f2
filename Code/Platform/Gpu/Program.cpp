#include "Platform/Gpu/GpuInternal.h"

#include <epoxy/gl.h>

namespace Gpu::Internal
{
namespace
{
const char* const kInputNames[kAttributeCount] = {"in_Position", "in_Normal",       "in_TexCoord",
                                                  "in_Tangent",  "in_BlendIndices", "in_Colour"};

const char* const kPrelude = R"(#version 330 core
// Clip positions of a projection whose depth runs 0..1, as OpenGL's -1..1.
vec4 gpu_ClipPosition(vec4 p)
{
    return vec4(p.x, p.y, 2.0 * p.z - p.w, p.w);
}
)";

GLuint CompileStage(GLenum kind, const std::string& text, const std::string& name, std::string& error)
{
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = name + ": the " + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " stage does not compile: " + log.c_str();
    glDeleteShader(shader);
    return 0;
}
} // namespace

unsigned int AttributeLocation(DeclUsage usage)
{
    switch (usage)
    {
    case DeclUsage::Position:
    case DeclUsage::PositionT:
        return 0;
    case DeclUsage::Normal:
        return 1;
    case DeclUsage::TexCoord:
        return 2;
    case DeclUsage::Tangent:
        return 3;
    case DeclUsage::BlendIndices:
        return 4;
    case DeclUsage::Colour:
        return 5;
    }
    return 0;
}

unsigned int BuildProgram(const std::string& source, const std::string& defines, const std::string& name,
                          std::string& error)
{
    const std::string common = std::string(kPrelude) + defines + "\n#line 1\n";
    GLuint vertex =
        CompileStage(GL_VERTEX_SHADER, common + "#define VERTEX_SHADER 1\n" + source, name, error);
    if (!vertex)
        return 0;
    GLuint fragment =
        CompileStage(GL_FRAGMENT_SHADER, common + "#define FRAGMENT_SHADER 1\n" + source, name, error);
    if (!fragment)
    {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (GLuint location = 0; location < kAttributeCount; location++)
        glBindAttribLocation(program, location, kInputNames[location]);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    error = name + ": the program does not link: " + log.c_str();
    glDeleteProgram(program);
    return 0;
}
} // namespace Gpu::Internal
