// A plain OpenGL 3.3 program drawing lit boxes the way a hand-written one would: one cube in a
// vertex buffer, one shader, the camera's view-projection sent once a frame, and per box its
// own model matrix and draw call (or, instanced, all the model matrices in a buffer and one
// draw call). It knows nothing of the engine, so that it measures what
// the engine is compared with, not a copy of the engine's own ways.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

struct PlainScene
{
    int width = 0;
    int height = 0;
    // Column-major, as OpenGL takes it.
    float viewProjection[16] = {};
    // The boxes' centres, three floats each, and the edge of every box.
    std::vector<float> centres;
    float edge = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    // Where the sun's light travels, and its colour.
    float sunDirection[3] = {0.0f, 0.0f, 1.0f};
    float sunColour[3] = {1.0f, 1.0f, 1.0f};
    std::uint8_t clear[3] = {0, 0, 0};
    // Faces wound counter-clockwise seen from outside come out clockwise when the projection
    // mirrors the picture.
    bool mirrored = false;
};

// A program of the two sources as a hand-written one makes it: compiled, linked, no checks.
GLuint LinkPlainProgram(const char* vertexSource, const char* fragmentSource);

class PlainBoxes
{
public:
    // Instanced, it sends every box's model matrix as an instance attribute each frame and
    // draws all the boxes by one instanced draw call, as a program that draws many copies of
    // one mesh writes it.
    explicit PlainBoxes(const PlainScene& scene, bool instanced = false);
    ~PlainBoxes();
    PlainBoxes(const PlainBoxes&) = delete;
    PlainBoxes& operator=(const PlainBoxes&) = delete;

    void DrawFrame();
    // Blue, green, red and alpha bytes, bottom row first.
    std::vector<std::uint8_t> Read();

private:
    void DrawInstanced();

    PlainScene myScene;
    bool myInstanced;
    GLuint myVertexArray = 0;
    // The cube's vertices and indices, and for the instanced program the model matrices.
    GLuint myBuffers[3] = {};
    std::vector<float> myModels;
    GLuint myProgram = 0;
    GLint myModel = -1;
    GLint myViewProjection = -1;
    GLuint myColourTarget = 0;
    GLuint myDepthTarget = 0;
    GLuint myFramebuffer = 0;
};
