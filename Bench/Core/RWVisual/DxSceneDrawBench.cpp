// Frames of 10, 100 and 1,000 lit boxes at 900 x 700 drawn by the Direct3D 9 renderer beside
// the kit's renderer drawing the same boxes, in the same program, offscreen on Mesa's
// software rasteriser: the whole desktop with one camera view over it, rendered, presented
// and finished, as a user's frame is. The two renderers take turns: each round makes the
// kit's desktop, draws a run of frames, ends it, then does the same with the Direct3D 9
// desktop, so that whatever else loads the machine slows both alike. Each frame is timed
// alone; "fps" is the Direct3D 9 renderer's rate from its median frame, "kit_fps" the kit's,
// "of_kit" the first over the second (the goal being 1 or more), "draws" the Direct3D 9
// renderer's draw calls in a frame. SameBoxes draws them batched (the default), and
// SameBoxesOneByOne with "batch_meshes" 0; with transparent:1 the boxes are half see-through
// (alpha 0.5, transparent), blended the farthest first by both renderers. Pin the program to one core for
// steady figures (llvmpipe's own threads follow the affinity):
//   SDL_VIDEODRIVER=offscreen taskset -c 6 build/release/Bench/Core/RWVisual/RWVisualDxBench
// On a busy machine count instructions instead: WENDAX_PROFILE_FRAMES=dx9:30 (or kit:30) draws
// only that many timed frames of one renderer, which callgrind counts with
//   LP_NUM_THREADS=0 valgrind --tool=callgrind --collect-atstart=no
//   --toggle-collect='*Rig::TimedFrame*' ... --benchmark_filter='SameBoxes/boxes:100/transparent:0'
// (the difference of a run of 30 frames and one of 10, over 20, leaves out what the first
// frames compile). With WENDAX_FRAME_FILE=NAME, the Direct3D 9 renderer's picture after the
// warm frames is written to NAME (a PPM image; each round writes it again), for comparing the
// pictures of two builds byte for byte.
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/SceneDrawSupport.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/Window/Window.h"
#include "Support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 700;
constexpr int kWarmFrames = 3;
constexpr int kTimedFrames = 25;
constexpr int kRounds = 5;

// The box i of n: a grid in front of the camera, filling the middle of the picture.
Vector BoxPosition(int i, int n)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float spacing = 16.0f / static_cast<float>(side);
    return Vector((static_cast<float>(i % side) - side / 2.0f) * spacing,
                  (static_cast<float>(i / side) - side / 2.0f) * spacing, 20.0f);
}

// One renderer's desktop with the boxes and a camera over the whole of it.
class Rig
{
public:
    Rig(bool dx9, int n, bool transparent, Window::Handle window) : myDx9(dx9)
    {
        SetConfigBool("use_dx9", dx9);
        myDesktop = std::make_unique<UIDesktop>(window);
        UIDesktop::SetActive(myDesktop.get());
        myDesktop->SetArea({0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)});
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        const float size = 8.0f / std::ceil(std::sqrt(static_cast<float>(n)));
        for (int i = 0; i < n; i++)
        {
            myBoxes.push_back(
                AddBox(*myScene, BoxPosition(i, n), Vector(size, size, size), 0.9f, 0.5f, 0.2f));
            if (transparent)
            {
                myBoxes.back()->SetColour(0.9f, 0.5f, 0.2f, 0.5f);
                myBoxes.back()->SetTransparent(true);
            }
        }
        // The kit lights its boxes by the scene's lights, the Direct3D 9 renderer by the scene's
        // first light group (whose light comes from above and behind).
        Matrix sun;
        sun.m[2][0] = 0.3f;
        sun.m[2][1] = -0.5f;
        sun.m[2][2] = 0.8f;
        myScene->SetLightTransform(myScene->CreateLight(1), sun);
        const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        myScene->SetLightColour(myScene->CreateLight(0), grey);
        const UIRect area{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        UICamera* camera = dx9 ? static_cast<UICamera*>(new DXUICamera(myDesktop.get(), area))
                               : new RWUICamera(myDesktop.get(), area);
        camera->SetClipPlanes(0.1f, 100.0f);
        camera->SetBackground({0.15f, 0.25f, 0.35f, 1.0f});
    }
    ~Rig()
    {
        myBoxes.clear();
        myDesktop->DeleteChildren();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        UIDesktop::SetActive(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void Frame()
    {
        myDesktop->Render();
        myDesktop->Present();
        glFinish();
    }

    // Kept out of line, so that a profiler can count what the timed frames cost
    // (valgrind --tool=callgrind --toggle-collect='*Rig::TimedFrame*').
    [[gnu::noinline]] void TimedFrame() { Frame(); }

    // Seconds of each of the frames, after the warm ones (which merge the batches and send
    // the textures to the device).
    std::vector<double> TimeFrames(int count)
    {
        for (int i = 0; i < kWarmFrames; i++)
            Frame();
        if (const char* name = std::getenv("WENDAX_FRAME_FILE"); name && myDx9)
            WritePicture(name);
        std::vector<double> seconds;
        for (int i = 0; i < count; i++)
        {
            const auto start = std::chrono::steady_clock::now();
            TimedFrame();
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return seconds;
    }

private:
    // The picture last presented, top row first.
    static void WritePicture(const std::string& file)
    {
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> rgba = DxRenderer::GetDevice()->ReadFrontBuffer(width, height);
        std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < rgb.size() / 3; i++)
            std::copy_n(&rgba[4 * i], 3, &rgb[3 * i]);
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }

    bool myDx9;
    std::unique_ptr<UIDesktop> myDesktop;
    GCPtr<Scene> myScene;
    std::vector<GCPtr<Visual>> myBoxes;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void SameBoxes(benchmark::State& state, bool batched)
{
    const Testing::ScopedStore store;
    const std::filesystem::path folder = std::filesystem::current_path();
    std::filesystem::current_path(WENDAX_CONTENT_DIR);
    SetConfigBool("v_sync", false);
    // One window of the picture's size for both, so that both draw the same pixels.
    Window::CreateOptions options;
    options.title = "Same boxes";
    options.width = kWidth;
    options.height = kHeight;
    Window::Handle window = Window::Create(options);
    SetConfigBool("batch_meshes", batched);
    const int n = static_cast<int>(state.range(0));
    const bool transparent = state.range(1) != 0;
    std::vector<double> kit;
    std::vector<double> dx;
    int draws = 0;
    try
    {
        if (const char* profile = std::getenv("WENDAX_PROFILE_FRAMES"))
        {
            // "dx9:30" or "kit:30": that many timed frames of one renderer and nothing else,
            // for a profiler to count.
            const std::string text = profile;
            const std::size_t colon = text.find(':');
            {
                Rig rig(text.rfind("dx9", 0) == 0, n, transparent, window);
                rig.TimeFrames(colon == std::string::npos ? kTimedFrames
                                                          : std::atoi(text.c_str() + colon + 1));
            }
            state.SkipWithError("profiled");
            for (auto _ : state)
            {
            }
            return;
        }
        for (auto _ : state)
        {
            {
                Rig rig(false, n, transparent, window);
                const std::vector<double> frames = rig.TimeFrames(kTimedFrames);
                kit.insert(kit.end(), frames.begin(), frames.end());
            }
            Rig rig(true, n, transparent, window);
            const std::vector<double> frames = rig.TimeFrames(kTimedFrames);
            dx.insert(dx.end(), frames.begin(), frames.end());
            DxRenderer::GetDevice()->ResetDrawCount();
            rig.Frame();
            draws = DxRenderer::GetDevice()->GetDrawCount();
            double total = 0.0;
            for (double seconds : frames)
                total += seconds;
            state.SetIterationTime(total / static_cast<double>(frames.size()));
        }
        const double fps = 1.0 / Median(dx);
        const double kitFps = 1.0 / Median(kit);
        state.counters["fps"] = fps;
        state.counters["kit_fps"] = kitFps;
        state.counters["of_kit"] = fps / kitFps;
        state.counters["draws"] = draws;
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
    if (window)
        Window::Destroy(window);
    std::filesystem::current_path(folder);
}

void SameBoxesBatched(benchmark::State& state)
{
    SameBoxes(state, true);
}

void SameBoxesOneByOne(benchmark::State& state)
{
    SameBoxes(state, false);
}

// Both at 10, 100 and 1,000 boxes, opaque and transparent, each round timed by the frames it
// draws.
void BoxCounts(benchmark::internal::Benchmark* run)
{
    run->ArgNames({"boxes", "transparent"});
    for (int transparent : {0, 1})
        for (int n : {10, 100, 1000})
            run->Args({n, transparent});
    run->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(SameBoxesBatched)->Name("SameBoxes")->Apply(BoxCounts);
BENCHMARK(SameBoxesOneByOne)->Name("SameBoxesOneByOne")->Apply(BoxCounts);
