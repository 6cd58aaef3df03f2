// Frames of 10, 100 and 1,000 lit boxes at 900 x 700, offscreen on Mesa's software rasteriser:
// the engine's scene drawn through a kit camera, and beside it a minimal raw OpenGL loop that
// draws the same triangles, one draw call with its own matrix per box. Each benchmark counts
// frames per second; the engine's also reports the raw loop's rate and its share of it
// ("of_raw", the goal being 0.8 or more).
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 700;

// The box i of n: a grid in front of the camera, filling the middle of the picture.
Vector BoxPosition(int i, int n)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float spacing = 16.0f / static_cast<float>(side);
    return Vector((static_cast<float>(i % side) - side / 2.0f) * spacing,
                  (static_cast<float>(i / side) - side / 2.0f) * spacing, 20.0f);
}

float BoxSize(int n)
{
    return 8.0f / std::ceil(std::sqrt(static_cast<float>(n)));
}

bool StartKit()
{
    static const bool ourStarted =
        RenderKit::EngineInit() && RenderKit::EngineOpen(nullptr) && RenderKit::EngineStart();
    return ourStarted;
}

class EngineScene
{
public:
    explicit EngineScene(int n) : myScene(new Scene)
    {
        Scene::SetActive(myScene.Get());
        for (int i = 0; i < n; i++)
        {
            VisualBlueprint b;
            b.SetShape(kShapeBox);
            b.SetPosition(BoxPosition(i, n));
            const float size = BoxSize(n);
            b.SetDimensions(Vector(size, size, size));
            b.myColour[0] = 0.9f;
            b.myColour[1] = 0.5f;
            b.myColour[2] = 0.2f;
            myVisuals.push_back(myScene->CreateVisual(b));
        }
        const int sun = myScene->CreateLight(1);
        Matrix placement;
        placement.m[2][0] = 0.3f;
        placement.m[2][1] = -0.5f;
        placement.m[2][2] = 0.8f;
        myScene->SetLightTransform(sun, placement);
        myScene->CreateLight(0);
        myRaster = RenderKit::RasterCreate(kWidth, kHeight, 0, RenderKit::RasterType::Camera);
        myZ = RenderKit::RasterCreate(kWidth, kHeight, 0, RenderKit::RasterType::ZBuffer);
        myFrame = RenderKit::FrameCreate();
        myCamera = RenderKit::CameraCreate();
        RenderKit::CameraSetFrame(myCamera, myFrame);
        RenderKit::CameraSetRaster(myCamera, myRaster);
        RenderKit::CameraSetZRaster(myCamera, myZ);
        RenderKit::CameraSetNearClipPlane(myCamera, 0.1f);
        RenderKit::CameraSetFarClipPlane(myCamera, 100.0f);
        RenderKit::CameraSetViewWindow(myCamera, {0.5f * kWidth / kHeight, 0.5f});
    }
    ~EngineScene()
    {
        myVisuals.clear();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        RenderKit::CameraDestroy(myCamera);
        RenderKit::FrameDestroy(myFrame);
        RenderKit::RasterDestroy(myRaster);
        RenderKit::RasterDestroy(myZ);
    }

    void DrawFrame()
    {
        RenderKit::CameraClear(myCamera, {40, 60, 90, 255}, RenderKit::kClearImage | RenderKit::kClearZ);
        RenderKit::CameraBeginUpdate(myCamera);
        myScene->DrawAtomics(myCamera, false, false);
        RenderKit::CameraEndUpdate(myCamera);
        glFinish();
    }

private:
    GCPtr<Scene> myScene;
    std::vector<GCPtr<Visual>> myVisuals;
    RenderKit::Raster* myRaster = nullptr;
    RenderKit::Raster* myZ = nullptr;
    RenderKit::Frame* myFrame = nullptr;
    RenderKit::Camera* myCamera = nullptr;
};

// The same boxes, drawn by hand: one buffer of the box, one shader, a matrix per box.
class RawLoop
{
public:
    explicit RawLoop(int n) : myCount(n)
    {
        VisualMesh box;
        const float size = BoxSize(n);
        box.MakeBox(size, size, size);
        std::vector<float> vertices;
        for (std::size_t v = 0; v < box.myVertices.size(); v++)
            vertices.insert(vertices.end(), {box.myVertices[v].x, box.myVertices[v].y, box.myVertices[v].z,
                                             box.myNormals[v].x, box.myNormals[v].y, box.myNormals[v].z});
        std::vector<std::uint16_t> indices(box.myIndices.begin(), box.myIndices.end());
        myIndexCount = static_cast<GLsizei>(indices.size());
        glGenVertexArrays(1, &myVertexArray);
        glBindVertexArray(myVertexArray);
        glGenBuffers(2, myBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, myBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                     vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, myBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
        glBindVertexArray(0);
        myProgram = Program();
        myOffset = glGetUniformLocation(myProgram, "uOffset");
        glGenTextures(1, &myTarget);
        glBindTexture(GL_TEXTURE_2D, myTarget);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &myDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, myDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glGenFramebuffers(1, &myFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, myTarget, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, myDepth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~RawLoop()
    {
        glDeleteFramebuffers(1, &myFramebuffer);
        glDeleteRenderbuffers(1, &myDepth);
        glDeleteTextures(1, &myTarget);
        glDeleteProgram(myProgram);
        glDeleteBuffers(2, myBuffers);
        glDeleteVertexArrays(1, &myVertexArray);
    }

    void DrawFrame()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glClearColor(0.16f, 0.24f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(myProgram);
        glBindVertexArray(myVertexArray);
        for (int i = 0; i < myCount; i++)
        {
            const Vector p = BoxPosition(i, myCount);
            glUniform3f(myOffset, p.x, p.y, p.z);
            glDrawElements(GL_TRIANGLES, myIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

private:
    static GLuint Program()
    {
        const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform vec3 uOffset;
out vec3 vColour;
void main()
{
    vec3 p = aPosition + uOffset;
    gl_Position = vec4(-p.x / (0.5 * 900.0 / 700.0), -p.y / 0.5, (p.z * 1.002 - 0.2), p.z);
    vColour = vec3(0.9, 0.5, 0.2) * (0.3 + max(dot(aNormal, vec3(-0.3, 0.5, -0.8)), 0.0));
}
)";
        const char* fragment = R"(#version 330 core
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";
        const GLuint program = glCreateProgram();
        for (auto [kind, source] :
             {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        return program;
    }

    int myCount;
    GLsizei myIndexCount = 0;
    GLuint myVertexArray = 0;
    GLuint myBuffers[2] = {};
    GLuint myProgram = 0;
    GLint myOffset = -1;
    GLuint myTarget = 0;
    GLuint myDepth = 0;
    GLuint myFramebuffer = 0;
};

// Frames per second of the raw loop, measured over about half a second.
double RawRate(int n)
{
    RawLoop raw(n);
    raw.DrawFrame();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    double seconds = 0.0;
    while (seconds < 0.5)
    {
        raw.DrawFrame();
        frames++;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return frames / seconds;
}

void EngineFrames(benchmark::State& state)
{
    if (!StartKit())
    {
        state.SkipWithError(RenderKit::GetLastError().c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    double engineSeconds = 0.0;
    {
        EngineScene scene(n);
        scene.DrawFrame();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            scene.DrawFrame();
            engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double engineRate = static_cast<double>(state.iterations()) / engineSeconds;
    const double rawRate = RawRate(n);
    state.counters["fps"] = engineRate;
    state.counters["raw_fps"] = rawRate;
    state.counters["of_raw"] = engineRate / rawRate;
}

void RawFrames(benchmark::State& state)
{
    if (!StartKit())
    {
        state.SkipWithError(RenderKit::GetLastError().c_str());
        return;
    }
    RawLoop raw(static_cast<int>(state.range(0)));
    raw.DrawFrame();
    for (auto _ : state)
        raw.DrawFrame();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(EngineFrames)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawFrames)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
