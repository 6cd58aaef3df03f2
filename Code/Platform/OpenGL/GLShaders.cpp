/*
 * Builds an OpenGL program from vertex and fragment source. Each stage is compiled in turn, then
 * both are attached and linked; the first step that fails is recorded with its log, and the
 * objects made so far are deleted. It needs a current OpenGL context.
 */
#include "Platform/OpenGL/GLShaders.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace GLShaders
{
namespace
{
// The log as far as its terminating zero.
template <class GetLength, class GetLog>
std::string ReadLog(GLuint object, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    // At least one character is kept, so an object with no log still gives a valid buffer and an
    // empty text.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    getLog(object, length, nullptr, log.data());
    return log.c_str();
}

GLuint CompileStage(GLenum kind, const char* source, std::string& log)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    log = ReadLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    // 0 is never the name of a shader, so it can stand for failure.
    return 0;
}
} // namespace

unsigned int BuildProgram(const char* vertexSource, const char* fragmentSource, Failure& failure,
                          const std::vector<const char*>& attributeNames)
{
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, failure.log);
    if (!vertex)
    {
        failure.step = Failure::Step::VertexStage;
        return 0;
    }
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, failure.log);
    if (!fragment)
    {
        failure.step = Failure::Step::FragmentStage;
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Each name's place in the list becomes its attribute location. This must come before linking,
    // which is when bindings take effect.
    for (std::size_t location = 0; location < attributeNames.size(); location++)
        glBindAttribLocation(program, static_cast<GLuint>(location), attributeNames[location]);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    failure.step = Failure::Step::Link;
    failure.log = ReadLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    return 0;
}
} // namespace GLShaders
