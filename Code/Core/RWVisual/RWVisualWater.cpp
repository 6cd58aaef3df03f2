// The water plane of the kit visuals: a grid of two morph targets with opposite zigzag
// heights, swinging from one to the other and back every two seconds of wall-clock time.
#include "Core/Foundation/Clock.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/RWVisual.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <cmath>
#include <cstdint>

namespace
{
RenderKit::V3d Scaled(const RenderKit::V3d& v, float s)
{
    return RenderKit::V3d{v.x * s, v.y * s, v.z * s};
}

// Fills one morph target of an n by n grid, row by row, vertex i * n + j. The target must already
// exist in the geometry. Texture coordinates, triangles and the material are held once for both
// targets, so the call for target 0 writes them and the call for target 1 leaves them alone.
void FillTarget(RenderKit::Geometry& geometry, int target, int n, float r, float spacing,
                const std::shared_ptr<RenderKit::Material>& material)
{
    std::vector<RenderKit::V3d>& positions = geometry.GetTargetPositions(target);
    std::vector<RenderKit::V3d>& normals = geometry.GetTargetNormals(target);
    float h = target == 0 ? 0.1f : -0.1f;
    float d = -0.025f;
    auto step = [&]
    {
        // The direction is part of each test, so a height past its limit is turned back once. At
        // -0.125 with d now rising, the next step gives -0.1 and keeps rising instead of flipping
        // again. Target 0 begins 0.1, 0.075, 0.05.
        h += d;
        if ((d < 0.0f && h <= -0.1f) || (d >= 0.0f && h >= 0.1f))
            d = -d;
    };
    for (int i = 0; i < n; ++i)
    {
        const float z = -r + static_cast<float>(i) * spacing;
        for (int j = 0; j < n; ++j)
        {
            positions[i * n + j] = RenderKit::V3d{-r + static_cast<float>(j) * spacing, h, z};
            step();
        }
        // One more step between rows makes neighbouring rows start n + 1 steps apart in the zigzag
        // instead of n.
        step();
    }
    if (target == 0)
    {
        const float last = static_cast<float>(n - 1);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                geometry.myTexCoords[i * n + j] =
                    RenderKit::TexCoords{static_cast<float>(j) / last, static_cast<float>(i) / last};
        }
    }
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            const int k = i * n + j;
            // Border vertices lack one or more of the four neighbours read below, and k - n or k +
            // n could fall outside the arrays, so they simply point straight up.
            if (i == 0 || j == 0 || i == n - 1 || j == n - 1)
            {
                normals[k] = RenderKit::V3d{0.0f, 1.0f, 0.0f};
                continue;
            }
            auto edge = [&](int other)
            {
                RenderKit::V3d e = positions[k] - positions[other];
                // Heights are stretched for the normals alone: a rise of 0.025 between neighbours
                // counts as 1.25, which makes the lighting vary far more than the nearly flat
                // surface would. The stored positions keep their real heights.
                e.y *= 50.0f;
                return e;
            };
            // The neighbours are taken in order around the vertex, so all four cross products
            // point to the same, upper side. Swapping two of them would turn some of the face
            // normals downwards.
            const RenderKit::V3d e1 = edge(k - 1), e2 = edge(k + n), e3 = edge(k + 1), e4 = edge(k - n);
            const RenderKit::V3d sum = RenderKit::Normalised(RenderKit::Cross(e1, e2)) +
                                       RenderKit::Normalised(RenderKit::Cross(e2, e3)) +
                                       RenderKit::Normalised(RenderKit::Cross(e3, e4)) +
                                       RenderKit::Normalised(RenderKit::Cross(e4, e1));
            // This is the mean of four unit normals. It is not normalised again, so it is shorter
            // than 1 where the faces disagree.
            normals[k] = Scaled(sum, 0.25f);
        }
    }
    if (target == 0)
    {
        int t = 0;
        for (int row = 0; row + 1 < n; ++row)
        {
            for (int column = 0; column + 1 < n; ++column)
            {
                // Indices are 16 bits wide, which holds because CreateWaterClump checks the vertex
                // count against the kit's limit first. With n = 3 the first cell gives triangles
                // 1, 0, 3 and 1, 3, 4, both wound the same way.
                const auto b = static_cast<std::uint16_t>(row * n + column);
                const auto next = static_cast<std::uint16_t>(n);
                geometry.myTriangles[t].vertices = {static_cast<std::uint16_t>(b + 1), b,
                                                    static_cast<std::uint16_t>(b + next)};
                geometry.SetTriangleMaterial(t++, material);
                geometry.myTriangles[t].vertices = {static_cast<std::uint16_t>(b + 1),
                                                    static_cast<std::uint16_t>(b + next),
                                                    static_cast<std::uint16_t>(b + next + 1)};
                geometry.SetTriangleMaterial(t++, material);
            }
        }
        geometry.AddMaterial(material);
        geometry.CalcBoundingSphere();
    }
}

// The water planes' one clock, in milliseconds.
bool ourWaterClockStarted = false;
std::uint32_t ourWaterClock = 0;

// The 64-bit step keeps the conversion defined once the milliseconds no longer fit in 32 bits. The
// value then wraps to 0, after about 49.7 days, and AdvanceWater allows for that.
std::uint32_t TickCount()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(GetHighResolutionTime() * 1000.0));
}
} // namespace

RenderKit::Clump* RWVisual::CreateWaterClump(float radius, int divisions, const std::string& texture,
                                             const std::string& mask)
{
    // The half added to cells rounds the quotient back to the division count. A radius of 10 with
    // 20 divisions gives spacing 1, cells 20.5 and n = 20 vertices a side, at -10, -9 and so on up
    // to 9.
    const float spacing = 2.0f * radius / static_cast<float>(divisions);
    const float cells = 2.0f * radius / spacing + 0.5f;
    // A radius of 0 or a division count of 0 leaves no grid to speak of; a grid beyond the
    // kit's vertex limit is refused below.
    const int n = std::isfinite(cells) && cells >= 0.0f && cells < 1.0e6f ? static_cast<int>(cells) : 0;
    auto material = std::make_shared<RenderKit::Material>();
    material->mySurface = RenderKit::SurfaceProperties{0.1f, 0.5f, 0.9f};
    if (!texture.empty())
    {
        RenderKit::ImageSetPath(GetPathFolder(texture));
        RenderKit::Texture* read = RenderKit::TextureRead(GetPathFileName(texture), GetPathFileName(mask));
        // A texture that can't be read is no error: the water is then built with the plain
        // material.
        if (read)
        {
            // Water is filtered linearly, without mip-maps.
            RenderKit::TextureSetFilterMode(read, RenderKit::kFilterLinear);
            material->SetTexture(read);
            RenderKit::TextureDestroy(read);
        }
    }
    const long long vertexCount = static_cast<long long>(n) * n;
    // Two triangles for each of the (n - 1) * (n - 1) cells, which must match what FillTarget
    // writes: n = 20 gives 38 * 19 = 722. Both counts are 64-bit so that a large n can't overflow
    // before the limit check.
    const long long triangleCount = n > 0 ? static_cast<long long>(2 * n - 2) * (n - 1) : 0;
    std::shared_ptr<RenderKit::Geometry> geometry =
        vertexCount > RenderKit::Geometry::kMaxVertices
            ? nullptr
            : RenderKit::Geometry::Create(static_cast<int>(vertexCount), static_cast<int>(triangleCount),
                                          0x74);
    if (!geometry)
        THROW_LOCATED("CreateWaterClump:Error creating geometry");
    FillTarget(*geometry, 0, n, radius, spacing, material);
    if (geometry->AddMorphTarget() < 0)
        THROW_LOCATED("can't add morph target");
    FillTarget(*geometry, 1, n, radius, spacing, material);
    geometry->Unlock();

    auto* clump = new RenderKit::Clump;
    clump->SetFrame(RenderKit::FrameCreate());
    auto* atomic = new RenderKit::Atomic;
    PrepareRenderCallback(atomic, myWireframe);
    atomic->SetFrame(RenderKit::FrameCreate());
    atomic->SetGeometry(geometry);
    clump->AddAtomic(atomic);
    RenderKit::FrameAddChild(clump->GetFrame(), atomic->GetFrame());

    const int targets = geometry->GetMorphTargetCount();
    // Each interpolator leads from one target to the next and the modulo closes the ring. With two
    // targets these are 0 to 1 and 1 to 0, each lasting 1 second.
    for (int i = 0; i < targets; ++i)
        geometry->myInterpolators.push_back(RenderKit::MorphInterpolator{i, (i + 1) % targets, 1.0f});
    atomic->SetMorphInterpolator(0);
    if (!atomic->SetMorphTime(0.0f))
    {
        // The caller never receives the clump when this throws, so it has to be deleted here.
        delete clump;
        THROW_LOCATED("RpMorphAtomicSetTime failed.");
    }
    return clump;
}

void AdvanceWater(RenderKit::Clump* clump)
{
    const std::uint32_t now = TickCount();
    if (!ourWaterClockStarted)
    {
        ourWaterClockStarted = true;
        ourWaterClock = now;
    }
    // Unsigned subtraction stays right across a wrap of the clock: from 4294967290 to 5 is 11 ms,
    // or 0.011 s. On the first call the clock has just been set to now, so dt is 0 and nothing
    // moves.
    const float dt = static_cast<float>(static_cast<std::uint32_t>(now - ourWaterClock)) * 0.001f;
    if (clump && dt > 0.0f)
    {
        for (RenderKit::Atomic* atomic : clump->GetAtomics())
            atomic->AddMorphTime(dt);
    }
    // The clock moves on even for a null clump, so that call uses up the elapsed time as well.
    ourWaterClock = now;
}
