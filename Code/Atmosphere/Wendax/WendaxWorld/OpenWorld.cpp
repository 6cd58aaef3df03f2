#include "Atmosphere/Wendax/WendaxWorld/OpenWorld.h"

#include "Core/RWVisual/Scene.h"
#include "Core/VM/ScriptErrors.h"

GCPtr<World> RequireOpenWorld(const char* call)
{
    GCPtr<World> world = World::GetActive();
    if (!world.IsValid())
        ScriptError("World.%s: no world is open.", call);
    return world;
}

void RequireOpenScene(const char* call)
{
    RequireOpenWorld(call);
    if (!Scene::HasActive())
        ScriptError("World.%s: the open world has no scene.", call);
}
