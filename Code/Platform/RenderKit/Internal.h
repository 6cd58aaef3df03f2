// Inside the kit only: the layout of its objects and the GPU helpers its files share.
#pragma once

#include "Platform/RenderKit/Raster.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace RenderKit
{
struct Raster
{
    RasterType type = RasterType::Normal;
    PixelFormat format = PixelFormat::C8888;
    int depth = 32;
    int width = 0;
    int height = 0;
    Raster* parent = nullptr; // a sub-raster's top parent
    int offsetX = 0;
    int offsetY = 0;

    // Memory pixels of a top normal or texture raster; the read-back copy of a camera raster
    // while it is locked.
    std::vector<std::uint8_t> pixels;
    int stride = 0;
    unsigned int lockMode = 0;

    GLuint texture = 0;          // camera and texture rasters
    GLuint renderbuffer = 0;     // z-buffer rasters
    unsigned int generation = 0; // the context the two were made in
    int gpuWidth = 0;
    int gpuHeight = 0;
    bool dirty = true; // memory pixels changed since the last upload
    // The sampling last set on the texture (0: none yet).
    GLint appliedMinFilter = 0;
    GLint appliedMagFilter = 0;
    GLint appliedWrap = 0;
};

namespace Internal
{
// Shaders and shared buffers, made when the engine starts and released when it stops.
bool CreateGLObjects();
void ReleaseGLObjects();

inline Raster* Top(Raster* raster)
{
    return raster->parent ? raster->parent : raster;
}

// Forgets the raster's GPU objects when they were made under an earlier context (the engine
// was closed and opened again since): they died with it, and its memory pixels are uploaded
// anew.
void ForgetStaleGpuObjects(Raster* top);

int BytesPerPixel(int depth);

// The GL texture of a camera or texture raster's top parent, made or uploaded as needed;
// 0 without a context.
GLuint TextureOf(Raster* raster);
// Binds the frame buffer that draws into the colour raster (and the z raster when given),
// with the viewport and scissor on the colour raster's rectangle. False without a context.
bool BindTarget(Raster* colour, Raster* depth);
// The shared frame buffer object used for binding targets.
GLuint TargetFramebuffer();
void ReleaseTargetFramebuffer();

// Applies the kit's render states to OpenGL for the next draw and binds the texture raster
// (state 1) to unit 0; false when no texture is bound.
bool ApplyRenderStates();
// The same with a texture of the caller's choosing and its filter mode (0: the render
// state's).
bool ApplyRenderStates(Raster* raster, int textureFilter);
// And with blending on or off whatever the vertex alpha state says.
bool ApplyRenderStates(Raster* raster, int textureFilter, bool blend);
bool VertexAlphaEnabled();
// Makes the next ApplyRenderStates set every state: OpenGL's were changed behind its back
// (frame buffers bound, buffers cleared, another program drawing).
void ForgetAppliedStates();
// glUseProgram unless the program is in use already.
void UseProgram(GLuint program);
// a x b of column-major 4 x 4 matrices.
void MultiplyGL(const float (&a)[16], const float (&b)[16], float (&out)[16]);
// A linked program of the two shaders; 0 with the reason in GetLastError.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource);
// The atomics' shaders, made and released with the immediate-mode objects.
bool CreateAtomicProgram();
bool AtomicProgramsReady();
void ReleaseAtomicProgram();
} // namespace Internal
} // namespace RenderKit
