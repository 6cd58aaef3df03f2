/*
 * Draws equal axis-aligned boxes, lit by one sun and an ambient term, with bare OpenGL calls into
 * an offscreen framebuffer. The constructor makes the cube, the program and the render targets and
 * sets the lighting once; DrawFrame then clears and draws, with one call per box or one instanced
 * call for all of them, and Read fetches the finished picture. Both ways use the same cube and
 * fragment shader and differ in where the model matrix comes from. The same OpenGL context must be
 * current from construction to destruction.
 */
#include "PlainBoxes.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace
{
// Light is worked out per vertex, and as the corners of a face share one normal, each face comes
// out in one flat colour. Turning the normal by the model matrix itself is right only because the
// boxes are scaled alike on every axis.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform vec3 uColour;
uniform vec3 uAmbient;
uniform vec3 uTowardsSun;
uniform vec3 uSunColour;
out vec3 vColour;
void main()
{
    gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
    vec3 n = normalize(mat3(uModel) * aNormal);
    vColour = clamp(uColour * (uAmbient + max(dot(n, uTowardsSun), 0.0) * uSunColour), 0.0, 1.0);
}
)";

// The same, with the model matrix of each instance as an attribute (four columns).
const char* const kInstancedVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
uniform mat4 uViewProjection;
uniform vec3 uColour;
uniform vec3 uAmbient;
uniform vec3 uTowardsSun;
uniform vec3 uSunColour;
out vec3 vColour;
void main()
{
    gl_Position = uViewProjection * aModel * vec4(aPosition, 1.0);
    vec3 n = normalize(mat3(aModel) * aNormal);
    vColour = clamp(uColour * (uAmbient + max(dot(n, uTowardsSun), 0.0) * uSunColour), 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";

// A cube of edge one around the origin: four corners and one normal per face, each face
// wound counter-clockwise seen from outside.
void MakeCube(std::vector<float>& vertices, std::vector<std::uint16_t>& indices)
{
    // Per face its normal and two edges whose cross product is the normal.
    const int faces[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // Signs for the two edges, going round the face. For the first face they give (0.5, -0.5,
    // -0.5), (0.5, 0.5, -0.5), (0.5, 0.5, 0.5) and (0.5, -0.5, 0.5).
    const int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : faces)
    {
        // A vertex is six floats, so the faces start at vertices 0, 4, 8 and so on up to 20.
        const auto base = static_cast<std::uint16_t>(vertices.size() / 6);
        for (const auto& corner : corners)
        {
            for (int k = 0; k < 3; k++)
                vertices.push_back(
                    0.5f * static_cast<float>(face[0][k] + corner[0] * face[1][k] + corner[1] * face[2][k]));
            for (int k = 0; k < 3; k++)
                vertices.push_back(static_cast<float>(face[0][k]));
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2; six faces make the 36
        // indices that the draw calls ask for.
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<std::uint16_t>(base + k));
    }
}
} // namespace

GLuint LinkPlainProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    for (const auto& [kind, source] :
         {std::pair{GL_VERTEX_SHADER, vertexSource}, std::pair{GL_FRAGMENT_SHADER, fragmentSource}})
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion here and goes when the program is
        // deleted, so the caller has just the program to release.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

PlainBoxes::PlainBoxes(const PlainScene& scene, bool instanced) : myScene(scene), myInstanced(instanced)
{
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
    MakeCube(vertices, indices);
    glGenVertexArrays(1, &myVertexArray);
    glBindVertexArray(myVertexArray);
    glGenBuffers(3, myBuffers);
    glBindBuffer(GL_ARRAY_BUFFER, myBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be made while the array is bound; the
    // draws then pass a null offset into this buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, myBuffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    if (instanced)
    {
        // The buffer has no storage yet, but the attributes remember its name, so DrawInstanced
        // can refill it each frame without setting them up again.
        glBindBuffer(GL_ARRAY_BUFFER, myBuffers[2]);
        for (GLuint column = 0; column < 4; column++)
        {
            // A mat4 attribute takes four locations, here 2 to 5, one per column; column 3, the
            // translation, starts 48 bytes into each matrix.
            glEnableVertexAttribArray(2 + column);
            glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                                  reinterpret_cast<void*>(column * 4 * sizeof(float)));
            // Moves on to the next matrix once per box instead of once per vertex.
            glVertexAttribDivisor(2 + column, 1);
        }
    }
    glBindVertexArray(0);

    myProgram = LinkPlainProgram(instanced ? kInstancedVertexShader : kVertexShader, kFragmentShader);
    // The instanced program has no uModel, so this is -1 there; only the box by box path in
    // DrawFrame uses it.
    myModel = glGetUniformLocation(myProgram, "uModel");
    myViewProjection = glGetUniformLocation(myProgram, "uViewProjection");
    glUseProgram(myProgram);
    const float* d = scene.sunDirection;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The shader wants a unit vector pointing to the sun, so the direction is reversed and scaled:
    // (3, 0, 4) has length 5 and becomes (-0.6, 0, -0.8).
    glUniform3f(glGetUniformLocation(myProgram, "uTowardsSun"), -d[0] / length, -d[1] / length,
                -d[2] / length);
    glUniform3fv(glGetUniformLocation(myProgram, "uSunColour"), 1, scene.sunColour);
    glUniform3fv(glGetUniformLocation(myProgram, "uAmbient"), 1, scene.ambient);
    glUniform3fv(glGetUniformLocation(myProgram, "uColour"), 1, scene.colour);
    glUseProgram(0);

    glGenTextures(1, &myColourTarget);
    glBindTexture(GL_TEXTURE_2D, myColourTarget);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene.width, scene.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &myDepthTarget);
    glBindRenderbuffer(GL_RENDERBUFFER, myDepthTarget);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scene.width, scene.height);
    glGenFramebuffers(1, &myFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, myColourTarget, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, myDepthTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

PlainBoxes::~PlainBoxes()
{
    glDeleteFramebuffers(1, &myFramebuffer);
    glDeleteRenderbuffers(1, &myDepthTarget);
    glDeleteTextures(1, &myColourTarget);
    glDeleteProgram(myProgram);
    glDeleteBuffers(3, myBuffers);
    glDeleteVertexArrays(1, &myVertexArray);
}

// Sets the state it relies on every time, since other drawing in the same context may have changed
// it. The caller's settings are not put back.
void PlainBoxes::DrawFrame()
{
    glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
    glViewport(0, 0, myScene.width, myScene.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Clearing obeys the write masks and the scissor test too, so these must be set before
    // glClear.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A mirrored view reverses the winding on screen; without the switch the culling would drop
    // the near faces and show the far ones.
    glFrontFace(myScene.mirrored ? GL_CW : GL_CCW);
    glClearColor(myScene.clear[0] / 255.0f, myScene.clear[1] / 255.0f, myScene.clear[2] / 255.0f, 1.0f);
    // Everything the engine clears: its depth buffer holds a stencil, cleared with it.
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUseProgram(myProgram);
    glUniformMatrix4fv(myViewProjection, 1, GL_FALSE, myScene.viewProjection);
    glBindVertexArray(myVertexArray);
    const float e = myScene.edge;
    // Column by column, as OpenGL reads it: the edge scales the unit cube on the diagonal, and
    // elements 12 to 14 take the box's centre.
    float model[16] = {e, 0, 0, 0, 0, e, 0, 0, 0, 0, e, 0, 0, 0, 0, 1};
    if (myInstanced)
        DrawInstanced();
    else
        for (std::size_t i = 0; i + 2 < myScene.centres.size(); i += 3)
        {
            model[12] = myScene.centres[i];
            model[13] = myScene.centres[i + 1];
            model[14] = myScene.centres[i + 2];
            glUniformMatrix4fv(myModel, 1, GL_FALSE, model);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits until the drawing is done, so a time taken around DrawFrame includes the rendering and
    // not just the issuing of calls.
    glFinish();
}

void PlainBoxes::DrawInstanced()
{
    // The matrices are made and sent again every frame, as they are where the boxes move.
    const float e = myScene.edge;
    // Three floats per centre; an incomplete last one is dropped, as in DrawFrame's loop: 7 floats
    // give 2 boxes either way.
    const std::size_t count = myScene.centres.size() / 3;
    myModels.clear();
    for (std::size_t i = 0; i < count; i++)
        myModels.insert(myModels.end(), {e, 0, 0, 0, 0, e, 0, 0, 0, 0, e, 0, myScene.centres[3 * i],
                                         myScene.centres[3 * i + 1], myScene.centres[3 * i + 2], 1});
    // DrawFrame has already bound the vertex array, the program and the view matrix, so this must
    // be called from there.
    glBindBuffer(GL_ARRAY_BUFFER, myBuffers[2]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(myModels.size() * sizeof(float)), myModels.data(),
                 GL_STREAM_DRAW);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
}

// Gives four bytes per pixel in the order blue, green, red, alpha, with the bottom row first. It
// reads whatever the last DrawFrame left in the framebuffer.
std::vector<std::uint8_t> PlainBoxes::Read()
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(myScene.width) * myScene.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, myScene.width, myScene.height, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return picture;
}
