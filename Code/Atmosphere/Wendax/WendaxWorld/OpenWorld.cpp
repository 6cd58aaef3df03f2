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
    // The scene is what the call works on; a world's is active while the world is open.
    if (Scene::HasActive())
        return;
    RequireOpenWorld(call);
    ScriptError("World.%s: the open world has no scene.", call);
}
