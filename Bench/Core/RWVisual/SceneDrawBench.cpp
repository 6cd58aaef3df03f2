// Frames of 10, 100 and 1,000 lit boxes at 900 x 700, offscreen on Mesa's software rasteriser:
// the engine's scene drawn through a kit camera, and beside it two peers that draw the same
// picture. The raw loop sends what the engine's shader takes (the same triangles, per box its
// model-view-projection and normal matrices, the same lighting sums); the plain program
// (PlainBoxes) is an OpenGL 3.3 program as one would write it by hand: its own cube, the
// view-projection once a frame and per box one model matrix and one draw call; the instanced
// program is the same with all the model matrices in an instance buffer, sent each frame, and
// one instanced draw call. Before timing,
// the pictures are read back and compared, so that no peer can drift into drawing something
// else. The four then draw in turns, frame by frame, so that whatever else loads the machine
// slows them alike; each reports its median frame time as frames per second ("fps",
// "raw_fps", "plain_fps", "instanced_fps"), and the engine its share of each peer's rate
// ("of_raw", "of_plain" and "of_instanced", the goals being 0.95 or more of the plain program
// and 0.9 or more of the instanced one at 1,000 boxes). Pin the program
// to one core for steady figures (llvmpipe's own threads follow the affinity):
//   SDL_VIDEODRIVER=offscreen taskset -c 6 build/release/Bench/Core/RWVisual/RWVisualBench
// RWVISUAL_ONLY=engine, raw, plain or instanced with RWVISUAL_FRAMES=N draws N frames of that drawer alone,
// untimed, for counting its instructions under callgrind. With WENDAX_FRAME_FILE=NAME the
// engine's picture after its last frame is written to NAME-BOXES.ppm (a PPM image, rows as read
// back), for comparing the pictures of two builds byte for byte: the last frame is one drawn
// after others, where whatever the kit keeps from frame to frame is used.
#include "PlainBoxes.h"

#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/SceneDrawSupport.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Raster.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 700;
constexpr float kNear = 0.1f;
constexpr float kFar = 100.0f;
// Half the view window's width and height at distance one.
constexpr float kViewX = 0.5f * kWidth / kHeight;
constexpr float kViewY = 0.5f;

// The lights: a grey ambient and a white sun shining along kSunAt, and the boxes' colour.
constexpr float kAmbient = 0.3f;
constexpr float kSunAt[3] = {0.3f, -0.5f, 0.8f};
constexpr float kBoxColour[3] = {0.9f, 0.5f, 0.2f};

// Two pictures are the same when no more than this share of their pixels differs by more than
// kChannelTolerance in a channel: the engine keeps its colour in bytes, and the two loops'
// matrices round apart, which moves a few edge pixels.
constexpr int kChannelTolerance = 2;
constexpr double kDifferingShare = 0.001;

using Picture = std::vector<std::uint8_t>; // blue, green, red, alpha bytes; rows as read back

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
    explicit EngineScene(int n)
        : myScene(new Scene), myTarget(kWidth, kHeight), myCamera(myTarget.GetCamera())
    {
        Scene::SetActive(myScene.Get());
        const float size = BoxSize(n);
        for (int i = 0; i < n; i++)
            myVisuals.push_back(AddBox(*myScene, BoxPosition(i, n), Vector(size, size, size), kBoxColour[0],
                                       kBoxColour[1], kBoxColour[2]));
        const int sun = myScene->CreateLight(1);
        Matrix placement;
        for (int k = 0; k < 3; k++)
            placement.m[2][k] = kSunAt[k];
        myScene->SetLightTransform(sun, placement);
        const float ambient[4] = {kAmbient, kAmbient, kAmbient, 1.0f};
        myScene->SetLightColour(myScene->CreateLight(0), ambient);
        RenderKit::CameraSetNearClipPlane(myCamera, kNear);
        RenderKit::CameraSetFarClipPlane(myCamera, kFar);
        RenderKit::CameraSetViewWindow(myCamera, {kViewX, kViewY});
    }
    ~EngineScene()
    {
        myVisuals.clear();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }

    void DrawFrame()
    {
        RenderKit::CameraClear(myCamera, {40, 60, 90, 255}, RenderKit::kClearImage | RenderKit::kClearZ);
        RenderKit::CameraBeginUpdate(myCamera);
        myScene->DrawAtomics(myCamera, false, false);
        RenderKit::CameraEndUpdate(myCamera);
        glFinish();
    }

    Picture Read()
    {
        const std::uint8_t* pixels = RenderKit::RasterLock(myTarget.GetRaster(), RenderKit::kLockRead);
        Picture picture(pixels, pixels + static_cast<std::size_t>(kWidth) * kHeight * 4);
        RenderKit::RasterUnlock(myTarget.GetRaster());
        return picture;
    }

private:
    GCPtr<Scene> myScene;
    std::vector<GCPtr<Visual>> myVisuals;
    KitCameraTarget myTarget;
    RenderKit::Camera* myCamera;
};

// Column-major 4 x 4 matrices, as OpenGL takes them.
using Matrix4 = float[16];

void Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out)
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// The same boxes, drawn by hand: one buffer of the box, one shader, and per box its
// model-view-projection and normal matrices, as a program that places objects by matrices
// sends them.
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
        myModelViewProjection = glGetUniformLocation(myProgram, "uModelViewProjection");
        myNormalMatrix = glGetUniformLocation(myProgram, "uNormalMatrix");
        glUseProgram(myProgram);
        const float length = std::sqrt(kSunAt[0] * kSunAt[0] + kSunAt[1] * kSunAt[1] + kSunAt[2] * kSunAt[2]);
        glUniform3f(glGetUniformLocation(myProgram, "uTowards"), -kSunAt[0] / length, -kSunAt[1] / length,
                    -kSunAt[2] / length);
        glUniform3f(glGetUniformLocation(myProgram, "uAmbient"), kAmbient, kAmbient, kAmbient);
        glUniform3f(glGetUniformLocation(myProgram, "uSunColour"), 1.0f, 1.0f, 1.0f);
        glUniform3fv(glGetUniformLocation(myProgram, "uColour"), 1, kBoxColour);
        glUseProgram(0);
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
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The camera shows its right axis on the picture's left, a mirror: faces wound
        // counter-clockwise seen from outside come out clockwise.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glClearColor(40 / 255.0f, 60 / 255.0f, 90 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(myProgram);
        glBindVertexArray(myVertexArray);
        // The camera sits at the origin looking along +z, so its view-projection is the
        // projection: x and y negated as the kit's camera has them, depth from kNear to kFar.
        // clang-format off
        const Matrix4 viewProjection = {-1.0f / kViewX, 0, 0, 0,
                                        0, -1.0f / kViewY, 0, 0,
                                        0, 0, (kFar + kNear) / (kFar - kNear), 1,
                                        0, 0, -2.0f * kFar * kNear / (kFar - kNear), 0};
        // clang-format on
        // Boxes are only moved, so the normal matrix (the inverse transpose of the model's
        // rotation and scale) is the identity.
        const float normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < myCount; i++)
        {
            const Vector p = BoxPosition(i, myCount);
            const Matrix4 model = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.x, p.y, p.z, 1};
            Matrix4 modelViewProjection;
            Multiply(viewProjection, model, modelViewProjection);
            glUniformMatrix4fv(myModelViewProjection, 1, GL_FALSE, modelViewProjection);
            glUniformMatrix3fv(myNormalMatrix, 1, GL_FALSE, normalMatrix);
            glDrawElements(GL_TRIANGLES, myIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    Picture Read()
    {
        Picture picture(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, myFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return picture;
    }

private:
    static GLuint Program()
    {
        const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModelViewProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uColour;
uniform vec3 uAmbient;
uniform vec3 uTowards;
uniform vec3 uSunColour;
out vec4 vColour;
void main()
{
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    vec3 n = normalize(uNormalMatrix * aNormal);
    vec3 shade = uAmbient + max(dot(n, uTowards), 0.0) * uSunColour;
    vColour = vec4(clamp(uColour * shade, 0.0, 1.0), 1.0);
}
)";
        const char* fragment = R"(#version 330 core
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";
        return LinkPlainProgram(vertex, fragment);
    }

    int myCount;
    GLsizei myIndexCount = 0;
    GLuint myVertexArray = 0;
    GLuint myBuffers[2] = {};
    GLuint myProgram = 0;
    GLint myModelViewProjection = -1;
    GLint myNormalMatrix = -1;
    GLuint myTarget = 0;
    GLuint myDepth = 0;
    GLuint myFramebuffer = 0;
};

// The boxes as the plain program is told of them: the camera's matrix, the centres and the
// lights, nothing of the engine's own.
PlainScene MakePlainScene(int n)
{
    PlainScene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    // The camera at the origin looking along +z, x and y negated as the kit's camera has
    // them, depth from kNear to kFar.
    // clang-format off
    const float viewProjection[16] = {-1.0f / kViewX, 0, 0, 0,
                                      0, -1.0f / kViewY, 0, 0,
                                      0, 0, (kFar + kNear) / (kFar - kNear), 1,
                                      0, 0, -2.0f * kFar * kNear / (kFar - kNear), 0};
    // clang-format on
    std::copy(std::begin(viewProjection), std::end(viewProjection), scene.viewProjection);
    scene.mirrored = true;
    for (int i = 0; i < n; i++)
    {
        const Vector p = BoxPosition(i, n);
        scene.centres.insert(scene.centres.end(), {p.x, p.y, p.z});
    }
    scene.edge = BoxSize(n);
    std::copy(std::begin(kBoxColour), std::end(kBoxColour), scene.colour);
    std::fill(std::begin(scene.ambient), std::end(scene.ambient), kAmbient);
    std::copy(std::begin(kSunAt), std::end(kSunAt), scene.sunDirection);
    scene.clear[0] = 40;
    scene.clear[1] = 60;
    scene.clear[2] = 90;
    return scene;
}

void WritePicture(const Picture& bgra, const std::string& file)
{
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
    {
        const char rgb[3] = {static_cast<char>(bgra[i + 2]), static_cast<char>(bgra[i + 1]),
                             static_cast<char>(bgra[i])};
        out.write(rgb, 3);
    }
}

// The engine's picture as it stands, written where WENDAX_FRAME_FILE says.
void WriteEnginePicture(EngineScene& scene, int boxes)
{
    if (const char* name = std::getenv("WENDAX_FRAME_FILE"))
        WritePicture(scene.Read(), std::string(name) + "-" + std::to_string(boxes) + ".ppm");
}

int DifferingPixels(const Picture& a, const Picture& b)
{
    int differing = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    {
        for (std::size_t c = 0; c < 3; c++)
        {
            if (std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])) > kChannelTolerance)
            {
                differing++;
                break;
            }
        }
    }
    return differing;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double SecondsOf(const auto& draw)
{
    const auto start = std::chrono::steady_clock::now();
    draw();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void EngineFrames(benchmark::State& state)
{
    if (!StartKit())
    {
        state.SkipWithError(RenderKit::GetLastError().c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    EngineScene scene(n);
    RawLoop raw(n);
    PlainBoxes plain(MakePlainScene(n));
    PlainBoxes instanced(MakePlainScene(n), true);
    scene.DrawFrame();
    raw.DrawFrame();
    plain.DrawFrame();
    instanced.DrawFrame();
    const Picture enginePicture = scene.Read();
    const int differing = DifferingPixels(enginePicture, raw.Read());
    const int plainDiffering = DifferingPixels(enginePicture, plain.Read());
    const int instancedDiffering = DifferingPixels(enginePicture, instanced.Read());
    for (const auto& [peer, count] :
         {std::pair{"raw loop", differing}, std::pair{"plain program", plainDiffering},
          std::pair{"instanced program", instancedDiffering}})
    {
        if (count > kDifferingShare * kWidth * kHeight)
        {
            const std::string message = std::string("the ") + peer +
                                        "'s picture differs from the engine's in " + std::to_string(count) +
                                        " pixels";
            state.SkipWithError(message.c_str());
            return;
        }
    }
    // For instruction counts: one drawer alone for a number of frames, untimed.
    if (const char* only = std::getenv("RWVISUAL_ONLY"))
    {
        const char* frames = std::getenv("RWVISUAL_FRAMES");
        const int count = frames ? std::atoi(frames) : 10;
        const std::string drawer = only;
        for (int f = 0; f < count; f++)
            drawer == "engine"      ? scene.DrawFrame()
            : drawer == "raw"       ? raw.DrawFrame()
            : drawer == "instanced" ? instanced.DrawFrame()
                                    : plain.DrawFrame();
        WriteEnginePicture(scene, n);
        const std::string done =
            "drew " + std::to_string(count) + " frames of RWVISUAL_ONLY=" + drawer + " alone, untimed";
        state.SkipWithError(done.c_str());
        return;
    }
    std::vector<double> engineSeconds;
    std::vector<double> rawSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> instancedSeconds;
    int turn = 0;
    for (auto _ : state)
    {
        // Taking turns at going first, so that none always follows another's frame.
        for (int k = 0; k < 4; k++)
        {
            switch ((turn + k) % 4)
            {
            case 0:
                engineSeconds.push_back(SecondsOf([&] { scene.DrawFrame(); }));
                break;
            case 1:
                rawSeconds.push_back(SecondsOf([&] { raw.DrawFrame(); }));
                break;
            case 2:
                plainSeconds.push_back(SecondsOf([&] { plain.DrawFrame(); }));
                break;
            default:
                instancedSeconds.push_back(SecondsOf([&] { instanced.DrawFrame(); }));
                break;
            }
        }
        turn++;
        state.SetIterationTime(engineSeconds.back());
    }
    WriteEnginePicture(scene, n);
    const double engine = Median(engineSeconds);
    const double rawLoop = Median(rawSeconds);
    const double plainProgram = Median(plainSeconds);
    const double instancedProgram = Median(instancedSeconds);
    state.counters["fps"] = 1.0 / engine;
    state.counters["raw_fps"] = 1.0 / rawLoop;
    state.counters["of_raw"] = rawLoop / engine;
    state.counters["plain_fps"] = 1.0 / plainProgram;
    state.counters["of_plain"] = plainProgram / engine;
    state.counters["instanced_fps"] = 1.0 / instancedProgram;
    state.counters["of_instanced"] = instancedProgram / engine;
    state.counters["differing_pixels"] = std::max({differing, plainDiffering, instancedDiffering});
}
} // namespace

BENCHMARK(EngineFrames)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
