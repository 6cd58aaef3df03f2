#include "Vozeru/Components/VisualParts.h"

#include "Core/RWVisual/Scene.h"

namespace
{
// The active scene when there is one; null instead of the "No active scene" exception, since
// destructors must not throw.
Scene* ActiveSceneOrNull()
{
    try
    {
        return Scene::GetActive();
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

LinesPart::~LinesPart()
{
    myVisuals.clear();
}

void LinesPart::RebuildVisuals()
{
    CreateLineVisuals(myLines, myVisuals);
}

LightPart::LightPart(int kind) : myScene(Scene::GetActive())
{
    myLightId = myScene->CreateLight(kind);
}

LightPart::~LightPart()
{
    if (myScene && myScene == ActiveSceneOrNull())
        myScene->DestroyLight(myLightId);
}

ShadowSourcePart::ShadowSourcePart(const Vector& position, float radius) : myScene(Scene::GetActive())
{
    myShadowSourceId = myScene->CreateShadowSource(position, radius);
}

ShadowSourcePart::~ShadowSourcePart()
{
    if (myScene && myScene == ActiveSceneOrNull())
        myScene->DestroyShadowSource(myShadowSourceId);
}
