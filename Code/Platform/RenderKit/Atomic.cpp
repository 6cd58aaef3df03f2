/*
 * Keeps a small scene of worlds, clumps, lights and atomics, draws the atomics and tests lines
 * against them. Drawing goes from the world through its clumps to each atomic's render callback,
 * whose default picks a global renderer, a particle tank or the plain geometry. Membership is held
 * on both sides, as a list in the container and a back pointer in the member, so destructors and
 * moves must update both. Plugin registration, shared by all atomics, has to be finished before
 * the first atomic is constructed, since it fixes the layout of their extra data.
 */
#include "Platform/RenderKit/Atomic.h"

#include "Platform/RenderKit/AtomicRender.h"
#include "Platform/RenderKit/ParticleTank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace RenderKit
{
namespace
{
// One registered block of extra bytes; offset is counted from the start of an atomic's plugin data
// and is the same for every atomic.
struct Plugin
{
    int offset;
    int size;
    std::uint32_t id;
    Atomic::PluginConstructor constructor;
    Atomic::PluginCopy copy;
};

// Function-local statics are built on first use, so registration also works from another file's
// static initialiser, whatever the order.
std::vector<Plugin>& Plugins()
{
    static std::vector<Plugin> ourPlugins;
    return ourPlugins;
}

int& PluginBytes()
{
    static int ourBytes = 0;
    return ourBytes;
}

// An empty function means that no global renderer is set.
std::function<void(Atomic&)>& Renderer()
{
    static std::function<void(Atomic&)> ourRenderer;
    return ourRenderer;
}

// Möller and Trumbore: the segment parameter of the crossing, when there is one.
bool IntersectTriangle(const V3d& from, const V3d& delta, const V3d& a, const V3d& b, const V3d& c,
                       float& parameter)
{
    const V3d e1 = b - a;
    const V3d e2 = c - a;
    const V3d p = Cross(delta, e2);
    const float det = Dot(e1, p);
    // A determinant near zero means the line runs parallel to the triangle's plane or the triangle
    // has no area. Testing the absolute value keeps hits from both sides.
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inverse = 1.0f / det;
    const V3d s = from - a;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const V3d q = Cross(s, e1);
    const float v = Dot(delta, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverse;
    // delta is the whole segment, not a unit vector, so 0 is its start and 1 its end; crossings
    // beyond either end are dropped.
    if (t < 0.0f || t > 1.0f)
        return false;
    parameter = t;
    return true;
}
} // namespace

int Atomic::ourLiveCount = 0;

Atomic::Atomic() : myRenderCallback(&Atomic::DefaultRender)
{
    ++ourLiveCount;
    myPluginBytes = PluginBytes();
    // Past the inline capacity the blocks live in one heap array, which make_unique fills with
    // zeros before the plugin constructors run.
    if (myPluginBytes > kInlinePluginBytes)
    {
        myOutsidePluginData = std::make_unique<std::uint8_t[]>(myPluginBytes);
        myPluginData = myOutsidePluginData.get();
    }
    for (const Plugin& plugin : Plugins())
    {
        if (plugin.constructor)
            plugin.constructor(myPluginData + plugin.offset);
    }
}

Atomic::~Atomic()
{
    if (myClump)
        myClump->RemoveAtomic(this);
    --ourLiveCount;
}

Atomic* Atomic::Render()
{
    return myRenderCallback ? myRenderCallback(this) : this;
}

// The global renderer wins over a tank, and a tank wins over geometry. A custom render callback
// bypasses this choice unless it calls here itself.
Atomic* Atomic::DefaultRender(Atomic* atomic)
{
    if (!atomic)
        return atomic;
    if (Renderer())
        Renderer()(*atomic);
    else if (atomic->myTank)
        DrawParticleTank(*atomic->myTank);
    else
        DrawAtomic(*atomic);
    return atomic;
}

// True exactly when Render would end in DrawAtomic, so this test must change together with the
// branches of DefaultRender.
bool Atomic::IsDrawnByTheKit() const
{
    return myRenderCallback == &Atomic::DefaultRender && !Renderer() && !myTank;
}

Atomic::RenderCallback Atomic::GetDefaultRenderCallback()
{
    return &Atomic::DefaultRender;
}

void Atomic::SetRenderer(std::function<void(Atomic&)> renderer)
{
    Renderer() = std::move(renderer);
}

Sphere Atomic::GetWorldBoundingSphere() const
{
    // Without geometry or a frame the matrix passed is only a filler: the overload returns before
    // reading it.
    return GetWorldBoundingSphere(myGeometry && myFrame ? FrameGetLTM(myFrame) : Matrix{});
}

Sphere Atomic::GetWorldBoundingSphere(const Matrix& ltm) const
{
    if (!myGeometry)
        return Sphere{};
    const Sphere& local = myGeometry->myBoundingSphere;
    if (!myFrame)
        return local;
    // The widest axis by its squared length: one square root for every drawing, not three.
    const float widest =
        std::sqrt(std::max({Dot(ltm.right, ltm.right), Dot(ltm.up, ltm.up), Dot(ltm.at, ltm.at)}));
    return Sphere{TransformPoint(local.centre, ltm), local.radius * widest};
}

// Reports one parameter for each triangle hit, in triangle order and not sorted by distance; a
// caller wanting the nearest hit keeps the smallest. A value of 0.25 lies a quarter of the way
// from start to end.
void Atomic::ForAllIntersections(const Line& line, const std::function<void(float)>& callback) const
{
    if (!myGeometry)
        return;
    const Matrix ltm = myFrame ? FrameGetLTM(myFrame) : Matrix();
    // Vertices are transformed once up front because triangles share them.
    std::vector<V3d> world;
    world.reserve(myGeometry->myPositions.size());
    for (const V3d& p : myGeometry->myPositions)
        world.push_back(TransformPoint(p, ltm));
    const V3d delta = line.end - line.start;
    for (const KitTriangle& triangle : myGeometry->myTriangles)
    {
        const auto [ia, ib, ic] = triangle.vertices;
        // Triangles that name a missing vertex are skipped rather than read out of bounds.
        if (ia >= world.size() || ib >= world.size() || ic >= world.size())
            continue;
        float parameter = 0.0f;
        if (IntersectTriangle(line.start, delta, world[ia], world[ib], world[ic], parameter))
            callback(parameter);
    }
}

bool Atomic::SetMorphInterpolator(int interpolator)
{
    if (!myGeometry || interpolator < 0 ||
        interpolator >= static_cast<int>(myGeometry->myInterpolators.size()))
        return false;
    myMorphInterpolator = interpolator;
    return true;
}

bool Atomic::SetMorphTime(float time)
{
    // Written as a negated comparison so that NaN is refused along with negative times.
    if (!myGeometry || myGeometry->myInterpolators.empty() || !(time >= 0.0f))
        return false;
    myMorphTime = time;
    // Adding nothing still runs the wrap, which carries a time longer than the current
    // interpolator into the following ones. The time counts from the start of the current
    // interpolator, not of the cycle.
    AddMorphTime(0.0f);
    return true;
}

void Atomic::AddMorphTime(float time)
{
    if (!myGeometry || myGeometry->myInterpolators.empty() || !std::isfinite(time))
        return;
    const std::vector<MorphInterpolator>& interpolators = myGeometry->myInterpolators;
    float cycle = 0.0f;
    for (const MorphInterpolator& interpolator : interpolators)
        cycle += std::max(interpolator.duration, 0.0f);
    // With no positive duration the fmod below would divide by zero and the walk could never use
    // up any time.
    if (!(cycle > 0.0f))
        return;
    // Whole cycles change nothing; the rest is walked interpolator by interpolator.
    myMorphTime = std::fmod(myMorphTime + time, cycle) + 0.0f;
    // With durations 1 and 2, at interpolator 0 and time 0.5, adding 4 gives 4.5, which wraps to
    // 1.5; taking off 1 leaves 0.5 in interpolator 1. A time equal to the duration stays put,
    // showing the end pose.
    for (;;)
    {
        const float duration = std::max(interpolators[myMorphInterpolator].duration, 0.0f);
        if (myMorphTime <= duration)
            break;
        myMorphTime -= duration;
        myMorphInterpolator = (myMorphInterpolator + 1) % static_cast<int>(interpolators.size());
    }
}

// Blends linearly between the two targets of the current interpolator. At time 0.5 of a duration
// of 2, t is 0.25: three quarters of the start target and one quarter of the end. Blended normals
// are not brought back to unit length.
void Atomic::GetMorphedVertices(std::vector<V3d>& positions, std::vector<V3d>& normals) const
{
    positions.clear();
    normals.clear();
    if (!myGeometry)
        return;
    Geometry& g = *myGeometry;
    if (g.myInterpolators.empty() || myMorphInterpolator >= static_cast<int>(g.myInterpolators.size()))
    {
        positions = g.myPositions;
        normals = g.myNormals;
        return;
    }
    const MorphInterpolator& interpolator = g.myInterpolators[myMorphInterpolator];
    const float t =
        interpolator.duration > 0.0f ? std::clamp(myMorphTime / interpolator.duration, 0.0f, 1.0f) : 0.0f;
    const std::vector<V3d>& from = g.GetTargetPositions(interpolator.start);
    const std::vector<V3d>& to = g.GetTargetPositions(interpolator.end);
    const std::vector<V3d>& fromNormals = g.GetTargetNormals(interpolator.start);
    const std::vector<V3d>& toNormals = g.GetTargetNormals(interpolator.end);
    positions.resize(g.myPositions.size());
    // The base geometry sets the vertex count; a vertex that either target lacks keeps its base
    // position.
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i < from.size() && i < to.size() ? from[i] * (1.0f - t) + to[i] * t : g.myPositions[i];
    normals.resize(g.myNormals.size());
    for (std::size_t i = 0; i < normals.size(); ++i)
        normals[i] = i < fromNormals.size() && i < toNormals.size()
                         ? fromNormals[i] * (1.0f - t) + toNormals[i] * t
                         : g.myNormals[i];
}

// Returns the offset to hand to GetPluginData, or -1 when refused. Live atomics block registration
// because their storage was sized when they were constructed, and a new block would lie past its
// end.
int Atomic::RegisterPlugin(int size, std::uint32_t id, PluginConstructor constructor, PluginCopy copy)
{
    if (ourLiveCount > 0 || size < 0)
        return -1;
    for (const Plugin& plugin : Plugins())
    {
        if (plugin.id == id)
            return -1;
    }
    const int offset = PluginBytes();
    Plugins().push_back(Plugin{offset, size, id, constructor, copy});
    // Each block starts on an 8-byte boundary.
    PluginBytes() += (size + 7) & ~7;
    return offset;
}

// Checks only that the offset falls inside the data, not that it starts a block.
void* Atomic::GetPluginData(int offset)
{
    if (offset < 0 || offset >= myPluginBytes)
        return nullptr;
    return myPluginData + offset;
}

const void* Atomic::GetPluginData(int offset) const
{
    return const_cast<Atomic*>(this)->GetPluginData(offset);
}

// The caller owns the result, which belongs to no clump; the morph interpolator and time are not
// carried over.
Atomic* Atomic::Clone() const
{
    auto* copy = new Atomic;
    copy->myFrame = myFrame;
    copy->myGeometry = myGeometry;
    copy->myTank = myTank;
    copy->myRenderCallback = myRenderCallback;
    // The new atomic's plugin constructors have already run, so a copy function writes over a
    // constructed block. Blocks without one are copied byte by byte, which suits only data that
    // may be duplicated that way.
    for (const Plugin& plugin : Plugins())
    {
        if (plugin.copy)
            plugin.copy(copy->myPluginData + plugin.offset, myPluginData + plugin.offset);
        else
            std::memcpy(copy->myPluginData + plugin.offset, myPluginData + plugin.offset, plugin.size);
    }
    return copy;
}

Clump::~Clump()
{
    if (myWorld)
        myWorld->RemoveClump(this);
    // A set, because the clump and its atomics often hang from the same root and each hierarchy
    // may be destroyed only once.
    std::set<Frame*> roots;
    if (myFrame)
        roots.insert(FrameGetRoot(myFrame));
    std::vector<Atomic*> atomics;
    atomics.swap(myAtomics);
    for (Atomic* atomic : atomics)
    {
        if (atomic->myFrame)
            roots.insert(FrameGetRoot(atomic->myFrame));
        // Cleared first so that the atomic's destructor does not call back into RemoveAtomic.
        atomic->myClump = nullptr;
        delete atomic;
    }
    // Frames go last, since the loop above still climbs from each atomic's frame to its root.
    for (Frame* root : roots)
        FrameDestroyHierarchy(root);
}

// Moves the atomic out of any clump it was in, so it is listed in one clump at a time. Adding it
// again to the same clump does nothing.
void Clump::AddAtomic(Atomic* atomic)
{
    if (!atomic || atomic->myClump == this)
        return;
    if (atomic->myClump)
        atomic->myClump->RemoveAtomic(atomic);
    atomic->myClump = this;
    myAtomics.push_back(atomic);
}

// Only unlinks; the atomic is not deleted. The pointer is looked up before it is used, so null or
// an atomic of another clump is ignored.
void Clump::RemoveAtomic(Atomic* atomic)
{
    auto found = std::find(myAtomics.begin(), myAtomics.end(), atomic);
    if (found == myAtomics.end())
        return;
    myAtomics.erase(found);
    atomic->myClump = nullptr;
}

Light::~Light()
{
    if (myWorld)
        myWorld->RemoveLight(this);
}

World::~World()
{
    // Done while the other lists still exist, because a clump destroyed here calls RemoveClump,
    // which searches myClumps and finds nothing.
    myStaticClumps.clear();
    // These clumps and lights outlive the world, and a stale back pointer would make their
    // destructors call into it.
    for (Clump* clump : myClumps)
        clump->myWorld = nullptr;
    for (Light* light : myLights)
        light->myWorld = nullptr;
}

void World::AddClump(Clump* clump)
{
    if (!clump || clump->myWorld == this)
        return;
    if (clump->myWorld)
        clump->myWorld->RemoveClump(clump);
    clump->myWorld = this;
    myClumps.push_back(clump);
}

void World::RemoveClump(Clump* clump)
{
    auto found = std::find(myClumps.begin(), myClumps.end(), clump);
    if (found == myClumps.end())
        return;
    myClumps.erase(found);
    clump->myWorld = nullptr;
}

void World::AddLight(Light* light)
{
    if (!light || light->myWorld == this)
        return;
    if (light->myWorld)
        light->myWorld->RemoveLight(light);
    light->myWorld = this;
    myLights.push_back(light);
}

void World::RemoveLight(Light* light)
{
    auto found = std::find(myLights.begin(), myLights.end(), light);
    if (found == myLights.end())
        return;
    myLights.erase(found);
    light->myWorld = nullptr;
}

void World::AddStaticClump(Clump* clump)
{
    if (!clump)
        return;
    if (clump->myWorld)
        clump->myWorld->RemoveClump(clump);
    // It names the world for its lights, without being one of the world's clumps.
    clump->myWorld = this;
    myStaticClumps.emplace_back(clump);
}

// Walks a copy of the list, so a render callback may add or remove clumps without upsetting the
// loop. Static clumps are not drawn here.
void World::Render() const
{
    const std::vector<Clump*> clumps = myClumps;
    for (Clump* clump : clumps)
    {
        for (Atomic* atomic : clump->GetAtomics())
            atomic->Render();
    }
}

void World::ForAllAtomicIntersections(const Line& line, const std::function<void(Atomic&)>& callback) const
{
    // A copy: a callback may not change the world, but it must not trip the walk either.
    const std::vector<Clump*> clumps = myClumps;
    for (Clump* clump : clumps)
    {
        for (Atomic* atomic : clump->GetAtomics())
        {
            // A coarse test against the bounding sphere only; exact triangle hits come from
            // Atomic::ForAllIntersections.
            if (atomic->GetGeometry() && LineCrossesSphere(line, atomic->GetWorldBoundingSphere()))
                callback(*atomic);
        }
    }
}

bool LineCrossesSphere(const Line& line, const Sphere& sphere)
{
    const V3d delta = line.end - line.start;
    const V3d toCentre = sphere.centre - line.start;
    const float lengthSquared = Dot(delta, delta);
    // Finds the point of the segment nearest the centre; a segment of no length is tested as its
    // start point. From (0,0,0) to (10,0,0) with centre (12,1,0), t is 1.2 and clamps to 1, so the
    // gap squared is 5 and a radius of 2 misses.
    float t = lengthSquared > 0.0f ? Dot(toCentre, delta) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const V3d nearest = line.start + delta * t;
    const V3d gap = sphere.centre - nearest;
    return Dot(gap, gap) <= sphere.radius * sphere.radius;
}
} // namespace RenderKit
