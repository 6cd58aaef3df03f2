// The particle emitters of the kit visuals: a stream, a ring burst or a puff of small
// textured particles, drawn by a particle-tank atomic whose frame hangs under the visual's
// root frame. Particles live in world space and age by the world time the visual is
// updated with.
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace RenderKit
{
class Atomic;
struct Frame;
} // namespace RenderKit

class Scene;

struct Particle
{
    Vector myPosition;
    Vector myVelocity; // units a second
    double myBirth = 0.0;
};

class ParticleEmitter
{
public:
    static constexpr int kStream = 1;
    static constexpr int kRingBurst = 2;
    static constexpr int kPuff = 3;
    static constexpr int kCapacity = 1000;
    // Streams emit for this long from their first update.
    static constexpr double kEmittingTime = 5.0;

    // The emitter's atomic with a new frame placed by the transform (relative to the frame it
    // will hang under) and its particle texture, read from "UI/".
    ParticleEmitter(const Matrix& transform, std::int32_t kind);
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    void Update(double now);
    bool IsFinished() const;

    RenderKit::Atomic* GetAtomic() const { return myAtomic; }
    RenderKit::Frame* GetFrame() const { return myFrame; }
    std::int32_t GetKind() const { return myKind; }
    const std::vector<Particle>& GetParticles() const { return myParticles; }
    // Seconds a particle of the emitter's kind lives.
    double GetLifetime() const;

private:
    void Emit(const Vector& velocity, const Vector& origin, double birth);
    void WriteTank(double now);

    RenderKit::Atomic* myAtomic = nullptr;
    RenderKit::Frame* myFrame = nullptr;
    std::vector<Particle> myParticles;
    std::int32_t myKind;
    int myCapacity = kCapacity;
    double myLastUpdate = -1.0;
    double myStart = -1.0;
};

// Ages a visual's emitters to the time and lets go of those that have finished, taking their
// atomics out of the scene; both renderers' visuals keep their emitters so.
void UpdateEmitters(std::vector<std::unique_ptr<ParticleEmitter>>& emitters, Scene& scene, double now);
