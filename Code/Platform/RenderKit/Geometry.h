// The kit's geometry: one morph target of positions and normals, texture coordinates,
// triangles with a material each, and the flag word that steers lighting and colouring.
#pragma once

#include "Platform/RenderKit/KitTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RenderKit
{
struct Texture;
struct GeometryGpu;

struct SurfaceProperties
{
    float ambient = 1.0f;
    float specular = 1.0f;
    float diffuse = 1.0f;
};

class Material
{
public:
    Material() = default;
    // Drops the material's reference to its texture.
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Takes a reference of its own to the texture (null for none).
    void SetTexture(Texture* texture);
    Texture* GetTexture() const { return myTexture; }

    RGBA myColour{255, 255, 255, 255};
    SurfaceProperties mySurface;

private:
    Texture* myTexture = nullptr;
};

struct TexCoords
{
    float u = 0.0f;
    float v = 0.0f;
};

struct KitTriangle
{
    std::array<std::uint16_t, 3> vertices{};
    std::uint16_t material = 0;
};

// Geometry flag bits.
inline constexpr std::uint32_t kGeometryTextured = 0x04;
inline constexpr std::uint32_t kGeometryNormals = 0x10;
inline constexpr std::uint32_t kGeometryLight = 0x20;
inline constexpr std::uint32_t kGeometryModulateColour = 0x40;

// A further shape of a geometry's vertices, for morphing between shapes.
struct MorphTarget
{
    std::vector<V3d> positions;
    std::vector<V3d> normals;
    Sphere boundingSphere;
};

// Runs from one morph target to another in the given time.
struct MorphInterpolator
{
    int start = 0;
    int end = 0;
    float duration = 1.0f;
};

class Geometry
{
public:
    // The vertex and triangle counts are bounded: indices are 16 bits wide.
    static constexpr int kMaxVertices = 65536;
    static constexpr int kMaxTriangles = 1 << 22;

    // Null when a count is negative or beyond the limits.
    static std::shared_ptr<Geometry> Create(int vertices, int triangles, std::uint32_t flags);

    std::uint32_t myFlags = 0;
    std::vector<V3d> myPositions;
    std::vector<V3d> myNormals; // empty without kGeometryNormals
    std::vector<TexCoords> myTexCoords;
    std::vector<KitTriangle> myTriangles;
    std::vector<std::shared_ptr<Material>> myMaterials;
    Sphere myBoundingSphere;

    // Adds the material to the list unless it is there; answers its index.
    int AddMaterial(const std::shared_ptr<Material>& material);
    void SetTriangleMaterial(int triangle, const std::shared_ptr<Material>& material);
    void CalcBoundingSphere();

    // Target 0 is the geometry's own positions and normals. Adds a target shaped like it
    // and answers its number, or -1 past kMaxMorphTargets.
    static constexpr int kMaxMorphTargets = 64;
    int AddMorphTarget();
    int GetMorphTargetCount() const { return 1 + static_cast<int>(myMorphTargets.size()); }
    std::vector<V3d>& GetTargetPositions(int target);
    std::vector<V3d>& GetTargetNormals(int target);
    std::vector<MorphTarget> myMorphTargets; // targets 1 and up
    std::vector<MorphInterpolator> myInterpolators;
    // Bumped by every unlock, so that a renderer can tell its upload is stale.
    std::uint32_t GetRevision() const { return myRevision; }
    void Lock() {}
    void Unlock() { ++myRevision; }

    // The geometry's buffers on the GPU, made by its first drawing and refilled when the
    // revision moved on; owned by the renderer.
    std::shared_ptr<GeometryGpu> myGpu;

private:
    std::uint32_t myRevision = 0;
};
} // namespace RenderKit
