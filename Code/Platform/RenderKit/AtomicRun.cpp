#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/Host/Prefetch.h"
#include "Platform/RenderKit/AtomicPreparation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RenderKit
{
namespace
{
using namespace Internal;

// What a run has gathered: the atomics waiting to be worked out, those worked out with their
// materials, and the lights of each (mostly one set for all). Runs do not nest (an atomic
// drawn at once is drawn after the run so far has been sent), so one set of buffers serves
// them all, kept from run to run.
struct Gathered
{
    std::vector<Atomic*> waiting;
    std::vector<PreparedAtomic> atomics;
    std::vector<PreparedMaterial> materials;
    std::vector<std::size_t> lightingOf;
    std::vector<Lighting> lightings;
    WorldLights lights;
    // The gathering of the lights last added to lightings.
    std::uint64_t listedGathering = 0;
    // Numbers what was sent, so that what a program got from one sending is not taken for
    // another's.
    std::uint64_t sending = 1;
    // Room for the sending's draws and for its instances' values.
    std::vector<MaterialDraw> draws;
    std::vector<std::size_t> drawLighting;
    std::vector<float> instances;

    void Forget()
    {
        waiting.clear();
        atomics.clear();
        materials.clear();
        lightingOf.clear();
        lightings.clear();
    }
};

Gathered& TheGathered()
{
    static Gathered ourGathered;
    return ourGathered;
}

// Atomics are worked out in groups of this many: what the drawing reads of each is asked of
// the memory for the whole group at once, and is still in the first-level cache when read.
constexpr std::size_t kGroupSize = 32;
// The atomics by which each step of asking for what an atomic's drawing reads (AskForFirst,
// AskForSecond, AskForThird) follows the step before.
constexpr std::size_t kAskingLead = 8;
// What is worked out is sent once this many atomics are, so that the kit's code and the
// driver's take turns at the instruction cache only once for many atomics, and atomics drawn
// alike go out by few instanced draws.
constexpr std::size_t kSendingSize = 1024;

// The unlit atomics' lights.
const Lighting& NoLights()
{
    static const Lighting ourNone{};
    return ourNone;
}

// Sends what was worked out, in order: each run of draws drawn alike under the same lights by
// one instanced draw.
void SendPrepared(Gathered& gathered)
{
    std::vector<MaterialDraw>& draws = gathered.draws;
    std::vector<std::size_t>& lighting = gathered.drawLighting;
    draws.clear();
    lighting.clear();
    for (std::size_t i = 0; i < gathered.atomics.size(); i++)
    {
        const PreparedAtomic& atomic = gathered.atomics[i];
        for (std::size_t m = 0; m < atomic.materialCount; m++)
        {
            draws.push_back(MaterialDraw{&atomic, &gathered.materials[atomic.firstMaterial + m]});
            lighting.push_back(gathered.lightingOf[i]);
        }
    }
    for (std::size_t first = 0; first < draws.size();)
    {
        std::size_t end = first + 1;
        while (end < draws.size() && lighting[end] == lighting[first] && DrawnAlike(draws[first], draws[end]))
            end++;
        const std::size_t index = lighting[first];
        const Lighting& lights = index < gathered.lightings.size() ? gathered.lightings[index] : NoLights();
        SendAlike(&draws[first], end - first, LightingSource{lights, gathered.sending, index},
                  gathered.instances);
        first = end;
    }
    gathered.sending++;
    gathered.atomics.clear();
    gathered.materials.clear();
    gathered.lightingOf.clear();
    gathered.lightings.clear();
}

// The lines of its frames, geometry, materials and clump that an atomic's drawing reads, asked
// for in steps, each step following pointers that the step before brought in.
void AskForFirst(const Atomic& atomic)
{
    PrefetchBytes(atomic.GetFrame(), sizeof(Frame));
    PrefetchBytes(atomic.GetGeometry().get(), sizeof(Geometry));
    PrefetchBytes(atomic.GetClump(), sizeof(Clump));
}

void AskForSecond(const Atomic& atomic)
{
    if (const Frame* frame = atomic.GetFrame())
        PrefetchBytes(frame->parent, sizeof(Frame));
    const Geometry& geometry = *atomic.GetGeometry();
    PrefetchBytes(geometry.myGpu.get(), sizeof(GeometryGpu));
    PrefetchBytes(geometry.myMaterials.data(), geometry.myMaterials.size() * sizeof(geometry.myMaterials[0]));
}

void AskForThird(const Atomic& atomic)
{
    const Frame* frame = atomic.GetFrame();
    if (frame && frame->parent)
        PrefetchBytes(frame->parent->parent, sizeof(Frame));
    const Geometry& geometry = *atomic.GetGeometry();
    if (geometry.myGpu)
        PrefetchBytes(geometry.myGpu->ranges.data(),
                      geometry.myGpu->ranges.size() * sizeof(GeometryGpu::Range));
    // Past the first few, a geometry's materials are read as they come.
    constexpr std::size_t kMaterialsAskedFor = 4;
    for (std::size_t m = 0; m < geometry.myMaterials.size() && m < kMaterialsAskedFor; m++)
        PrefetchBytes(geometry.myMaterials[m].get(), sizeof(Material));
}
} // namespace

AtomicRun::~AtomicRun()
{
    SendAll();
}

bool AtomicRun::InView(const Sphere& sphere) const
{
    return !myView || SphereInFrustum(*myView, sphere);
}

void AtomicRun::Draw(Atomic& atomic)
{
    // Other callbacks draw as they please: they draw at once, after what came before.
    if (!atomic.IsDrawnByTheKit() || !atomic.GetGeometry())
    {
        if (!InView(atomic.GetWorldBoundingSphere()))
            return;
        SendAll();
        atomic.Render();
        return;
    }
    AskForFirst(atomic);
    Gathered& gathered = TheGathered();
    std::vector<Atomic*>& waiting = gathered.waiting;
    waiting.push_back(&atomic);
    // Each step of asking follows the pointers the step before brought in some atomics earlier,
    // so that they have arrived when it reads them.
    const std::size_t count = waiting.size();
    if (count > kAskingLead)
        AskForSecond(*waiting[count - 1 - kAskingLead]);
    if (count > 2 * kAskingLead)
        AskForThird(*waiting[count - 1 - 2 * kAskingLead]);
    if (count < kGroupSize)
        return;
    WorkOutWaiting();
    if (gathered.atomics.size() >= kSendingSize)
        SendPrepared(gathered);
}

void AtomicRun::SendAll()
{
    WorkOutWaiting();
    Gathered& gathered = TheGathered();
    if (!gathered.atomics.empty())
        SendPrepared(gathered);
}

void AtomicRun::WorkOutWaiting()
{
    Gathered& gathered = TheGathered();
    if (gathered.waiting.empty())
        return;
    // Whatever leaves the drawing, nothing of it is left for the next run to send.
    struct ForgetUnlessDone
    {
        Gathered& gathered;
        bool done = false;
        ~ForgetUnlessDone()
        {
            if (!done)
                gathered.Forget();
        }
    } guard{gathered};
    // Nothing below runs a callback that could draw another run into the list.
    // What Draw has not asked for yet: the steps of the last atomics.
    const std::vector<Atomic*>& waiting = gathered.waiting;
    const std::size_t count = waiting.size();
    for (std::size_t i = count > kAskingLead ? count - kAskingLead : 0; i < count; i++)
        AskForSecond(*waiting[i]);
    for (std::size_t i = count > 2 * kAskingLead ? count - 2 * kAskingLead : 0; i < count; i++)
        AskForThird(*waiting[i]);
    Surroundings surroundings;
    if (TakeSurroundings(surroundings))
    {
        // Only the kit's own drawing runs from here on, so the lights stay as gathered.
        gathered.lights.valid = false;
        for (Atomic* atomic : waiting)
        {
            const Matrix placement = PlacementOf(*atomic);
            if (!InView(atomic->GetWorldBoundingSphere(placement)))
                continue;
            // A morphing geometry's buffers hold the morph of the atomic drawn last: drawn
            // at once, after what came before.
            if (!atomic->GetGeometry()->myInterpolators.empty())
            {
                SendPrepared(gathered);
                atomic->Render();
                continue;
            }
            PreparedAtomic& prepared = gathered.atomics.emplace_back();
            if (!Prepare(*atomic, placement, surroundings, gathered.lights, prepared, gathered.materials))
            {
                gathered.atomics.pop_back();
                continue;
            }
            if (prepared.uniforms.lit &&
                (gathered.lightings.empty() || gathered.listedGathering != gathered.lights.gathering))
            {
                if (gathered.lightings.empty() ||
                    !SameLighting(gathered.lights.lighting, gathered.lightings.back()))
                    gathered.lightings.push_back(gathered.lights.lighting);
                gathered.listedGathering = gathered.lights.gathering;
            }
            gathered.lightingOf.push_back(prepared.uniforms.lit ? gathered.lightings.size() - 1 : SIZE_MAX);
        }
    }
    gathered.waiting.clear();
    guard.done = true;
}
} // namespace RenderKit
