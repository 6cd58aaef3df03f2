// A drawable object of a scene, built from a blueprint by one of the back ends. Scripts,
// morphogenesis and the physics wrappers drive visuals only through this interface; the
// scene holds every visual through GCPtr<Visual>.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/VisualBlueprint.h"

#include <array>
#include <cstdint>
#include <vector>

// Bits of the flag word that the renderers give meaning to.
inline constexpr std::uint32_t kVisualLightGroupMask = 0xF;
inline constexpr std::uint32_t kVisualFlag400 = 0x400;
inline constexpr std::uint32_t kVisualFollowSpot = 0x800;
inline constexpr std::uint32_t kVisualFlag2000 = 0x2000;
inline constexpr std::uint32_t kVisualFlag4000 = 0x4000;

// Something that moves a visual after another object; it must let go when the visual goes.
class VisualLink
{
public:
    // Called once from the visual's destructor; the visual is no longer to be touched.
    virtual void VisualGone() = 0;
    // A link that moves the visual only when asked places it now where it would stand had it
    // been moved at every change.
    virtual void TakePlacement() {}

protected:
    ~VisualLink() = default;
};

class Visual : public GCObject
{
public:
    using Colour4 = std::array<float, 4>;

    // Flag word 0, visible, and the next id of the process-wide counter (the first is 1).
    Visual();
    // Tells every attached link that the visual is going.
    ~Visual() override;
    Visual(const Visual&) = delete;
    Visual& operator=(const Visual&) = delete;

    virtual void SetFlags(std::uint32_t flags) { myFlags = flags; }
    virtual std::uint32_t GetFlags() const { return myFlags; }
    virtual void Build(const VisualBlueprint& blueprint) = 0;
    virtual void SetLocation(const Vector& position, const Quatn& rotation) = 0;
    virtual void GetLocation(Vector& position, Quatn& rotation) const = 0;
    virtual Vector GetPosition() const = 0;
    virtual void MoveTo(const Vector& position) = 0;
    virtual Quatn GetRotation() const = 0;
    virtual void RotateTo(const Quatn& rotation) = 0;
    virtual void SetTransparent(bool transparent) = 0;
    virtual bool GetTransparent() const = 0;
    virtual bool GetSortedTransparent() const = 0;
    virtual void SetTransform(const Matrix& transform) = 0;
    virtual Matrix GetTransform() const = 0;
    virtual void SetScale(const Vector& scale) = 0;
    virtual Vector GetScale() const = 0;
    virtual void SetColour(float red, float green, float blue, float alpha) = 0;
    virtual Colour4 GetColour() const = 0;
    virtual void SetLit(bool lit) = 0;
    virtual void SetShadow(float radius) = 0;
    virtual bool SetVisible(bool visible)
    {
        myVisible = visible;
        return visible;
    }
    virtual std::int32_t GetShape() const = 0;
    virtual void Update(double time) = 0;
    virtual void AddEmitter(const Matrix& transform, std::int32_t kind) = 0;
    virtual VisualBlueprint GetBlueprint() const = 0;
    virtual float GetShadow() const = 0;
    virtual bool GetWireframe() const = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual void Spare(std::int32_t) = 0;
    virtual std::int32_t GetTriangleCount() const { return 0; }
    virtual float GetTriangleArea() const { return 0.0f; }
    virtual std::int32_t GetVertexCount() const { return 0; }

    bool IsVisible() const { return myVisible; }
    // The object that holds the visual as its part (a script's segment), or none: picking goes
    // from a hit visual to its agent through it.
    void SetOwner(const GCPtr<GCObject>& owner) { myOwner = owner; }
    const GCPtr<GCObject>& GetOwner() const { return myOwner; }
    std::int32_t GetId() const { return myId; }
    // The links that move this visual; a link detaches itself when it stops.
    void AttachLink(VisualLink* link);
    void DetachLink(VisualLink* link);
    const std::vector<VisualLink*>& GetLinks() const { return myLinks; }
    // Every reading, change and drawing of the placement comes after this: the links that
    // place the visual only when asked place it first.
    void CatchUpWithLinks() const
    {
        for (VisualLink* link : myLinks)
            link->TakePlacement();
    }
    std::uint32_t GetLightGroup() const { return GetFlags() & kVisualLightGroupMask; }

    // The id the next visual will get.
    static std::int32_t PeekNextId() { return ourCounter + 1; }

protected:
    std::uint32_t myFlags = 0;
    bool myVisible = true;
    std::int32_t myId;
    GCPtr<GCObject> myOwner;

private:
    static std::int32_t ourCounter;
    std::vector<VisualLink*> myLinks;
};

// Points and a colour: one wireframe of debug lines.
struct LineList
{
    std::vector<Vector> myPoints;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Releases the visuals in the list and makes, on the active scene, one wireframe visual
// for each line list.
void CreateLineVisuals(const std::vector<LineList>& lineLists, std::vector<GCPtr<Visual>>& visuals);
