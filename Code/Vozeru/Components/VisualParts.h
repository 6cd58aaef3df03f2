// The parts besides visuals that the Visual library keeps in segments: line lists drawn as
// wireframe visuals, a water plane, a scene light and a shadow source. Each is held by its
// segment under the library's part id; letting it go removes what it made from the scene.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Visual.h"

#include <vector>

class Scene;

class LinesPart : public GCObject
{
public:
    ~LinesPart() override;

    // Releases the visuals of the last build and makes one wireframe visual per line list.
    void RebuildVisuals();

    std::vector<LineList> myLines;
    std::vector<GCPtr<Visual>> myVisuals;
};

class WaterPlanePart : public GCObject
{
public:
    WaterPlanePart(const Vector& position, double size, double divisions)
        : myPosition(position), mySize(size), myDivisions(divisions)
    {
    }

    Vector myPosition;
    double mySize;
    double myDivisions;
    GCPtr<Visual> myVisual;
};

// A light or shadow source lives in the scene that made it; when another scene is active by the
// time the part goes, that scene knows nothing of it and the light stays until its own scene goes.
class LightPart : public GCObject
{
public:
    explicit LightPart(int kind);
    ~LightPart() override;

    int myLightId;
    Scene* myScene;
};

class ShadowSourcePart : public GCObject
{
public:
    ShadowSourcePart(const Vector& position, float radius);
    ~ShadowSourcePart() override;

    int myShadowSourceId;
    Scene* myScene;
};
