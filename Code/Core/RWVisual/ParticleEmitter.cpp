/*
 * Makes, moves and retires short-lived particles and copies them into a particle tank for drawing.
 * UpdateEmitters drives it: Update adds particles by the emitter's kind, drops the expired ones
 * and hands over to WriteTank, which moves the rest and fills in their position, colour and size.
 * Both measure from myLastUpdate, so after the first update it is moved on only when WriteTank is
 * done. An emitter deletes its own atomic and frame, so the scene has to let go of the atomic
 * before the emitter is destroyed.
 */
#include "Core/RWVisual/ParticleEmitter.h"

#include "Core/Foundation/Random.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/ParticleTank.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::uint32_t kTankDataFlags = 0x10080007;
// This is 1/32767, so a random number of 32767 becomes 1 and 0 stays 0.
constexpr double kRandomScale = 3.051850947599719e-05;
constexpr float kTurn = 6.2832f;

float Draw()
{
    return static_cast<float>(NextRandom() * kRandomScale);
}

RenderKit::Matrix ToKit(const Matrix& m)
{
    RenderKit::Matrix k;
    k.right = {m.m[0][0], m.m[0][1], m.m[0][2]};
    k.up = {m.m[1][0], m.m[1][1], m.m[1][2]};
    k.at = {m.m[2][0], m.m[2][1], m.m[2][2]};
    k.pos = {m.m[3][0], m.m[3][1], m.m[3][2]};
    return k;
}

Vector Turned(const Vector& v, const RenderKit::Matrix& m)
{
    const RenderKit::V3d t = RenderKit::TransformVector({v.x, v.y, v.z}, m);
    return Vector(t.x, t.y, t.z);
}

std::uint8_t Byte(double value)
{
    // The fraction is cut off before the clamp: 63.9 gives 63, 300 gives 255 and -5 gives 0.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
}
} // namespace

ParticleEmitter::ParticleEmitter(const Matrix& transform, std::int32_t kind) : myKind(kind)
{
    myAtomic = RenderKit::PTankAtomicCreate(kCapacity, kTankDataFlags, 0);
    myFrame = RenderKit::FrameCreate();
    *RenderKit::FrameGetMatrix(myFrame) = ToKit(transform);
    myAtomic->SetFrame(myFrame);
    myParticles.reserve(kCapacity);
    RenderKit::ParticleTank* tank = RenderKit::PTankAtomicGetTank(myAtomic);
    RenderKit::ImageSetPath("UI/");
    if (RenderKit::Texture* texture = RenderKit::TextureRead(kind == kPuff ? "Particle2" : "Particle1", ""))
    {
        tank->material->SetTexture(texture);
        RenderKit::TextureDestroy(texture);
    }
    tank->corners[0] = {0.0f, 0.0f};
    tank->corners[1] = {1.0f, 1.0f};
    tank->vertexAlpha = true;
    tank->sourceBlend = RenderKit::kBlendSrcAlpha;
    tank->destinationBlend = RenderKit::kBlendInvSrcAlpha;
}

ParticleEmitter::~ParticleEmitter()
{
    // The frame is unhooked from its parent first, and the atomic that was given it goes before
    // the frame itself does.
    RenderKit::FrameRemoveChild(myFrame);
    delete myAtomic;
    RenderKit::FrameDestroy(myFrame);
}

double ParticleEmitter::GetLifetime() const
{
    // Single precision, as the stream's step of a thousandth of it is counted.
    switch (myKind)
    {
    case kRingBurst:
        return 0.1f;
    case kPuff:
        return 1.0f;
    default:
        return 0.4f;
    }
}

void ParticleEmitter::Emit(const Vector& velocity, const Vector& origin, double birth)
{
    myParticles.push_back({origin, velocity, birth});
}

void ParticleEmitter::Update(double now)
{
    const double lifetime = GetLifetime();
    // Start points and velocities are turned into world space at birth, so a frame that moves
    // later leaves its live particles behind.
    const RenderKit::Matrix world = RenderKit::FrameGetLTM(myFrame);
    const Vector origin(world.pos.x, world.pos.y, world.pos.z);
    // The negative start value marks an emitter not yet updated, so world times have to be zero or
    // more. A ring burst or puff emits its whole load here, once.
    if (myLastUpdate < 0.0)
    {
        myLastUpdate = now;
        myStart = now;
        if (myKind == kRingBurst)
        {
            // Five random directions in the emitter's xy plane with ten particles along each, 50
            // in all. Their differing speeds string each ten out into a line.
            for (int direction = 0; direction < 5; direction++)
            {
                const float a = Draw() * kTurn;
                for (int k = 0; k < 10; k++)
                {
                    const float s = 2.0f * Draw() + 5.0f;
                    Emit(Turned(Vector(std::sin(a) * s, std::cos(a) * s, 0.0f), world), origin, now);
                }
            }
        }
        else if (myKind == kPuff)
        {
            for (int k = 0; k < 5; k++)
            {
                const float a = Draw() * kTurn;
                const float s = Draw() * 3.0f;
                const float z = Draw();
                Emit(Turned(Vector(std::sin(a) * s, std::cos(a) * s, z), world), origin, now);
            }
        }
    }
    // On the first update the previous time equals now, so a stream emits nothing until the
    // second. An update 16 ms later adds about 40 particles, each with its own birth time; a full
    // quarter second adds about 625, under the limit of 1000.
    if (myKind == kStream)
    {
        // One particle every 0.4 ms during the first quarter of every half second, caught up
        // when updates are far apart.
        for (double t = myLastUpdate;
             now - t > 0.0 && std::fmod(t - myStart, 0.5) < 0.25 && t - myStart < kEmittingTime &&
             static_cast<int>(myParticles.size()) < myCapacity;
             t += lifetime * 0.001)
        {
            const float a = Draw() * kTurn;
            const float s = Draw() * 0.2f;
            const float z = 2.0f * Draw() + 5.0f;
            Emit(Turned(Vector(std::sin(a) * s, std::cos(a) * s, z), world), origin, t);
        }
    }
    // Comes after emitting, as a long gap between updates can add particles that have already
    // outlived their time.
    myParticles.erase(std::remove_if(myParticles.begin(), myParticles.end(),
                                     [&](const Particle& p) { return p.myBirth < now - lifetime; }),
                      myParticles.end());
    WriteTank(now);
    myLastUpdate = now;
}

void ParticleEmitter::WriteTank(double now)
{
    RenderKit::ParticleTank* tank = RenderKit::PTankAtomicGetTank(myAtomic);
    const double lifetime = GetLifetime();
    const int count = std::min(static_cast<int>(myParticles.size()), tank->capacity);
    for (std::size_t i = 0; i < myParticles.size(); i++)
    {
        Particle& p = myParticles[i];
        // A particle born since the last update moves only from its birth on, which spreads a
        // stream's new particles along their path instead of bunching them.
        const auto dt = static_cast<float>(now - std::max(myLastUpdate, p.myBirth));
        // Drag grows with the step: 0.02 s takes a tenth off the speed.
        p.myVelocity = p.myVelocity - p.myVelocity * (dt * 5.0f);
        p.myPosition = p.myPosition + p.myVelocity * dt;
        // Particles past the tank's capacity still move, they are just not drawn.
        if (static_cast<int>(i) >= count)
            continue;
        const double age = now - p.myBirth;
        // Runs from 1 at birth to 0 at the end of life and fades the alpha. A stream particle
        // halfway, at 0.2 s, has alpha 64 and size 0.2 * 0.1 / 0.4 + 0.01 = 0.06.
        const double f = std::clamp(1.0 - age / lifetime, 0.0, 1.0);
        tank->positions[i] = {p.myPosition.x, p.myPosition.y, p.myPosition.z};
        tank->colours[i] = myKind == kPuff ? RenderKit::RGBA{114, 135, 146, Byte(f * 32.0)}
                                           : RenderKit::RGBA{200, 200, 200, Byte(f * 128.0)};
        float size = 0.0f;
        if (myKind == kStream)
            size = static_cast<float>(age * 0.1 / lifetime + 0.01);
        else if (myKind == kRingBurst)
            size = 0.03f;
        else
            size = static_cast<float>(age * 0.8 / lifetime + 0.3);
        tank->sizes[i] = {size, size};
    }
    RenderKit::PTankAtomicSetActiveParticlesCount(myAtomic, count);
}

bool ParticleEmitter::IsFinished() const
{
    // A puff is done once it has no particles, which is also so before its first update. The other
    // kinds stay until kEmittingTime has passed, even a ring burst whose particles live 0.1 s.
    if (myKind == kPuff)
        return myParticles.empty();
    return myLastUpdate - myStart > kEmittingTime && myParticles.empty();
}

void UpdateEmitters(std::vector<std::unique_ptr<ParticleEmitter>>& emitters, Scene& scene, double now)
{
    // Updating comes first, or a new puff would count as finished before it had emitted.
    for (const std::unique_ptr<ParticleEmitter>& emitter : emitters)
        emitter->Update(now);
    for (auto emitter = emitters.begin(); emitter != emitters.end();)
    {
        if ((*emitter)->IsFinished())
        {
            // Erasing destroys the emitter and its atomic with it, so the scene has to let go
            // first.
            scene.RemoveEmitterAtomic((*emitter)->GetAtomic());
            emitter = emitters.erase(emitter);
        }
        else
            ++emitter;
    }
}
