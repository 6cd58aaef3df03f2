// The kit's atomics (a geometry placed by a frame, drawn by a render callback, carrying
// plug-in data), clumps (a frame tree with the atomics it places) and lights.
#pragma once

#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/Geometry.h"
#include "Platform/RenderKit/KitTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace RenderKit
{
class Clump;
class World;
struct ParticleTank;

class Atomic
{
public:
    using RenderCallback = Atomic* (*)(Atomic*);
    using PluginConstructor = void (*)(void* data);
    using PluginCopy = void (*)(void* destination, const void* source);

    Atomic();
    ~Atomic();
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    Frame* GetFrame() const { return myFrame; }
    void SetFrame(Frame* frame) { myFrame = frame; }
    const std::shared_ptr<Geometry>& GetGeometry() const { return myGeometry; }
    void SetGeometry(std::shared_ptr<Geometry> geometry) { myGeometry = std::move(geometry); }
    Clump* GetClump() const { return myClump; }
    // The particles the atomic draws in place of a geometry (null for other atomics).
    const std::shared_ptr<ParticleTank>& GetTank() const { return myTank; }
    void SetTank(std::shared_ptr<ParticleTank> tank) { myTank = std::move(tank); }

    RenderCallback GetRenderCallback() const { return myRenderCallback; }
    void SetRenderCallback(RenderCallback callback) { myRenderCallback = callback; }
    // Calls the render callback.
    Atomic* Render();
    // The render callback is the kit's own drawing of the geometry (no renderer in its place,
    // no particles).
    bool IsDrawnByTheKit() const;

    // The geometry's bounding sphere carried into world space by the frame (the radius
    // grows with the frame's largest axis scale).
    Sphere GetWorldBoundingSphere() const;
    // The same with the frame's world matrix (FrameGetLTM) already at hand.
    Sphere GetWorldBoundingSphere(const Matrix& frameLTM) const;
    // Calls back with the line parameter (0 at the start, 1 at the end) of every triangle
    // the line crosses, in world space.
    void ForAllIntersections(const Line& line, const std::function<void(float parameter)>& callback) const;

    // Registers extension data carried by every atomic. Answers the byte offset of the
    // data, or -1 once an atomic exists or when the id is taken.
    static int RegisterPlugin(int size, std::uint32_t id, PluginConstructor constructor, PluginCopy copy);
    void* GetPluginData(int offset);
    const void* GetPluginData(int offset) const;
    // Morphing between the geometry's targets: the current interpolator and the time
    // into it. Setting fails for an interpolator the geometry does not have.
    bool SetMorphInterpolator(int interpolator);
    bool SetMorphTime(float time);
    // Moves on through the interpolators in turn as each runs out.
    void AddMorphTime(float time);
    int GetMorphInterpolator() const { return myMorphInterpolator; }
    float GetMorphTime() const { return myMorphTime; }
    // The positions and normals of the morph at its current time (the geometry's own
    // without interpolators).
    void GetMorphedVertices(std::vector<V3d>& positions, std::vector<V3d>& normals) const;

    // A new atomic with the same geometry, frame, callback and plug-in data.
    Atomic* Clone() const;

    // The callback that new atomics get: the kit's own drawing (DrawAtomic), or the
    // renderer installed in its place.
    static RenderCallback GetDefaultRenderCallback();
    static void SetRenderer(std::function<void(Atomic&)> renderer);
    static int GetLiveCount() { return ourLiveCount; }

private:
    friend class Clump;

    static Atomic* DefaultRender(Atomic* atomic);

    Frame* myFrame = nullptr;
    std::shared_ptr<Geometry> myGeometry;
    std::shared_ptr<ParticleTank> myTank;
    Clump* myClump = nullptr;
    RenderCallback myRenderCallback;
    // Plug-in data lives inside the atomic while it fits: drawing reads it for every atomic,
    // and a block of its own would cost a cache miss each time.
    static constexpr int kInlinePluginBytes = 32;
    alignas(16) std::uint8_t myInlinePluginData[kInlinePluginBytes] = {};
    std::unique_ptr<std::uint8_t[]> myOutsidePluginData;
    std::uint8_t* myPluginData = myInlinePluginData;
    int myPluginBytes = 0;
    int myMorphInterpolator = 0;
    float myMorphTime = 0.0f;

    static int ourLiveCount;
};

class Clump
{
public:
    Clump() = default;
    // Destroys the clump's atomics and every frame tree they or the clump hang in, and
    // leaves its world.
    ~Clump();
    Clump(const Clump&) = delete;
    Clump& operator=(const Clump&) = delete;

    Frame* GetFrame() const { return myFrame; }
    void SetFrame(Frame* frame) { myFrame = frame; }
    // The clump takes the atomic over.
    void AddAtomic(Atomic* atomic);
    void RemoveAtomic(Atomic* atomic);
    const std::vector<Atomic*>& GetAtomics() const { return myAtomics; }
    World* GetWorld() const { return myWorld; }

private:
    friend class World;

    Frame* myFrame = nullptr;
    std::vector<Atomic*> myAtomics;
    World* myWorld = nullptr;
};

enum class LightType : std::uint32_t
{
    None = 0,
    Directional = 1,
    Ambient = 2,
    Point = 0x80,
    Spot = 0x81,
    SoftSpot = 0x82,
};

struct ColourF
{
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

class Light
{
public:
    explicit Light(LightType type) : myType(type) {}
    ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    LightType GetType() const { return myType; }
    Frame* GetFrame() const { return myFrame; }
    // The light does not own its frame.
    void SetFrame(Frame* frame) { myFrame = frame; }
    const ColourF& GetColour() const { return myColour; }
    void SetColour(const ColourF& colour) { myColour = colour; }
    float GetRadius() const { return myRadius; }
    void SetRadius(float radius) { myRadius = radius; }
    float GetConeAngle() const { return myConeAngle; }
    void SetConeAngle(float angle) { myConeAngle = angle; }
    World* GetWorld() const { return myWorld; }

private:
    friend class World;

    LightType myType;
    Frame* myFrame = nullptr;
    ColourF myColour;
    float myRadius = 0.0f;
    float myConeAngle = 0.0f;
    World* myWorld = nullptr;
};

class World
{
public:
    World(const V3d& low, const V3d& high) : myLow(low), myHigh(high) {}
    // Lets go of the clumps and lights still in it; it owns neither.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void AddClump(Clump* clump);
    void RemoveClump(Clump* clump);
    void AddLight(Light* light);
    void RemoveLight(Light* light);
    const std::vector<Clump*>& GetClumps() const { return myClumps; }
    const std::vector<Light*>& GetLights() const { return myLights; }
    const V3d& GetLow() const { return myLow; }
    const V3d& GetHigh() const { return myHigh; }

    // Draws every atomic of the world's clumps by its render callback into the camera whose
    // update is open.
    void Render() const;

    // The world's own geometry (read from a world file): clumps it owns, lit by its lights,
    // drawn apart from the clumps added to it and never met by its atomic searches.
    void AddStaticClump(Clump* clump);
    const std::vector<std::unique_ptr<Clump>>& GetStaticClumps() const { return myStaticClumps; }

    // Every atomic of the world whose world bounding sphere the line crosses.
    void ForAllAtomicIntersections(const Line& line, const std::function<void(Atomic&)>& callback) const;

private:
    V3d myLow;
    V3d myHigh;
    std::vector<Clump*> myClumps;
    std::vector<Light*> myLights;
    std::vector<std::unique_ptr<Clump>> myStaticClumps;
};

// True when the segment from the line's start to its end passes within the sphere.
bool LineCrossesSphere(const Line& line, const Sphere& sphere);
} // namespace RenderKit
