#include "Core/RWVisual/Scene.h"

#include "Core/Foundation/Exception.h"

Scene* Scene::ourActive = nullptr;

Scene::~Scene()
{
    if (ourActive == this)
        ourActive = nullptr;
}

void Scene::UpdateVisuals(double) {}

void Scene::WriteVisualLog(std::string&)
{
    ThrowException("Scene visual logs are not available yet.");
}

void Scene::WriteBlueprintFromText(const std::string&, std::string&)
{
    ThrowException("Visual blueprints are not available yet.");
}

void Scene::SetVisualGroupOffset(unsigned int, const Vector&)
{
    ThrowException("Remote visual group offsets are not available yet.");
}

Scene* Scene::GetActive()
{
    if (!ourActive)
        ThrowException("No active scene");
    return ourActive;
}
