// The kit's own drawing of an atomic into the camera whose update is open: its geometry
// stays in GPU buffers (uploaded again only after the geometry is unlocked, or every drawing
// while it morphs), placed by the atomic's frame, coloured by its materials, lit per vertex
// by the ambient, directional and point lights of the atomic's world (at full brightness
// when that world has none), textured and fogged as the render states say.
#pragma once

#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Camera.h"

namespace RenderKit
{
// False when nothing could be drawn (no geometry, no open camera update).
bool DrawAtomic(Atomic& atomic);

// Atomics drawn as a run: they are worked out a group at a time, the objects each atomic leads
// to (its frames, geometry, materials, clump) asked of the memory for the whole group at once
// instead of one miss after another, and sent many groups at a time, so that on the software
// rasteriser the kit's code and the driver's do not take turns at the instruction cache for
// every atomic, and atomics that draw the same triangles alike (a world of like boxes) go out
// by one instanced draw. An atomic drawn by another callback, or morphing, is drawn at once
// after the run so far: the picture is the one of the atomics rendered one by one in the same
// order. What is gathered goes out when the run ends (its end also sends it when an exception
// leaves the drawing).
class AtomicRun
{
public:
    AtomicRun() = default;
    // A run that leaves out every atomic whose world bounding sphere lies wholly outside the
    // planes (SphereInFrustum); the planes must outlive the run.
    explicit AtomicRun(const Plane (&view)[kFrustumPlaneCount]) : myView(&view) {}
    ~AtomicRun();
    AtomicRun(const AtomicRun&) = delete;
    AtomicRun& operator=(const AtomicRun&) = delete;

    void Draw(Atomic& atomic);

private:
    bool InView(const Sphere& sphere) const;
    void WorkOutWaiting();
    void SendAll();

    const Plane (*myView)[kFrustumPlaneCount] = nullptr;
};
} // namespace RenderKit
