// Frames of 10, 100 and 1,000 lit boxes at 900 x 700 drawn by the Direct3D 9 renderer,
// offscreen on Mesa's software rasteriser: the whole desktop with one camera view, rendered
// and presented, with the boxes batched (the default) and one by one ("batch_meshes" 0).
// Each benchmark counts frames per second and the draw calls of a frame; the kit's renderer
// draws the same boxes in RWVisualBench.
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/SceneDrawSupport.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 700;

Vector BoxPosition(int i, int n)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float spacing = 16.0f / static_cast<float>(side);
    return Vector((static_cast<float>(i % side) - side / 2.0f) * spacing,
                  (static_cast<float>(i / side) - side / 2.0f) * spacing, 20.0f);
}

void DxFrames(benchmark::State& state, bool batched)
{
    const Testing::ScopedStore store;
    const std::filesystem::path folder = std::filesystem::current_path();
    std::filesystem::current_path(WENDAX_CONTENT_DIR);
    SetConfigBool("use_dx9", true);
    SetConfigBool("exclusive", true);
    SetConfigDouble("resolution_x", kWidth);
    SetConfigDouble("resolution_y", kHeight);
    SetConfigBool("batch_meshes", batched);
    const int n = static_cast<int>(state.range(0));
    try
    {
        auto desktop = std::make_unique<UIDesktop>(nullptr);
        UIDesktop::SetActive(desktop.get());
        GCPtr<Scene> scene(new Scene);
        Scene::SetActive(scene.Get());
        std::vector<GCPtr<Visual>> boxes;
        const float size = 8.0f / std::ceil(std::sqrt(static_cast<float>(n)));
        for (int i = 0; i < n; i++)
            boxes.push_back(AddBox(*scene, BoxPosition(i, n), Vector(size, size, size), 0.9f, 0.5f, 0.2f));
        auto* camera = new DXUICamera(desktop.get(),
                                      {0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)});
        camera->SetClipPlanes(0.1f, 100.0f);
        auto frame = [&]
        {
            desktop->Render();
            desktop->Present();
            glFinish();
        };
        frame();
        DxRenderer::GetDevice()->ResetDrawCount();
        frame();
        state.counters["draws"] = DxRenderer::GetDevice()->GetDrawCount();
        for (auto _ : state)
            frame();
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        boxes.clear();
        desktop->DeleteChildren();
        Scene::SetActive(nullptr);
        scene.DeleteObject();
        UIDesktop::SetActive(nullptr);
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
    std::filesystem::current_path(folder);
}

void BatchedFrames(benchmark::State& state)
{
    DxFrames(state, true);
}

void SingleFrames(benchmark::State& state)
{
    DxFrames(state, false);
}
} // namespace

BENCHMARK(BatchedFrames)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SingleFrames)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
