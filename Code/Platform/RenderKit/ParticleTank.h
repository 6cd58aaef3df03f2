// Particle tanks: atomics that draw up to a fixed number of particles, each a square facing
// the camera with its own position (world space), colour and size, all textured with one
// pair of texture corners. Its material carries the texture; it blends as its states say.
#pragma once

#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Geometry.h"
#include "Platform/RenderKit/KitTypes.h"
#include "Platform/RenderKit/RenderState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace RenderKit
{
// Data flags of a tank: which particle data it keeps.
inline constexpr std::uint32_t kTankPositions = 0x1;
inline constexpr std::uint32_t kTankColours = 0x2;
inline constexpr std::uint32_t kTankSizes = 0x4;
// Lock flags of the data to write.
inline constexpr std::uint32_t kTankLockPositions = 1;
inline constexpr std::uint32_t kTankLockColours = 2;
inline constexpr std::uint32_t kTankLockSizes = 4;
inline constexpr std::uint32_t kTankLockWrite = 0x40000000;

struct ParticleTank
{
    int capacity = 0;
    int active = 0; // the particles drawn, from the first
    std::uint32_t dataFlags = 0;
    std::vector<V3d> positions;
    std::vector<RGBA> colours;
    std::vector<V2d> sizes;
    TexCoords corners[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    std::shared_ptr<Material> material = std::make_shared<Material>();
    bool vertexAlpha = true;
    int sourceBlend = kBlendSrcAlpha;
    int destinationBlend = kBlendInvSrcAlpha;
};

// The most particles a tank may hold.
inline constexpr int kMaxTankParticles = 65536 / 4;

// A new atomic drawing a tank of the given capacity; null for a capacity out of range.
Atomic* PTankAtomicCreate(int capacity, std::uint32_t dataFlags, std::uint32_t platformFlags);
// The tank of an atomic, or null for an atomic that is not one.
ParticleTank* PTankAtomicGetTank(Atomic* atomic);
void PTankAtomicSetActiveParticlesCount(Atomic* atomic, int count);

// Draws the tank's active particles into the camera whose update is open.
bool DrawParticleTank(const ParticleTank& tank);
} // namespace RenderKit
