// Making 2,000 boxes as Visual.Create makes them (the texture name resolved as scripts' names
// are, then the scene's visual built) and letting them go, on the kit's renderer and on the
// Direct3D 9 renderer, without a texture name and with one ("Grass", found in the content's
// Textures folder), the same while one more visual of the texture outlives the rounds (so that
// the texture stays loaded: without it, every round reads the image again, the last visual of
// the round before having let it go), and with a shadow set on each (Visual.SetShadow(seg, 1)).
// Beside them the plain peer: a hand-written OpenGL program making the same number of boxes,
// one vertex and one index buffer each with the cube's 24 corners and 36 indices uploaded.
// Each iteration makes and drops all 2,000; "us_per_visual" is the median iteration over 2,000,
// and "bytes_kept_per_visual" what the heap holds more after the rounds than before them, over
// the visuals made (0 when a visual that is gone leaves nothing behind).
// Offscreen on Mesa's software rasteriser; pin it for steady figures:
//   SDL_VIDEODRIVER=offscreen taskset -c 6 build/release/Bench/Core/RWVisual/RWVisualMakingBench
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/Window/Window.h"
#include "Support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kVisuals = 2000;

enum class Maker
{
    Kit,
    Dx9,
};

// The renderer's desktop and scene in the content folder, with one window for the whole run.
class Rig
{
public:
    Rig(Maker maker, Window::Handle window)
    {
        SetConfigBool("use_dx9", maker == Maker::Dx9);
        myDesktop = std::make_unique<UIDesktop>(window);
        UIDesktop::SetActive(myDesktop.get());
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
    }
    ~Rig()
    {
        if (myKept.IsValid())
            myKept.DeleteObject();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        UIDesktop::SetActive(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Kept out of line, so that a profiler can count one round (--toggle-collect='*MakeAndDrop*').
    [[gnu::noinline]] void MakeAndDrop(const std::string& texture, bool shadow)
    {
        // Each round is one tick's making: the folders that texture names depend on may have
        // changed since the last.
        FileSystem::NoteFilesMayChange();
        std::vector<GCPtr<Visual>> visuals;
        visuals.reserve(kVisuals);
        for (int i = 0; i < kVisuals; i++)
        {
            visuals.push_back(Make(i, texture));
            if (shadow)
                visuals.back()->SetShadow(1.0f);
        }
        for (GCPtr<Visual>& visual : visuals)
            visual.DeleteObject();
    }

    // A visual of the texture that outlives the rounds, as a scene's ground does, so that the
    // texture stays loaded between them: each round then finds it loaded rather than reading
    // its image again after the last round let it go.
    void KeepOne(const std::string& texture) { myKept = Make(-1, texture); }

private:
    GCPtr<Visual> Make(int i, const std::string& texture)
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(Vector(static_cast<float>(i % 50), static_cast<float>(i / 50), 20.0f));
        b.SetDimensions(Vector(0.5f, 0.5f, 0.5f));
        if (!texture.empty())
        {
            std::string error;
            Texture::ResolveReadable(texture, error);
            b.SetTexture(texture);
        }
        return myScene->CreateVisual(b);
    }

    std::unique_ptr<UIDesktop> myDesktop;
    GCPtr<Scene> myScene;
    GCPtr<Visual> myKept;
};

// What a program of one's own does to make a box: buffers for its corners and indices.
[[gnu::noinline]] void PlainMakeAndDrop()
{
    std::vector<float> corners(24 * 8, 0.5f);
    std::vector<std::uint16_t> indices(36);
    for (std::size_t k = 0; k < indices.size(); k++)
        indices[k] = static_cast<std::uint16_t>(k % 24);
    std::vector<GLuint> buffers(2 * kVisuals);
    glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (int i = 0; i < kVisuals; i++)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * i]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * i + 1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    glFinish();
}

void MakeVisuals(benchmark::State& state, Maker maker, const std::string& texture, bool shadow,
                 bool keepTexture = false)
{
    const Testing::ScopedStore store;
    const std::filesystem::path folder = std::filesystem::current_path();
    std::filesystem::current_path(WENDAX_CONTENT_DIR);
    SetConfigBool("stencil_shadows", false);
    Window::CreateOptions options;
    options.title = "Making visuals";
    options.width = 320;
    options.height = 240;
    Window::Handle window = Window::Create(options);
    std::vector<double> rounds;
    try
    {
        Rig rig(maker, window);
        if (keepTexture)
            rig.KeepOne(texture);
        // The first round reads the images and makes the kit's and the device's shared parts.
        rig.MakeAndDrop(texture, shadow);
        PlainMakeAndDrop();
        double plain = 0.0;
        const std::size_t heldBefore = mallinfo2().uordblks;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            rig.MakeAndDrop(texture, shadow);
            const auto middle = std::chrono::steady_clock::now();
            PlainMakeAndDrop();
            const auto end = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(middle - start).count();
            plain += std::chrono::duration<double>(end - middle).count();
            rounds.push_back(seconds);
            state.SetIterationTime(seconds);
        }
        // What the heap still holds after the rounds, over the visuals they made and dropped.
        const double held = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heldBefore);
        state.counters["bytes_kept_per_visual"] = held / kVisuals / static_cast<double>(rounds.size());
        std::sort(rounds.begin(), rounds.end());
        state.counters["us_per_visual"] = rounds[rounds.size() / 2] * 1e6 / kVisuals;
        state.counters["plain_us_per_box"] = plain * 1e6 / kVisuals / static_cast<double>(rounds.size());
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
    Window::Destroy(window);
    std::filesystem::current_path(folder);
}

void Rounds(benchmark::internal::Benchmark* run)
{
    run->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK_CAPTURE(MakeVisuals, KitUntextured, Maker::Kit, std::string(), false)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, KitTextured, Maker::Kit, std::string("Grass"), false)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, KitTexturedKept, Maker::Kit, std::string("Grass"), false, true)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, KitShadowed, Maker::Kit, std::string(), true)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, Dx9Untextured, Maker::Dx9, std::string(), false)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, Dx9Textured, Maker::Dx9, std::string("Grass"), false)->Apply(Rounds);
BENCHMARK_CAPTURE(MakeVisuals, Dx9Shadowed, Maker::Dx9, std::string(), true)->Apply(Rounds);
